#include "BpgDecoder.h"

#include <cstring>
#include <iterator>

#include "BpgColorConverter.h"
#include "BpgHeaderParser.h"
#include "BpgNalRouter.h"
#include "HevcParameterSets.h"
#include "HevcStreamDecoder.h"

namespace quill::bpg {

namespace {

constexpr const char* kTag = "Load/Image";
constexpr int64_t kTotal = 100;
// Shares of the progress range: colour decoding, alpha decoding, conversion.
constexpr int64_t kColourDone = 50;
constexpr int64_t kAlphaDone = 70;

// Bytes a decoder holds per coded pixel and stream beyond the sample planes (motion and
// block metadata); a generous estimate so the limit check errs on the safe side.
constexpr uint64_t kDecoderBytesPerPixel = 16;
constexpr uint32_t kMaxCodingBlock = 64;

// The extension holds a raw EXIF block, sometimes with the JPEG "Exif\0\0" prefix (or a single
// stray zero) before the TIFF header. Returns the block from the TIFF header on, or nothing.
std::vector<uint8_t> TiffExif(const std::vector<uint8_t>& raw) {
    for (size_t skip : {size_t(0), size_t(6), size_t(1)}) {
        if (raw.size() < skip + 8) continue;
        const uint8_t* p = raw.data() + skip;
        const bool tiff = std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0;
        if (tiff && (skip != 6 || std::memcmp(raw.data(), "Exif\0\0", 6) == 0))
            return std::vector<uint8_t>(p, raw.data() + raw.size());
    }
    return {};
}

// Bytes appended to a copy of a stream's final slice. A complete slice ends with its own
// termination, so the decoder never reads them and the picture is the same; a slice cut short
// reads them as if they were coded data, and the picture changes.
constexpr uint8_t kProbeTail[] = {0xFF, 0xA5, 0x5A, 0xFF, 0x96, 0x69, 0xFF, 0xC3, 0x3C, 0xFF, 0xF0, 0x0F,
                                  0xFF, 0xAA, 0x55, 0xFF, 0xE1, 0x1E, 0xFF, 0xD2, 0x2D, 0xFF, 0xB4, 0x4B};

// Decodes one HEVC stream; `label` names it in errors. When the stream's last NAL ends the
// file, a second decode with the probe tail tells a complete final slice from a truncated one,
// which the HEVC decoder does not always report.
bool DecodeStream(const char* label, const StreamFormat& format, const HevcCodingParams& params,
                  const std::vector<std::vector<uint8_t>>& nals, bool mayBeCut, const HevcStreamDecoder::KeepGoing& keepGoing,
                  std::vector<SamplePlane>& planes, std::string& error) {
    bool ok = HevcStreamDecoder().Decode(format, params, nals, keepGoing, planes, error);
    if (ok && mayBeCut) {
        std::vector<std::vector<uint8_t>> probe = nals;
        probe.back().insert(probe.back().end(), std::begin(kProbeTail), std::end(kProbeTail));
        std::vector<SamplePlane> probePlanes;
        std::string probeError;
        const bool probeOk = HevcStreamDecoder().Decode(format, params, probe, keepGoing, probePlanes, probeError);
        if (!probeOk && probeError == "cancelled") {
            error = probeError;
            return false;
        }
        if (!probeOk || probePlanes != planes) {
            error = "truncated or corrupt HEVC data: the last slice ends before its picture does";
            ok = false;
        }
    }
    if (!ok && error != "cancelled") error = std::string(label) + ": " + error;
    return ok;
}

class ProgressReporter {
public:
    explicit ProgressReporter(CodecProgress* progress)
        : progress_(progress) { }
    bool Report(int64_t done) { return !progress_ || progress_->Report(kTag, done, kTotal); }

private:
    CodecProgress* progress_;
};

}  // namespace

bool BpgDecoder::Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) {
    BpgHeader header;
    if (!BpgHeaderParser::Parse(data, size, header, error)) return false;
    out.width = header.width;
    out.height = header.height;
    return true;
}

