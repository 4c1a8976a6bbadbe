#pragma once
// Decodes the first picture of one HEVC stream with libde265 and copies its planes out,
// cropped to the picture size. One instance per stream: colour and alpha are separate streams.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HevcParameterSets.h"
#include "SamplePlane.h"

struct de265_image;

namespace quill::bpg {

class HevcStreamDecoder {
public:
    // Returns false to cancel decoding.
    using KeepGoing = std::function<bool()>;

    HevcStreamDecoder();
    ~HevcStreamDecoder();
    HevcStreamDecoder(const HevcStreamDecoder&) = delete;
    HevcStreamDecoder& operator=(const HevcStreamDecoder&) = delete;

    // `planes` receives 1 plane for chroma format 0, else 3 (Y, Cb, Cr).
    bool Decode(const StreamFormat& format, const HevcCodingParams& params, const std::vector<std::vector<uint8_t>>& nals,
                const KeepGoing& keepGoing, std::vector<SamplePlane>& planes, std::string& error);

private:
    bool Push(const std::vector<uint8_t>& nal, std::string& error);
    bool RunDecoder(size_t nalCount, const KeepGoing& keepGoing, std::string& error);
    bool CheckWarnings(std::string& error);
    bool CopyPlanes(const de265_image* image, const StreamFormat& format, std::vector<SamplePlane>& planes, std::string& error);

    void* context_ = nullptr;  // de265_decoder_context, which libde265 declares as void
};

}  // namespace quill::bpg
