#pragma once
// Reads Windows Enhanced Metafiles. The EMF is converted to SVG by the separate program
// `emf2svg-conv` (its library is GPL-2 only, so it is run, never linked), then rasterised with
// SvgDecoder. The program gets its arguments directly (no shell) and runs in a private temporary
// folder, under a time limit, an output-size limit and a memory limit; the folder is removed
// afterwards. The pixel size is the EMF's bounds rectangle, read from the header without running
// the converter.
#include <chrono>
#include <string>

#include "ImageCodec.h"
#include "SvgDecoder.h"

namespace quill {

class EmfDecoder : public IImageDecoder {
public:
    // `program` is a path, or a name looked up in PATH.
    explicit EmfDecoder(std::string program = "emf2svg-conv", std::chrono::milliseconds timeLimit = std::chrono::seconds(20))
        : program_(std::move(program))
        , timeLimit_(timeLimit) { }

    bool Probe(const uint8_t* data, size_t size, ProbeResult& out, std::string& error) override;
    bool Decode(const uint8_t* data, size_t size, PixelBuffer& out, CodecProgress* progress, const DecodeLimits& limits,
                std::string& error) override;

    // Set by the last Decode when the picture came out empty (the converter renders no EMF+
    // records).
    std::string Notice() const override { return notice_; }

    static constexpr size_t kMaxEmfBytes = 256u << 20;
    static constexpr size_t kMaxSvgBytes = SvgDecoder::kMaxSvgBytes;
    static constexpr uint64_t kMaxConverterMemory = 2ull << 30;

private:
    bool Convert(const uint8_t* data, size_t size, std::string& svg, CodecProgress* progress, std::string& error);

    std::string program_;
    std::chrono::milliseconds timeLimit_;
    std::string notice_;
};

}  // namespace quill
