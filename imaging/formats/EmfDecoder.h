#pragma once
// Reads Windows Enhanced Metafiles. The EMF is converted to SVG by the separate program
// `emf2svg-conv` (its library is GPL-2 only, so it is run, never linked), then rasterised with
// SvgDecoder. The program gets its arguments directly (no shell) and runs in a private temporary
// folder, under a time limit, an output-size limit and a memory limit; the folder is removed
// afterwards. The pixel size is the EMF's bounds rectangle, read from the header without running
// the converter.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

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

    // How the converter runs: `args` (the program first), output to `log`, within `timeLimit`.
    // Sets `status` (a wait status), or `stopped` ("cancelled", or why it was stopped); false when
    // it could not be started. A locked-down helper, which may start no program, hands this to
    // the process it keeps for that (SetRunner); elsewhere it is Run.
    struct Outcome {
        int status = 0;
        std::string stopped;
    };
    using Runner = std::function<bool(const std::vector<std::string>& args, const std::string& log,
                                      std::chrono::milliseconds timeLimit, CodecProgress* progress, Outcome& outcome)>;
    static void SetRunner(Runner runner);
    static bool Run(const std::vector<std::string>& args, const std::string& log, std::chrono::milliseconds timeLimit,
                    CodecProgress* progress, Outcome& outcome);
    // The program run by default, found in PATH; empty when it is not installed.
    static std::string DefaultProgram();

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
