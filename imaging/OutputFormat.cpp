/*
 * Builds the fixed tables of writable formats and looks names up in them. Each entry is made by
 * one of three helpers: an ImageMagick coder with a coder to re-read it, one of our encoders
 * checked by its leading bytes, or a lossy modern encoder checked by its own decoder. The tables
 * are function-local statics, built once on first use. All() puts the Modern() entries after the
 * others, and Find() scans that joined list.
 */
#include "OutputFormat.h"

#include <cctype>

namespace quill {
namespace {

// Brace order follows the struct fields: name, magick, lossy, verifyMagick, signature, readBack.
// The verify coder may be empty, as for BRF.
OutputFormat Magick(const char* name, const char* magick, const char* verify, bool lossy = false) {
    return {name, magick, lossy, verify, {}, {}};
}

// No coder, not lossy and no verify coder: the file is confirmed only by `signature` matching its
// first bytes, e.g. "%PDF-" for PDF.
OutputFormat Own(const char* name, const char* signature) { return {name, {}, false, {}, signature, {}}; }

// Lossy, confirmed by decoding the written header with our own reader.
OutputFormat ModernOwn(const char* name, const char* extension) { return {name, {}, true, {}, {}, extension}; }

// `first` is taken by value, so the append goes into that copy, which is then returned without
// touching the callers' lists.
std::vector<OutputFormat> Joined(std::vector<OutputFormat> first, const std::vector<OutputFormat>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

}  // namespace

// Initialised once, on the first call, and the initialisation is thread-safe. All() reuses this
// same vector, so each modern entry is defined in one place only.
const std::vector<OutputFormat>& OutputFormat::Modern() {
    static const std::vector<OutputFormat> formats = {ModernOwn("AVIF", "avif"), ModernOwn("HEIC", "heic"),
                                                      ModernOwn("JXL", "jxl")};
    return formats;
}

// Names are distinct even where coders repeat: JPG/JPEG both use the JPEG coder, TIF/TIFF use
// TIFF, and PNG8 to PNG64 are all re-read by the PNG coder. WEBP sets the fields by hand because
// it needs both a verify coder and a signature, with no writing coder.
const std::vector<OutputFormat>& OutputFormat::All() {
    static const std::vector<OutputFormat> formats = Joined(
        {
            Magick("JPG", "JPEG", "JPEG", true),
            Magick("JPEG", "JPEG", "JPEG", true),
            Magick("PNG", "PNG", "PNG"),
            Magick("BMP", "BMP", "BMP"),
            Magick("TIF", "TIFF", "TIFF"),
            {"WEBP", {}, true, "WEBP", "RIFF", {}},  // our writer: ImageMagick's misnames the XMP chunk
            Magick("AAI", "AAI", "AAI"),
            Magick("ART", "ART", "ART"),
            Magick("BRF", "BRF", ""),  // Braille text: nothing reads it back
            Magick("CIN", "CIN", "CIN"),
            Magick("DCX", "DCX", "DCX"),
            Magick("DDS", "DDS", "DDS"),
            Magick("EXR", "EXR", "EXR"),
            Magick("FITS", "FITS", "FITS"),
            Own("FLIF", "FLIF"),
            Magick("GIF", "GIF", "GIF"),
            Magick("HDR", "HDR", "HDR"),
            Magick("ICO", "ICO", "ICO"),
            Magick("JNG", "JNG", "JNG", true),
            Magick("JP2", "JP2", "JP2", true),
            Magick("J2C", "J2C", "J2C", true),
            Magick("J2K", "J2K", "J2K", true),
            Own("MAT", "MATLAB 5.0 MAT-file"),
            Magick("MIFF", "MIFF", "MIFF"),
            Magick("MNG", "MNG", "MNG"),
            Magick("MPC", "MPC", "MPC"),
            Magick("MTV", "MTV", "MTV"),
            Magick("OTB", "OTB", "OTB"),
            Magick("PAM", "PAM", "PAM"),
            Magick("PBM", "PBM", "PBM"),
            Magick("PCX", "PCX", "PCX"),
            Own("PDF", "%PDF-"),
            Magick("XPM", "XPM", "XPM"),
            Magick("PGM", "PGM", "PGM"),
            Magick("PICT", "PICT", "PICT"),
            Magick("PNG8", "PNG8", "PNG"),
            Magick("PNG24", "PNG24", "PNG"),
            Magick("PNG32", "PNG32", "PNG"),
            Magick("PNG48", "PNG48", "PNG"),
            Magick("PNG64", "PNG64", "PNG"),
            Magick("PNM", "PNM", "PNM"),
            Magick("PPM", "PPM", "PPM"),
            Magick("PSB", "PSB", "PSB"),
            Magick("PSD", "PSD", "PSD"),
            Magick("PTIF", "PTIF", "TIFF"),
            Magick("SGI", "SGI", "SGI"),
            Magick("SUN", "SUN", "SUN"),
            Own("SVG", "<?xml"),
            Magick("TGA", "TGA", "TGA"),
            Magick("TIFF", "TIFF", "TIFF"),
            Magick("VICAR", "VICAR", "VICAR"),
            Magick("VIFF", "VIFF", "VIFF"),
            Magick("WBMP", "WBMP", "WBMP"),
            Magick("XBM", "XBM", "XBM"),
        },
        Modern());
    return formats;
}

// Returns a copy of the first entry whose name matches. For example, "png24" becomes "PNG24" and
// matches the PNG24 entry, while "webp2" finds nothing and gives nullopt.
std::optional<OutputFormat> OutputFormat::Find(std::string_view name) {
    std::string upper(name);
    // The cast to uint8_t keeps a negative char away from toupper, where it would be undefined
    // behaviour.
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    for (const auto& format : All()) {
        if (format.name == upper) return format;
    }
    return std::nullopt;
}

}  // namespace quill