bool BpgDecoder::CheckLimits(const BpgHeader& h, const DecodeLimits& limits, std::string& error) {
    const std::string size = std::to_string(h.width) + "x" + std::to_string(h.height);
    if (h.width > limits.maxDimension || h.height > limits.maxDimension) {
        error = "BPG picture " + size + " exceeds the side limit of " + std::to_string(limits.maxDimension);
        return false;
    }
    const uint64_t pixels = uint64_t(h.width) * h.height;
    if (pixels > limits.maxPixels) {
        error = "BPG picture " + size + " exceeds the limit of " + std::to_string(limits.maxPixels) + " pixels";
        return false;
    }
    const uint64_t coded = (uint64_t(h.width) + kMaxCodingBlock) * (uint64_t(h.height) + kMaxCodingBlock);
    const uint64_t streams = h.HasFourthPlane() ? 2 : 1;
    const uint64_t output = pixels * BpgColorConverter::OutputChannels(h) * (h.bitDepth > 8 ? 2 : 1);
    const uint64_t planes = pixels * 2 * (3 + streams - 1);
    const uint64_t decoder = coded * streams * kDecoderBytesPerPixel;
    const uint64_t total = output + planes + decoder;
    if (total > limits.maxBytes) {
        error = "BPG picture " + size + " needs about " + std::to_string(total >> 20) + " MiB, over the limit of " +
            std::to_string(limits.maxBytes >> 20) + " MiB";
        return false;
    }
    return true;
}

bool BpgDecoder::Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                        std::string& error) {
    ProgressReporter reporter(progress);
    const auto cancelled = [&error] {
        error = "cancelled";
        return false;
    };
    if (!reporter.Report(0)) return cancelled();

    BpgHeader header;
    if (!BpgHeaderParser::Parse(data, size, header, error) || !CheckLimits(header, limits, error)) return false;

    const uint8_t* picture = data + header.hevcOffset;
    size_t pos = 0;
    HevcCodingParams alphaParams, colourParams;
    if (header.HasFourthPlane() && !HevcParameterSets::ParseCompactHeader(picture, header.hevcSize, pos, alphaParams, error))
        return false;
    if (!HevcParameterSets::ParseCompactHeader(picture, header.hevcSize, pos, colourParams, error)) return false;

    RoutedNals nals;
    if (!BpgNalRouter::Route(picture + pos, header.hevcSize - pos, header.HasFourthPlane(), nals, error)) return false;

    std::vector<SamplePlane> colour;
    const StreamFormat colourFormat{header.width, header.height, header.ChromaFormatIdc(), header.bitDepth};
    if (!DecodeStream(
            "BPG colour picture", colourFormat, colourParams, nals.colour, nals.colourEndsData,
            [&] { return reporter.Report(0); }, colour, error))
        return false;
    if (!reporter.Report(kColourDone)) return cancelled();

    std::vector<SamplePlane> fourth;
    if (header.HasFourthPlane()) {
        const StreamFormat alphaFormat{header.width, header.height, 0, header.bitDepth};
        if (!DecodeStream(
                header.isCmyk ? "BPG black plane" : "BPG alpha plane", alphaFormat, alphaParams, nals.alpha, nals.alphaEndsData,
                [&] { return reporter.Report(kColourDone); }, fourth, error))
            return false;
        if (!reporter.Report(kAlphaDone)) return cancelled();
    }

    const auto rowProgress = [&](uint32_t rows) {
        return reporter.Report(kAlphaDone + int64_t(rows) * (kTotal - kAlphaDone) / header.height);
    };
    if (!BpgColorConverter::Convert(header, colour, fourth.empty() ? nullptr : &fourth[0], out, rowProgress, error)) return false;

    out.exif = TiffExif(header.exif);
    // A CMYK file's profile describes the CMYK values, not the RGB we hand out.
    out.icc = header.isCmyk ? std::vector<uint8_t>{} : header.icc;
    out.xmp = header.xmp;
    return true;
}

}  // namespace quill::bpg
