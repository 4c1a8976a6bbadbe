#pragma once
// The format table: every extension the program knows, in the order every list shows them,
// with what may be read and what may be written.
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace engine {

using ImgFormatId = int32_t;

struct CImgFormatInfo {
    ImgFormatId id = 0;
    QString ext;   // lower case, without the dot
    QString name;  // ext in upper case: shown to users and passed to the imaging module
    int32_t readable = 0;
    int32_t writable = 0;
};

// The 90 rows in table order.
const std::vector<CImgFormatInfo>& FormatTable();
// The 54 writable rows in table order, beginning JPG, JPEG, PNG, BMP, TIF, WEBP.
std::vector<CImgFormatInfo> GetOutputFormats();
// The 82 readable rows in table order.
std::vector<CImgFormatInfo> GetInputFormats();
// The readable rows keyed by their lower-case extension.
std::map<QString, CImgFormatInfo> BuildImportExtensionMap();
// The writable row named exactly `name` (case-sensitive), or null.
const CImgFormatInfo* FindOutputFormat(const QString& name);

constexpr ImgFormatId kDefaultFormatId = 32;  // JPG

// Modern formats, kept apart from the table and the lists above (which stay exactly as they
// are): AVIF (id 4) and HEIC (id 29), readable rows of the table that are also written now, and
// JXL (id 92), read and written. They are offered after the 54 outputs.
const std::vector<CImgFormatInfo>& ModernFormats();
// The outputs the user picks from: the 54, then AVIF, HEIC, JXL.
std::vector<CImgFormatInfo> GetOfferedOutputFormats();
// The offered output named exactly `name` (case-sensitive), or null.
const CImgFormatInfo* FindOfferedOutputFormat(const QString& name);
// The readable rows, then the modern formats not among them (JXL).
std::vector<CImgFormatInfo> GetOfferedInputFormats();
// The extensions files are imported by: the import-extension map plus jxl.
std::map<QString, CImgFormatInfo> BuildOfferedImportMap();

}  // namespace engine
