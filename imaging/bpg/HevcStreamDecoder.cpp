/*
 * Decodes the first picture of one stream. Decode checks the context and pushes the rebuilt VPS
 * and SPS ahead of the stream's NAL units. It then flushes and runs the decoder in bounded steps.
 * It takes the first output picture, refuses it if any warning other than a threading one is
 * queued, and copies its planes cropped to the format size. The libde265 context is created with
 * faulty-picture suppression and freed in the destructor. A context that could not be created is
 * reported only when Decode runs.
 */
#include "HevcStreamDecoder.h"

#include <libde265/de265.h>

#include <climits>
#include <cstring>

namespace quill::bpg {

namespace {

// Produces the library's message followed by " (HEVC decoder code N)".
std::string De265Text(de265_error code) {
    return std::string(de265_get_error_text(code)) + " (HEVC decoder code " + std::to_string(int(code)) + ")";
}

// Warnings that only concern threading; every other warning means the stream is damaged.
bool IsHarmlessWarning(de265_error code) {
    return code == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING || code == DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM;
}

// libde265 builds its global tables when the first decoder is created and frees them when the
// last one goes, which costs milliseconds per picture. One reference held for the life of the
// process keeps them.
void KeepLibraryInitialised() {
    // A function-local static, so de265_init runs once even with several threads. Its reference is
    // never released.
    static const bool initialised = de265_isOK(de265_init());
    (void)initialised;
}

}  // namespace

HevcStreamDecoder::HevcStreamDecoder()
    : context_((KeepLibraryInitialised(), de265_new_decoder())) {
    // If creation failed, context_ stays null and Decode reports it.
    if (context_) {
        // A picture with decoding errors is not output at all, so damage cannot pass unnoticed.
        de265_set_parameter_bool(context_, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 1);
    }
}

HevcStreamDecoder::~HevcStreamDecoder() {
    if (context_) de265_free_decoder(context_);
}

bool HevcStreamDecoder::Push(const std::vector<uint8_t>& nal, std::string& error) {
    // de265_push_NAL takes an int length, so larger NALs are refused instead of being cut short by
    // the cast.
    if (nal.size() > size_t(INT_MAX)) {
        error = "HEVC NAL unit too large (" + std::to_string(nal.size()) + " bytes)";
        return false;
    }
    // Each NAL goes in without a start code, as the builders and the router produce them. The
    // timestamp is 0 and there is no user data.
    const de265_error code = de265_push_NAL(context_, nal.data(), int(nal.size()), 0, nullptr);
    if (!de265_isOK(code)) {
        error = "HEVC decoder refused a NAL unit: " + De265Text(code);
        return false;
    }
    return true;
}

bool HevcStreamDecoder::Decode(const StreamFormat& format, const HevcCodingParams& params,
                               const std::vector<std::vector<uint8_t>>& nals, const KeepGoing& keepGoing,
                               std::vector<SamplePlane>& planes, std::string& error) {
    if (!context_) {
        error = "HEVC decoder could not be created";
        return false;
    }
    // The parameter sets must reach the decoder before any slice that refers to them.
    if (!Push(HevcParameterSets::BuildVps(format), error) || !Push(HevcParameterSets::BuildSps(format, params), error))
        return false;
    for (const auto& nal : nals) {
        if (!Push(nal, error)) return false;
    }
    // Marks the end of input, so the decoder finishes the last picture instead of waiting for more
    // data.
    de265_flush_data(context_);
    // The + 2 counts the VPS and SPS.
    if (!RunDecoder(nals.size() + 2, keepGoing, error)) return false;

    const de265_image* image = de265_get_next_picture(context_);
    if (!image) {
        // Warnings are read first so that a damaged stream gives the decoder's own reason rather
        // than the generic message.
        if (!CheckWarnings(error)) return false;
        error = "truncated or corrupt HEVC data: no picture decoded";
        return false;
    }
    if (!CheckWarnings(error)) return false;
    return CopyPlanes(image, format, planes, error);
}

bool HevcStreamDecoder::RunDecoder(size_t nalCount, const KeepGoing& keepGoing, std::string& error) {
    // Each call decodes at most one NAL; the bound guards against a decoder that never finishes.
    const size_t maxCalls = nalCount * 4 + 16;
    for (size_t call = 0; call < maxCalls; ++call) {
        // An empty KeepGoing never cancels.
        if (keepGoing && !keepGoing()) {
            error = "cancelled";
            return false;
        }
        int more = 0;
        const de265_error code = de265_decode(context_, &more);
        // After the flush, waiting for input means nothing more can be decoded. Decode then judges
        // by whether a picture came out.
        if (code == DE265_ERROR_WAITING_FOR_INPUT_DATA) return true;
        // Stops as soon as a picture is ready or the output queue is full, since only the first
        // picture is used.
        if (code == DE265_ERROR_IMAGE_BUFFER_FULL || de265_peek_next_picture(context_)) return true;
        if (!de265_isOK(code)) {
            error = "truncated or corrupt HEVC data: " + De265Text(code);
            return false;
        }
        if (!more) return true;
    }
    error = "HEVC decoding did not finish after " + std::to_string(maxCalls) + " steps";
    return false;
}

bool HevcStreamDecoder::CheckWarnings(std::string& error) {
    // Up to 64 queued warnings are drained. If all are threading warnings, the check passes.
    for (int i = 0; i < 64; ++i) {
        const de265_error warning = de265_get_warning(context_);
        if (warning == DE265_OK) return true;
        if (!IsHarmlessWarning(warning)) {
            error = "truncated or corrupt HEVC data: " + De265Text(warning);
            return false;
        }
    }
    return true;
}

bool HevcStreamDecoder::CopyPlanes(const de265_image* image, const StreamFormat& format, std::vector<SamplePlane>& planes,
                                   std::string& error) {
    const int chroma = int(de265_get_chroma_format(image));
    // A mismatch would make the plane count and subsampled sizes below wrong.
    if (uint32_t(chroma) != format.chromaFormatIdc) {
        error = "HEVC picture has chroma format " + std::to_string(chroma) + ", header says " +
            std::to_string(format.chromaFormatIdc);
        return false;
    }
    const int planeCount = chroma == de265_chroma_mono ? 1 : 3;
    // 4:2:0 halves both axes, 4:2:2 halves only the width, and 4:4:4 and monochrome keep full
    // size.
    const uint32_t shiftX = chroma == de265_chroma_420 || chroma == de265_chroma_422 ? 1 : 0;
    const uint32_t shiftY = chroma == de265_chroma_420 ? 1 : 0;
    planes.assign(planeCount, SamplePlane{});
    for (int c = 0; c < planeCount; ++c) {
        SamplePlane& plane = planes[c];
        // Odd sizes round up: width 101 in 4:2:0 gives (101 + 1) >> 1 = 51 chroma columns.
        plane.width = c == 0 ? format.width : (format.width + shiftX) >> shiftX;
        plane.height = c == 0 ? format.height : (format.height + shiftY) >> shiftY;
        const int depth = de265_get_bits_per_pixel(image, c);
        const int imageWidth = de265_get_image_width(image, c);
        const int imageHeight = de265_get_image_height(image, c);
        int stride = 0;
        const uint8_t* source = de265_get_image_plane(image, c, &stride);
        const size_t bytesPerSample = depth > 8 ? 2 : 1;
        // The decoded plane may be larger, since BuildSps rounds the coded size up to whole coding
        // blocks, but never smaller. The stride must hold a cropped row.
        if (!source || uint32_t(depth) != format.bitDepth || imageWidth < 0 || imageHeight < 0 ||
            uint32_t(imageWidth) < plane.width || uint32_t(imageHeight) < plane.height || stride < 0 ||
            size_t(stride) < plane.width * bytesPerSample) {
            error = "HEVC picture plane " + std::to_string(c) + " is " + std::to_string(imageWidth) + "x" +
                std::to_string(imageHeight) + " at " + std::to_string(depth) + " bits, expected at least " +
                std::to_string(plane.width) + "x" + std::to_string(plane.height) + " at " + std::to_string(format.bitDepth);
            return false;
        }
        // size_t arithmetic keeps width * height from overflowing 32 bits.
        plane.samples.resize(size_t(plane.width) * plane.height);
        for (uint32_t y = 0; y < plane.height; ++y) {
            const uint8_t* row = source + size_t(y) * stride;
            uint16_t* target = plane.samples.data() + size_t(y) * plane.width;
            if (bytesPerSample == 1) {
                // 8-bit samples are widened one by one into uint16_t.
                for (uint32_t x = 0; x < plane.width; ++x) target[x] = row[x];
            } else {
                std::memcpy(target, row, plane.width * 2);  // native-endian uint16 in libde265
            }
        }
    }
    return true;
}

}  // namespace quill::bpg
