#pragma once
// A zlib stream coded the way that suits filtered photographs: literals and runs of one byte
// (distance-1 matches, as zlib's run-length strategy) in dynamic Huffman blocks as long as the
// caller's pieces. zlib caps its blocks at 32768 symbols, whose code tables then cost about 0.4 %
// of a photograph's PNG; longer blocks save most of that, and skipping the string search makes
// it faster than zlib too.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quill {

class RunLengthDeflate {
public:
    RunLengthDeflate();
    // Codes `data` as one block; `last` ends the stream (checksum included).
    void Add(const uint8_t* data, size_t size, bool last);
    const std::vector<uint8_t>& Bytes() const { return out_; }

    // Huffman code lengths of at most `limit` bits for `freq` (0 for unused symbols); at least
    // two symbols get a code, so that every code is complete. `freq` has at most 2^limit entries.
    static std::vector<uint8_t> CodeLengths(std::vector<uint32_t> freq, int limit);

private:
    struct Code {
        uint16_t bits = 0;  // bit-reversed, ready to be written least significant bit first
        uint8_t length = 0;
    };
    static std::vector<Code> Canonical(const std::vector<uint8_t>& lengths);

    void Put(uint32_t value, int count);
    void Put(const Code& code) { Put(code.bits, code.length); }
    void WriteTables(const std::vector<uint8_t>& litLengths, const std::vector<uint8_t>& distLengths);
    void AlignToByte();

    std::vector<uint8_t> out_;
    std::vector<uint32_t> tokens_;  // per block: a literal byte, or kRun | run length
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    uint32_t adler_ = 1;
};

}  // namespace quill
