#pragma once
// The conversion settings: one current record lives for the whole run; each queued file gets a copy.
#include "CImgFormatInfo.h"

#include <QString>

namespace engine {

// Where outputs go; the numbers are those config_img.ini stores.
enum class OutputMode : int {
    BesideSource = 1,  // beside each source file
    Folder = 2,        // into the chosen folder (dir)
};

// What outputs keep of the sources' metadata; the numbers are the imaging module's
// QuillMetadataMode and what config_img.ini stores.
enum class MetadataChoice : int {
    KeepAll = 0,            // EXIF, XMP, colour profile (orientation applied)
    NoLocation = 1,         // all but GPS tags and place names
    ColourProfileOnly = 2,  // the colour profile alone
};

struct CImgParam {
    CImgParam();

    QString format = QStringLiteral("JPG");  // name of an output format
    ImgFormatId formatId = kDefaultFormatId;
    QString dpiText;          // label of the chosen density choice
    int dpi = -1;             // -1 = leave the density unchanged
    int width = -1;           // explicit target size; used only when both are set
    int height = -1;
    int resolution = 100;     // percent of the source size, 1..200
    int quality = 100;        // 1..100
    int qualityExtra = 0;
    QString inputDir;         // folder last used in the add dialogs
    QString dir;              // custom output folder (the Desktop by default)
    OutputMode outType = OutputMode::Folder;
    bool createSubFolder = true;
    int threadCount = 1;      // hardware threads / 2
    bool applyPostReadStep = true;
    MetadataChoice metadata = MetadataChoice::KeepAll;

    // dir, or dir + "/Norvale" when sub-folders are on and `bare` is false.
    QString OutputDir(bool bare = false) const;
    void SetOutputDir(const QString& path) { dir = path; }

    static constexpr const char* kSubFolderName = "Norvale";
    static int DefaultThreadCount();
};

}  // namespace engine
