// Every decoder and unwrapper, fed truncated and corrupted copies of real samples, must answer
// with success or a clear error: never a crash, a hang or a runaway allocation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DibUnwrapper.h"
#include "EmfDecoder.h"
#include "FormatTestSupport.h"
#include "HeifDecoder.h"
#include "LivpUnwrapper.h"
#include "RawDecoder.h"
#include "RlaDecoder.h"
#include "SvgDecoder.h"
#include "XcfDecoder.h"

namespace quill {
namespace {
using namespace quill::test;

// Inputs of up to this size get the full set of damages; larger ones only truncations.
constexpr size_t kSmallInput = 200'000;

std::vector<std::string> Damaged(const std::string& file) {
    std::vector<std::string> out;
    for (size_t cut : {size_t(0), size_t(1), size_t(16), size_t(100), file.size() / 4, file.size() / 2, file.size() - 1})
        if (cut < file.size()) out.push_back(file.substr(0, cut));
    if (file.size() > kSmallInput) return out;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int variant = 0; variant < 12; ++variant) {
        std::string d = file;
        const int flips = variant < 6 ? 1 : 16;
        for (int i = 0; i < flips; ++i) {
            // Headers hold the lengths and counts: damage them most.
            const size_t span = variant % 2 ? d.size() : std::min<size_t>(d.size(), 1024);
            d[next() % span] = char(next() >> 16);
        }
        out.push_back(std::move(d));
    }
    std::string ones = file;  // lengths set to their maximum
    for (size_t i = 8; i < std::min<size_t>(ones.size(), 64); i += 4) ones[i] = '\xff';
    out.push_back(ones);
    return out;
}

struct Subject {
    const char* name;
    std::vector<const char*> exts;
    std::function<std::unique_ptr<IImageDecoder>()> decoder;
    std::function<std::unique_ptr<IImageUnwrapper>()> unwrapper;
};

TEST(DamagedInput, FailsCleanlyOrDecodes) {
    NORVALE_SKIP_WITHOUT_CORPUS();
    const Subject subjects[] = {
        {"HEIF", {"heic", "hif", "avif"}, [] { return std::make_unique<HeifDecoder>(); }, nullptr},
        {"RAW", {"crw", "cr2", "cr3", "dng", "nef", "mrw"}, [] { return std::make_unique<RawDecoder>(); }, nullptr},
        {"SVG", {"svg"}, [] { return std::make_unique<SvgDecoder>(); }, nullptr},
        {"EMF", {"emf"}, [] { return std::make_unique<EmfDecoder>(); }, nullptr},
        {"RLA", {"rla"}, [] { return std::make_unique<RlaDecoder>(); }, nullptr},
        {"XCF", {"xcf"}, [] { return std::make_unique<XcfDecoder>(); }, nullptr},
        {"DIB", {"dib"}, nullptr, [] { return std::make_unique<DibUnwrapper>(); }},
        {"LIVP", {"livp"}, nullptr, [] { return std::make_unique<LivpUnwrapper>(); }},
    };
    DecodeLimits limits;
    limits.maxBytes = 512ull << 20;  // a forged size must be refused, not allocated
    for (const auto& s : subjects) {
        for (const char* ext : s.exts) {
            for (const auto& path : CorpusFiles(ext)) {
                int index = 0;
                for (const std::string& input : Damaged(ReadFile(path))) {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
                    std::string error;
                    bool ok;
                    if (s.decoder) {
                        PixelBuffer image;
                        ProbeResult probe;
                        s.decoder()->Probe(bytes, input.size(), probe, error);
                        error.clear();
                        ok = s.decoder()->Decode(bytes, input.size(), image, nullptr, limits, error);
                        if (ok) {
                            EXPECT_EQ(image.data.size(), image.ByteSize()) << s.name << " " << path << " #" << index;
                        }
                    } else {
                        std::string inner, hint;
                        ok = s.unwrapper()->Unwrap(bytes, input.size(), inner, hint, error);
                    }
                    EXPECT_TRUE(ok || !error.empty()) << s.name << " " << path << " #" << index << ": failed without a reason";
                    ++index;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quill
