#include "ReadPlan.h"

#include "BmpFields.h"
#include "ExrHeader.h"
#include "TiffStrips.h"
#include "HeaderProbe.h"
#include "JpegFrame.h"

#include <magick/MagickCore.h>

#include <cctype>
#include <cstring>

namespace quill {
namespace {

using namespace std::string_view_literals;

bool At(const uint8_t* data, size_t size, size_t offset, std::string_view magic) {
    return size >= offset + magic.size() && std::memcmp(data + offset, magic.data(), magic.size()) == 0;
}

bool Is(std::string_view ext, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (ext == n) return true;
    return false;
}

bool MagickCanRead(const std::string& name) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    const MagickInfo* info = GetMagickInfo(name.c_str(), exception);
    DestroyExceptionInfo(exception);
    return info && info->decoder;
}

// What the JPEG decoders cannot read, named before they try: they would give an empty image,
// or allocate the whole declared canvas before finding that the data cannot fill it. (Huffman
// lossless JPEG has a decoder of its own.)
std::string JpegRefusal(const uint8_t* data, size_t size) {
    std::optional<JpegFrame> frame = JpegFrame::Read(data, size);
    if (!frame) return {};
    if (frame->Lossless() && frame->Arithmetic()) return "arithmetic-coded lossless JPEG is not supported";
    if (!frame->Lossless() && frame->precision != 8) return std::to_string(frame->precision) + "-bit JPEG is not supported";
    return frame->Implausible(size);
}

}  // namespace

// Only signatures that no other readable format shares.
std::string ReadPlan::ByContent(const uint8_t* data, size_t size) {
    if (At(data, size, 0, "\xFF\xD8\xFF"sv)) return "JPEG";
    if (At(data, size, 0, "\x89PNG\r\n\x1a\n"sv)) return "PNG";
    if (At(data, size, 0, "\x8aMNG\r\n\x1a\n"sv)) return "MNG";
    if (At(data, size, 0, "\x8bJNG\r\n\x1a\n"sv)) return "JNG";
    if (At(data, size, 0, "GIF87a"sv) || At(data, size, 0, "GIF89a"sv)) return "GIF";
    if (At(data, size, 0, "RIFF"sv) && At(data, size, 8, "WEBP"sv)) return "WEBP";
    if (At(data, size, 0, "8BPS"sv)) return "PSD";
    if (At(data, size, 0, "\x00\x00\x00\x0cjP  \r\n\x87\n"sv)) return "JP2";
    if (At(data, size, 0, "\xFF\x4F\xFF\x51"sv)) return "J2K";
    if (At(data, size, 0, "id=ImageMagick"sv)) return "MIFF";
    if (At(data, size, 2048, "PCD_IPI"sv)) return "PCDS";  // read as sRGB, not YCC
    return {};
}

// ImageMagick coders that read other files, fetch, run programs or draw text: the module never
// selects them (ImageMagick may still use SVG, MSVG and MVG itself, for PES stitches).
bool ReadsOtherFiles(std::string_view coder) {
    return Is(coder, {"SVG", "SVGZ", "MSVG",  "RSVG", "MVG",       "MSL",  "TEXT", "TXT",  "LABEL", "CAPTION", "PANGO",
                      "URL", "HTTP", "HTTPS", "FTP",  "EPHEMERAL", "TILE", "VID",  "X",    "PS",    "PS2",     "PS3",
                      "EPS", "EPSF", "EPSI",  "EPI",  "EPT",       "AI",   "PDF",  "EPDF", "PDFA",  "XPS",     "PCL"});
}

// Markup or drawing commands (SVG, XML, MVG) after any byte-order mark and white space.
bool LooksLikeMarkup(const uint8_t* data, size_t size) {
    size_t at = At(data, size, 0, "\xEF\xBB\xBF"sv) ? 3 : 0;
    while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n')) ++at;
    return At(data, size, at, "<"sv) || At(data, size, at, "viewbox"sv) || At(data, size, at, "push graphic-context"sv);
}

std::string ReadPlan::ByExtension(std::string_view ext) {
    if (Is(ext, {"jpg", "jpeg", "jfif", "jpe"})) return "JPEG";
    if (Is(ext, {"tif", "tiff", "ptif"})) return "TIFF";
    if (Is(ext, {"pcd", "pcds"})) return "PCDS";
    if (Is(ext, {"pfa", "pfb"})) return std::string(ext == "pfa" ? "PFA" : "PFB");  // never sniffed as PostScript
    if (ext == "fax") return "FAX";
    std::string upper(ext);
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    return !upper.empty() && upper != "MAT" && !ReadsOtherFiles(upper) && MagickCanRead(upper) ? upper : std::string();
}

ReadPlan ReadPlan::For(const uint8_t* data, size_t size, std::string_view ext) {
    ReadPlan plan;
    if (At(data, size, 0, "MATLAB"sv)) {
        plan.refusal = "the file is a MATLAB data file, not an image this program can read";
        return plan;
    }
    // Only our own SVG decoder reads markup, and only from a file named as SVG: ImageMagick would
    // take it for one of its drawing formats, which read the local files they name.
    if (ext != "svg" && LooksLikeMarkup(data, size)) {
        plan.refusal = "the file holds SVG or other markup text, which is read only from files named .svg";
        return plan;
    }
    // TIFF-based camera raws keep their extension's reader; plain TIFF content is TIFF.
    plan.magick = ByContent(data, size);
    bool tiffContent = At(data, size, 0, "II*"sv) || At(data, size, 0, "MM\x00*"sv) || At(data, size, 0, "II+"sv);
    if (plan.magick.empty() && tiffContent && Is(ext, {"tif", "tiff", "ptif", "png", "jpg", "jpeg", "bmp"})) plan.magick = "TIFF";
    plan.byContent = !plan.magick.empty();
    if (plan.magick.empty()) plan.magick = ByExtension(ext);
    if (plan.magick == "FAX") plan.size = "1728x";  // raw G3 pages are 1728 pixels wide
    // ImageMagick decodes a JPEG 2000 region that starts at the grid origin, which cuts the
    // right and bottom off pictures whose image area has an offset: ask for the area itself.
    if (auto area = HeaderProbe::J2k(data, size); area && (area->x0 || area->y0))
        plan.extract = std::to_string(area->width) + "x" + std::to_string(area->height) + "+" + std::to_string(area->x0) + "+" +
            std::to_string(area->y0);
    plan.dropEmptyAlpha = plan.magick == "TGA";
    if (plan.magick == "JPEG") plan.refusal = JpegRefusal(data, size);
    if (plan.refusal.empty()) plan.refusal = BmpFields::Refusal(data, size);
    if (plan.refusal.empty()) plan.refusal = ExrHeader::Refusal(data, size);
    if (plan.refusal.empty() && plan.magick == "TIFF") plan.refusal = TiffStrips::Refusal(data, size);
    return plan;
}

}  // namespace quill
