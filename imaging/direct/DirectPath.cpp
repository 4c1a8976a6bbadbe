/*
 * Routes a file through the direct codecs. Inspect names the first decoder whose content check
 * accepts it, TargetFor and Handles pick an output writer only where the result matches what
 * ImageMagick would write, and ExactScale finds a JPEG decoding scale that yields the requested
 * size. Decode then fills a PixelBuffer and narrows any sample deeper than 8 bits, TurnUpright
 * applies the EXIF orientation, Accepts checks the decoded pixels against the writer again, and
 * Encode hands them over. Every step is static and keeps no state between calls; errors come back
 * through the string arguments.
 */
#include "DirectPath.h"

#include <cstring>

#include "HeifChroma.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TiffReader.h"
#include "WebpWriter.h"

#include <libheif/heif.h>

#include "ExifBlock.h"
#include "HeifDecoder.h"
#include "PixelTransform.h"

namespace quill {
namespace {

std::optional<SourceFacts> InspectHeif(const uint8_t* data, size_t size) {
    // An ISO base media file starts with a box whose type sits at bytes 4 to 7; anything shorter
    // than 12 bytes, or without "ftyp" there, is not HEIF.
    if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return std::nullopt;
    // "maybe" is a file branded only "mif1" (many phones and cameras): libheif's probe decides.
    const heif_filetype_result type = heif_check_filetype(data, int(std::min<size_t>(size, 1 << 20)));
    if (type != heif_filetype_yes_supported && type != heif_filetype_maybe) return std::nullopt;
    HeifDecoder decoder;
    ProbeResult probe;
    std::string error;
    // A file libheif cannot open returns nullopt, so no direct path is offered for it.
    if (!decoder.Probe(data, size, probe, error)) return std::nullopt;
    // Rotation and mirroring are applied by the decoder; whether there is alpha is known after it.
    SourceFacts facts{SourceKind::Heif, "HEIF", probe.width, probe.height, 3, probe.depth, 1};
    // Stays {0, 0} when the coding boxes give no single answer.
    const LumaSampling sampling = HeifLumaSampling(data, size);
    facts.lumaSamplingH = sampling.h;
    facts.lumaSamplingV = sampling.v;
    return facts;
}

}  // namespace

// The checks run in this order and the first that recognises the content wins; HEIF is only tried
// when the other three decline.
std::optional<SourceFacts> DirectPath::Inspect(const uint8_t* data, size_t size) {
    if (auto facts = JpegCodec::Inspect(data, size)) return facts;
    if (auto facts = PngCodec::Inspect(data, size)) return facts;
    if (auto facts = TiffReader::Inspect(data, size)) return facts;
    return InspectHeif(data, size);
}

// Names are matched exactly and case-sensitively: "jpg" or "Jpeg" give None.
DirectTarget DirectPath::TargetFor(const std::string& name) {
    if (name == "JPG" || name == "JPEG") return DirectTarget::Jpeg;
    if (name == "PNG") return DirectTarget::Png;
    if (name == "WEBP") return DirectTarget::Webp;
    return DirectTarget::None;
}

bool DirectPath::Handles(const SourceFacts& facts, DirectTarget target) {
    switch (target) {
    case DirectTarget::Jpeg:
        // Two- and four-channel sources carry alpha, which JPEG cannot hold.
        return facts.channels == 1 || facts.channels == 3;
    // ImageMagick writes PNG sources back as palette or 16-bit PNGs where they were.
    case DirectTarget::Png:
        return facts.kind != SourceKind::Png && facts.depth == 8;
    case DirectTarget::Webp:
        return true;
    case DirectTarget::None:
        return false;
    }
    return false;
}

// Each scale is tried in turn; for a non-JPEG the loop stops after scale 1. Example: a 4000 x 3000
// JPEG asked for 500 x 375 matches at scale 8, while a 4001-wide one gives (4001 + 7) / 8 = 501
// there and the result is 0.
int DirectPath::ExactScale(const SourceFacts& facts, uint32_t width, uint32_t height) {
    for (int scale : {1, 2, 4, 8}) {
        if (JpegCodec::ScaledSide(facts.width, scale) == width && JpegCodec::ScaledSide(facts.height, scale) == height)
            return scale;
        if (facts.kind != SourceKind::Jpeg) break;
    }
    return 0;
}

bool DirectPath::Decode(const uint8_t* data, size_t size, const std::string& path, const SourceFacts& facts, int scale,
                        PixelBuffer& out, CodecProgress* progress, std::string& notice, std::string& error) {
    // Only a TIFF can be read from `path` without bytes; the comma expression sets the error and
    // returns false.
    if (!data && facts.kind != SourceKind::Tiff) return error = "no data to decode", false;
    bool ok = false;
    switch (facts.kind) {
    case SourceKind::Jpeg:
        ok = JpegCodec::Decode(data, size, scale, out, progress, error);
        break;
    case SourceKind::Png:
        ok = PngCodec::Decode(data, size, out, progress, error);
        break;
    case SourceKind::Tiff:
        ok = data ? TiffReader::Decode(data, size, out, progress, error) : TiffReader::DecodeFile(path, out, progress, error);
        break;
    case SourceKind::Heif: {
        HeifDecoder decoder;
        // Asks the HEIF decoder for 8-bit output; the depth check below still narrows anything
        // deeper that comes back.
        decoder.SetEightBitOutput(true);
        ok = decoder.Decode(data, size, out, progress, DecodeLimits{}, error);
        // Copied even on failure, so the caller can pass on whatever the decoder had to say.
        notice = decoder.Notice();
        break;
    }
    }
    // Whatever decoder ran, success always leaves 8-bit samples.
    if (ok && out.depth > 8) NarrowTo8Bits(out);
    return ok;
}

// Rounds 16-bit samples to 8 bits the way ImageMagick does when it writes an 8-bit file.
void DirectPath::NarrowTo8Bits(PixelBuffer& pixels) {
    // Example: the sample 0x8080 (32896) becomes 128, since 32896 / 257 = 128.
    const size_t count = size_t(pixels.width) * pixels.height * pixels.channels;
    const uint16_t* wide = pixels.Samples16();
    for (size_t i = 0; i < count; ++i) pixels.data[i] = Narrow(wide[i]);
    // After the loop only the first count bytes hold samples; the buffer is cut to one byte per
    // sample and its spare capacity released.
    pixels.data.resize(count);
    pixels.data.shrink_to_fit();
    pixels.depth = pixels.significantBits = 8;
}

void DirectPath::TurnUpright(PixelBuffer& pixels, int orientation) {
    // Orientation 1 is already upright, and values outside 2 to 8 are not EXIF orientations, so
    // the pixels are left alone.
    if (orientation < 2 || orientation > 8) return;
    PixelTransform::Orient(pixels, orientation);
    // The tag is set back to upright so a viewer does not turn the picture a second time.
    ExifBlock::ResetOrientation(pixels.exif);
}

bool DirectPath::Accepts(const PixelBuffer& pixels, DirectTarget target) {
    if (pixels.depth != 8 || pixels.channels < 1 || pixels.channels > 4) return false;
    // JPEG needs a buffer without alpha; PNG and WebP take any 8-bit buffer of 1 to 4 channels.
    return target == DirectTarget::Jpeg ? !pixels.HasAlpha() : target != DirectTarget::None;
}

bool DirectPath::Encode(const PixelBuffer& pixels, DirectTarget target, const EncodeOptions& options, std::string& out,
                        CodecProgress* progress, std::string& error) {
    switch (target) {
    case DirectTarget::Jpeg:
        return JpegCodec::Encode(pixels, options, out, progress, error);
    case DirectTarget::Png:
        return PngCodec::Encode(pixels, options, out, progress, error);
    case DirectTarget::Webp:
        return WebpWriter::EncodeEight(pixels, options, out, progress, error);
    case DirectTarget::None:
        break;
    }
    // Reached for None and for any value outside the enum.
    return error = "no direct writer for this format", false;
}

}  // namespace quill
