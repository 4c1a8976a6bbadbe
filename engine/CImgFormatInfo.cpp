/*
 * Holds the fixed format table and derives every format list and lookup from it. The rows in kRows
 * become kTable once, during static initialisation, and the readable and writable lists are
 * filtered from it in table order. The writable list lives in a function-local static, so the
 * lookups can return pointers into it. The modern formats are kept in their own short list and are
 * joined to the table's lists only by the Offered functions, which append them after the table
 * rows or add the extensions the table lacks.
 */
#include "CImgFormatInfo.h"

namespace engine {

namespace {

// One table line: the id, the lower-case extension without its dot, and whether the format may be
// read and whether it may be written.
struct Row {
    ImgFormatId id;
    const char* ext;
    bool readable;
    bool writable;
};

// R and W are both true and _ is false, so each row's last two columns read as readable and
// writable marks, such as {2, "arw", R, _} for read-only.
constexpr bool R = true, W = true, _ = false;

// Order matters: it is the order of every list shown to users (not alphabetical, not by id).
constexpr Row kRows[] = {
    {32, "jpg", R, W},   {33, "jpeg", R, W},  {62, "png", R, W},   {6, "bmp", R, W},    {80, "tif", R, W},
    {86, "webp", R, W},  {0, "aai", R, W},    {1, "art", R, W},    {2, "arw", R, _},    {3, "avs", _, _},
    {4, "avif", R, _},   {5, "bpg", R, _},    {7, "brf", _, W},    {8, "cals", _, _},   {9, "cin", _, W},
    {10, "crw", R, _},   {11, "cr2", R, _},   {12, "cr3", R, _},   {13, "cur", R, _},   {14, "dcx", R, W},
    {15, "dds", R, W},   {16, "dib", R, _},   {17, "dng", R, _},   {18, "dpx", R, _},   {20, "exr", R, W},
    {21, "emf", R, _},   {22, "fax", R, _},   {23, "fits", R, W},  {24, "flif", R, W},  {25, "gif", R, W},
    {26, "hdr", R, W},   {27, "hif", R, _},   {28, "hrz", R, _},   {29, "heic", R, _},  {30, "ico", R, W},
    {31, "jfif", R, _},  {34, "jng", R, W},   {35, "jp2", _, W},   {36, "j2c", R, W},   {37, "j2k", R, W},
    {38, "livp", R, _},  {39, "mat", _, W},   {40, "miff", R, W},  {41, "mng", R, W},   {42, "mpc", R, W},
    {43, "mrw", R, _},   {44, "mtv", R, W},   {45, "nef", R, _},   {46, "orf", R, _},   {47, "otb", R, W},
    {48, "pam", R, W},   {50, "pbm", _, W},   {51, "pcd", R, _},   {52, "pcds", R, _},  {53, "pcx", R, W},
    {54, "pdf", _, W},   {91, "xpm", R, W},   {55, "pef", R, _},   {56, "pes", R, _},   {57, "pfa", R, _},
    {58, "pfb", R, _},   {59, "pgm", R, W},   {60, "pict", R, W},  {61, "pix", R, _},   {63, "png8", R, W},
    {64, "png24", R, W}, {65, "png32", R, W}, {66, "png48", R, W}, {67, "png64", R, W}, {68, "pnm", R, W},
    {69, "ppm", R, W},   {70, "psb", R, W},   {71, "psd", R, W},   {72, "ptif", R, W},  {73, "pwp", R, _},
    {74, "rla", R, _},   {75, "sct", R, _},   {76, "sgi", R, W},   {77, "sun", R, W},   {78, "svg", R, W},
    {79, "tga", R, W},   {81, "tiff", R, W},  {82, "tim", R, _},   {83, "vicar", R, W}, {84, "viff", R, W},
    {85, "wbmp", R, W},  {87, "wmf", R, _},   {88, "wpg", R, _},   {89, "xbm", R, W},   {90, "xcf", R, _},
};

// Turns each row into a CImgFormatInfo in kRows order: the name is the extension upper-cased
// ("jpg" gives "JPG"), and the bool marks become the int32_t flags 1 or 0.
std::vector<CImgFormatInfo> BuildTable()
{
    std::vector<CImgFormatInfo> table;
    for (const Row& row : kRows) {
        const QString ext = QString::fromLatin1(row.ext);
        table.push_back({row.id, ext, ext.toUpper(), row.readable ? 1 : 0, row.writable ? 1 : 0});
    }
    return table;
}

// Built during static initialisation, read-only afterwards: safe from any thread.
const std::vector<CImgFormatInfo> kTable = BuildTable();

// Keeps the kTable rows whose flag, given as a pointer to member such as
// &CImgFormatInfo::readable, is non-zero, in table order. It builds a new vector on every call.
std::vector<CImgFormatInfo> Select(int32_t CImgFormatInfo::*flag)
{
    std::vector<CImgFormatInfo> rows;
    for (const CImgFormatInfo& row : kTable) {
        if (row.*flag)
            rows.push_back(row);
    }
    return rows;
}

const std::vector<CImgFormatInfo>& OutputFormats()
{
    // Built on the first call and kept for the program's life, so the pointers FindOutputFormat
    // returns into it stay valid.
    static const std::vector<CImgFormatInfo> list = Select(&CImgFormatInfo::writable);
    return list;
}

std::vector<CImgFormatInfo> BuildModern()
{
    // Every modern row is marked both readable and writable, unlike the read-only avif and heic
    // rows of kTable.
    const auto row = [](ImgFormatId id, const char* ext) {
        const QString e = QString::fromLatin1(ext);
        return CImgFormatInfo{id, e, e.toUpper(), 1, 1};
    };
    return {row(4, "avif"), row(29, "heic"), row(92, "jxl")};
}

const std::vector<CImgFormatInfo> kModern = BuildModern();

const std::vector<CImgFormatInfo>& OfferedOutputs()
{
    // The writable rows, then avif, heic and jxl. None repeats, because avif and heic are not
    // writable in kTable. The list is built once and kept, so FindOfferedOutputFormat's pointers
    // stay valid.
    static const std::vector<CImgFormatInfo> list = [] {
        std::vector<CImgFormatInfo> rows = OutputFormats();
        rows.insert(rows.end(), kModern.begin(), kModern.end());
        return rows;
    }();
    return list;
}

}  // namespace

const std::vector<CImgFormatInfo>& FormatTable()
{
    return kTable;
}

std::vector<CImgFormatInfo> GetOutputFormats()
{
    return OutputFormats();
}

std::vector<CImgFormatInfo> GetInputFormats()
{
    return Select(&CImgFormatInfo::readable);
}

std::map<QString, CImgFormatInfo> BuildImportExtensionMap()
{
    std::map<QString, CImgFormatInfo> map;
    for (const CImgFormatInfo& row : kTable) {
        if (row.readable)
            map.emplace(row.ext, row);
    }
    return map;
}

const CImgFormatInfo* FindOutputFormat(const QString& name)
{
    // Compares the upper-case name exactly, so "JPG" is found but "jpg" is not.
    for (const CImgFormatInfo& row : OutputFormats()) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

const std::vector<CImgFormatInfo>& ModernFormats()
{
    return kModern;
}

std::vector<CImgFormatInfo> GetOfferedOutputFormats()
{
    return OfferedOutputs();
}

const CImgFormatInfo* FindOfferedOutputFormat(const QString& name)
{
    for (const CImgFormatInfo& row : OfferedOutputs()) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

std::vector<CImgFormatInfo> GetOfferedInputFormats()
{
    // avif and heic are already readable table rows, so of the modern formats only jxl is
    // appended, after all the table rows.
    std::vector<CImgFormatInfo> rows = GetInputFormats();
    const std::map<QString, CImgFormatInfo> known = BuildImportExtensionMap();
    for (const CImgFormatInfo& row : kModern) {
        if (!known.count(row.ext))
            rows.push_back(row);
    }
    return rows;
}

std::map<QString, CImgFormatInfo> BuildOfferedImportMap()
{
    // Starting from the readable rows means the emplace below, which never replaces an existing
    // key, adds only jxl.
    std::map<QString, CImgFormatInfo> map = BuildImportExtensionMap();
    for (const CImgFormatInfo& row : kModern)
        map.emplace(row.ext, row);  // avif and heic keep their table rows
    return map;
}

}  // namespace engine
