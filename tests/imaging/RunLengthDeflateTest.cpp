// The PNG writer's own deflate coder must produce streams zlib inflates back to the input, for
// any mix of literals, runs and block sizes, with complete, length-limited Huffman codes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "RunLengthDeflate.h"

using quill::RunLengthDeflate;

namespace {

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t expected) {
    // The buffer is one byte larger than expected. If the output is one byte too long, it still
    // inflates and then fails the comparison; if it is longer still, `uncompress` reports an error
    // instead of `Z_OK`.
    std::vector<uint8_t> out(expected + 1);
    uLongf size = out.size();
    const int result = uncompress(out.data(), &size, stream.data(), uLong(stream.size()));
    EXPECT_EQ(result, Z_OK);
    // On failure the result is emptied, so the comparison with the input fails. The one exception
    // is empty input, whose expected result is also empty.
    out.resize(result == Z_OK ? size : 0);
    return out;
}

}  // namespace

TEST(RunLengthDeflate, InflatesBackToTheInput) {
    uint32_t seed = 7;
    // A linear congruential generator with a fixed seed gives repeatable bytes. The top byte is
    // used because the low bits of such a generator repeat with short periods.
    auto noise = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 24); };
    std::vector<uint8_t> random(300000), runs, mixed, skewed;
    for (auto& b : random) b = noise();
    // Run lengths cycle through 1..600 and the values through 0, 1 and 2, so neighbouring runs
    // always differ and never merge.
    for (int i = 0; i < 2000; ++i) runs.insert(runs.end(), size_t(1 + i % 600), uint8_t(i % 3));  // runs of 1..600
    // Zeros fill the first 50 of every 97 positions, and the rest are random values 0..7.
    for (int i = 0; i < 100000; ++i) mixed.push_back(i % 97 < 50 ? 0 : noise() & 7);
    // Frequencies growing like Fibonacci numbers push the optimal code beyond 15 bits.
    for (uint32_t i = 0, a = 1, b = 1; i < 25; ++i, b = a + b, a = b - a) skewed.insert(skewed.end(), a, uint8_t(i));
    struct Case {
        const char* name;
        const std::vector<uint8_t>* data;
        size_t block;  // bytes per Add call
    };
    const std::vector<uint8_t> empty, one{42};
    const Case cases[] = {{"empty", &empty, 1},
                          {"one byte", &one, 1},
                          {"random", &random, 65536},
                          {"runs", &runs, 100000},
                          {"mixed, small blocks", &mixed, 1000},
                          {"skewed", &skewed, 1 << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLengthDeflate deflate;
        const std::vector<uint8_t>& data = *c.data;
        size_t at = 0;
        // The do-while makes one `Add` call even for empty input (n = 0, final = true), so a
        // complete stream is still emitted.
        do {
            const size_t n = std::min(c.block, data.size() - at);
            // Only the chunk that reaches the end of the data passes the final flag.
            deflate.Add(data.data() + at, n, at + n == data.size());
            at += n;
        } while (at < data.size());
        EXPECT_EQ(Inflate(deflate.Bytes(), data.size()), data);
    }
}

// A Kraft sum of exactly 1 means the code is complete. Every length must stay within the limit,
// and at least two symbols must be coded, even for one nonzero count or none.
TEST(RunLengthDeflate, CodesAreCompleteAndWithinTheLimit) {
    std::vector<uint32_t> fibonacci(30);
    // `a` runs through 1, 1, 2, 3, 5, …; 30 terms give the steep skew that forces length limiting.
    for (size_t i = 0, a = 1, b = 1; i < fibonacci.size(); ++i, b = a + b, a = b - a) fibonacci[i] = uint32_t(a);
    const std::vector<std::vector<uint32_t>> cases = {fibonacci, {0, 0, 5, 0}, {0, 0, 0}, std::vector<uint32_t>(286, 1)};
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        for (int limit : {7, 15}) {
            // Limit 7 can code at most 128 symbols, so the 286-symbol case runs only with limit
            // 15.
            if (cases[k].size() > (1u << limit)) continue;  // more symbols than the limit can code
            const std::vector<uint8_t> lengths = RunLengthDeflate::CodeLengths(cases[k], limit);
            double kraft = 0;
            int coded = 0;
            for (uint8_t l : lengths) {
                EXPECT_LE(l, limit);
                if (l) kraft += std::ldexp(1.0, -l), ++coded;
            }
            EXPECT_GE(coded, 2);
            EXPECT_DOUBLE_EQ(kraft, 1.0);
        }
    }
}
