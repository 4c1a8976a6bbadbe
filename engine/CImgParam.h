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

// How the output size is chosen; the numbers are those config_img.ini stores.
enum class ResizeMode : int {
    Percent = 0,   // `resolution` percent of the source
    LongSide = 1,  // the longer side becomes resizeLongSide
    Fit = 2,       // as large as fits inside resizeWidth x resizeHeight
    Width = 3,     // the width becomes resizeWidth
    Height = 4,    // the height becomes resizeHeight
};

// What outputs keep of the sources' metadata; the numbers are the imaging module's
// QuillMetadataMode and what config_img.ini stores.
enum class MetadataChoice : int {
    KeepAll = 0,            // EXIF, XMP, colour profile (orientation applied)
    NoLocation = 1,         // all but GPS tags and place names
    ColourProfileOnly = 2,  // the colour profile alone
};

// What happens when an output's name is already taken.
enum class ExistingOutput : int {
    Rename = 0,   // the output gets a new name: title(1).ext, title(2).ext...
    Skip = 1,     // the file is not converted and is counted as skipped
    Replace = 2,  // the old file is replaced once the new one is complete
};

// A mark drawn over every output, after resizing. An empty text and image mean none.
struct WatermarkChoice {
    QString text;
    QString imagePath;
    int position = 8;     // 0..8: rows top, middle, bottom of columns left, centre, right
    int marginPct = 2;    // of the output's shorter side, 0..50
    int opacityPct = 50;  // 1..100
    int sizePct = 20;     // width of the mark, in percent of the output's width, 1..100
    bool IsSet() const { return !text.isEmpty() || !imagePath.isEmpty(); }
    bool operator==(const WatermarkChoice&) const = default;
};

struct CImgParam {
    CImgParam();

    QString format = QStringLiteral("JPG");  // name of an output format
    ImgFormatId formatId = kDefaultFormatId;
    QString dpiText;  // label of the chosen density choice
    int dpi = -1;     // -1 = leave the density unchanged
    int width = -1;   // explicit target size; used only when both are set
    int height = -1;
    int resolution = 100;  // percent of the source size, 1..200
    int quality = 100;     // 1..100
    int qualityExtra = 0;
    QString inputDir;  // folder last used in the add dialogs
    QString dir;       // custom output folder (the Desktop by default)
    OutputMode outType = OutputMode::Folder;
    bool createSubFolder = true;
    int threadCount = 1;  // hardware threads / 2
    bool applyPostReadStep = true;
    ResizeMode resizeMode = ResizeMode::Percent;
    int resizeLongSide = 1920;  // pixels, 1..kMaxSide
    int resizeWidth = 1920;
    int resizeHeight = 1080;
    bool noEnlarge = false;  // an image is never made larger, in any mode
    bool keepTree = false;   // an imported folder's sub-folders are recreated in the output folder
    MetadataChoice metadata = MetadataChoice::KeepAll;
    // Seconds one file may take; 0: automatic (2 minutes plus 3 s per megapixel read and written).
    // Whatever the limit, a file whose conversion shows no progress for 30 s is stopped.
    int timeLimitSeconds = 0;
    static constexpr int kMaxTimeLimit = 7 * 24 * 3600;
    // Choices beyond the original settings; each default keeps the program's behaviour as it was.
    ExistingOutput existing = ExistingOutput::Rename;
    QString namePattern;     // output title pattern ({name}, {n:03}, {date}...); empty: the source's title
    bool keepDates = false;  // outputs get their source's modification time
    qint64 maxBytes = 0;     // target size of each output (JPEG, WEBP, AVIF, JXL); 0: none
    WatermarkChoice watermark;

    // dir, or dir + "/Norvale" when sub-folders are on and `bare` is false.
    QString OutputDir(bool bare = false) const;
    void SetOutputDir(const QString& path) { dir = path; }

    static constexpr const char* kSubFolderName = "Norvale";
    static constexpr int kMaxSide = 65535;  // largest side a size setting may ask for
    static int DefaultThreadCount();
};

}  // namespace engine
