// The module's own codecs. Registering one is one line here (plus linking its target in
// CMakeLists.txt).
#include "CodecRegistry.h"
#include "MatWriter.h"
#include "PdfWriter.h"
#include "SvgWriter.h"
#include "WebpWriter.h"

#include "BmpDecoder.h"
#include "BpgDecoder.h"
#include "FlifDecoder.h"
#include "FlifEncoder.h"
#include "DdsDecoder.h"
#include "DibUnwrapper.h"
#include "EmfDecoder.h"
#include "FitsUnwrapper.h"
#include "HeifDecoder.h"
#include "HeifEncoder.h"
#include "JxlDecoder.h"
#include "JxlEncoder.h"
#include "LivpUnwrapper.h"
#include "LosslessJpegDecoder.h"
#include "PsdIndexedDecoder.h"
#include "RawDecoder.h"
#include "RlaDecoder.h"
#include "SvgDecoder.h"
#include "TgaDecoder.h"
#include "XcfDecoder.h"

namespace quill {
namespace {

// Returns a factory that makes a fresh T on each call, so every lookup gets its own instance.
template <class T> auto Make() {
    return [] { return std::make_unique<T>(); };
}

}  // namespace

// Order matters: FindReader tries decoders in this order and takes the first match, so when two
// entries' signatures both fit a file, the earlier one wins.
void RegisterBuiltinCodecs(CodecRegistry& r) {
    r.AddEncoder("PDF", Make<PdfWriter>());
    r.AddEncoder("SVG", Make<SvgWriter>());
    r.AddEncoder("MAT", Make<MatWriter>());
    r.AddEncoder("WEBP", Make<WebpWriter>());
    r.AddDecoder("BPG", {"bpg"}, {{0, "BPG\xFB"}}, Make<BpgDecoder>());
    r.AddDecoder("FLIF", {"flif"}, {{0, "FLIF"}}, Make<FlifDecoder>());
    r.AddEncoder("FLIF", Make<FlifEncoder>());
    // Entries with no signatures, such as this one, are found only by extension and must then pass
    // their decoder's Probe.
    r.AddDecoder("RAW", {"arw", "cr2", "cr3", "crw", "dng", "mrw", "nef", "orf", "pef"}, {}, Make<RawDecoder>());
    r.AddDecoder("HEIF", {"heic", "hif", "avif"}, {}, Make<HeifDecoder>());
    r.AddDecoder("EMF", {"emf"}, {{40, " EMF"}}, Make<EmfDecoder>());
    r.AddDecoder("SVG", {"svg"}, {}, Make<SvgDecoder>());
    r.AddDecoder("RLA", {"rla"}, {}, Make<RlaDecoder>());
    r.AddDecoder("DDS", {"dds"}, {{0, "DDS "}}, Make<DdsDecoder>());
    // These entries have no extensions and set confirmByProbe. They are used only when the
    // signature fits and Probe also accepts the content; otherwise the search goes on to later
    // entries.
    r.AddDecoder("JPEG", {}, {{0, "\xFF\xD8"}}, Make<LosslessJpegDecoder>(), true);
    r.AddDecoder("BMP", {}, {{0, "BM"}, {0, "BA"}}, Make<BmpDecoder>(), true);
    r.AddDecoder("PSD", {}, {{0, "8BPS"}}, Make<PsdIndexedDecoder>(), true);
    r.AddDecoder("TGA", {"tga", "icb", "vda", "vst"}, {}, Make<TgaDecoder>());
    r.AddDecoder("XCF", {"xcf"}, {{0, "gimp xcf"}}, Make<XcfDecoder>());
    r.AddEncoder("AVIF", [] { return std::make_unique<HeifEncoder>(HeifEncoder::Kind::Avif); });
    r.AddEncoder("HEIC", [] { return std::make_unique<HeifEncoder>(HeifEncoder::Kind::Heic); });
    // The second signature holds NUL bytes, so its std::string is built with an explicit length of
    // 12. Built from a plain literal, it would stop at the first NUL and be empty.
    r.AddDecoder("JXL", {"jxl"}, {{0, "\xFF\x0A"}, {0, std::string("\0\0\0\x0CJXL \r\n\x87\n", 12)}}, Make<JxlDecoder>());
    r.AddEncoder("JXL", Make<JxlEncoder>());
    // Unwrappers found by signature are tried after decoder signatures, and those found by
    // extension after decoder extensions. Each one also needs its Claims to accept the bytes.
    r.AddUnwrapper("LIVP", {"livp"}, {}, Make<LivpUnwrapper>());
    r.AddUnwrapper("DIB", {"dib"}, {}, Make<DibUnwrapper>());
    r.AddUnwrapper("FITS", {}, {{0, "SIMPLE  ="}}, Make<FitsUnwrapper>());
}

}  // namespace quill
