/*
 * Builds a zlib stream block by block. Add turns each piece into literal bytes and distance-1
 * runs, and builds the literal/length and distance Huffman codes from their counts with
 * CodeLengths and Canonical. WriteTables then writes the code tables, and Put writes the symbols.
 * Bits collect least significant first in bits_ and leave for out_ one byte at a time, so blocks
 * follow one another with no padding. The Adler-32 of every piece accumulates across calls and is
 * written only by the Add call with last set, which must be the final call before Bytes is read.
 */
#include "RunLengthDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <queue>

namespace quill {
namespace {

// Lies above any run length, so a token tells a run from a literal byte 0..255 by its value alone;
// the length sits in the low 16 bits.
constexpr uint32_t kRun = 1u << 16;
// A repeat must cover at least three bytes to be coded as a match, and 258 is the longest length
// deflate can code.
constexpr int kMinRun = 3, kMaxRun = 258;
constexpr int kEndOfBlock = 256;
constexpr int kLitLenSymbols = 286;
constexpr int kDistSymbols = 2;  // distance 1 is code 0; code 1 only completes the code

// Smallest length of each length code 257..285; the length left over above the base goes into
// kLengthExtra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Order in which the 3-bit lengths of the code-length alphabet are sent, so trailing zeros can be
// left off.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Index into kLengthBase of a run length 3..258.
int LengthIndex(uint32_t length) {
    // Built once, on the first call: every length from a base up to just below the next base maps
    // to that base's index. For example, 19..22 map to 12 and 227..257 map to 27, while 258 alone
    // maps to 28.
    static const std::array<uint8_t, kMaxRun + 1> table = [] {
        std::array<uint8_t, kMaxRun + 1> t{};
        for (int i = 0; i < 29; ++i)
            for (int l = kLengthBase[i]; l <= kMaxRun && (i == 28 || l < kLengthBase[i + 1]); ++l) t[size_t(l)] = uint8_t(i);
        return t;
    }();
    return table[length];
}

// Deflate sends Huffman codes most significant bit first, but Put writes least significant first,
// so codes are reversed beforehand: 110 of length 3 becomes 011.
uint16_t Reverse(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i, code >>= 1) r = (r << 1) | (code & 1);
    return uint16_t(r);
}

// A code-length sequence as the symbols 0..18 and their extra bits.
struct LengthSymbol {
    uint8_t symbol, extra;
};

// Zeros go out as symbol 18 (11..138) and symbol 17 (3..10). Other values go out once as
// themselves, then as symbol 16 repeating the previous one 3..6 times. Leftovers of one or two are
// sent plainly. Nine 5s give 5, 16 with extra 3, 5, 5; 145 zeros give 18 with extra 127, then 17
// with extra 4.
std::vector<LengthSymbol> RunsOfLengths(const std::vector<uint8_t>& lengths) {
    std::vector<LengthSymbol> out;
    for (size_t i = 0; i < lengths.size();) {
        const uint8_t l = lengths[i];
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == l) ++run;
        i += run;
        if (l == 0) {
            for (; run >= 11; run -= std::min<size_t>(run, 138)) out.push_back({18, uint8_t(std::min<size_t>(run, 138) - 11)});
            if (run >= 3) out.push_back({17, uint8_t(run - 3)}), run = 0;
        } else {
            out.push_back({l, 0});
            for (--run; run >= 3; run -= std::min<size_t>(run, 6)) out.push_back({16, uint8_t(std::min<size_t>(run, 6) - 3)});
        }
        for (; run > 0; --run) out.push_back({l, 0});
    }
    return out;
}

}  // namespace

// 0x7801 is a multiple of 31, as the zlib header check requires.
RunLengthDeflate::RunLengthDeflate() { out_ = {0x78, 0x01}; }  // deflate, 32 KiB window, no preset dictionary

// Appends the low `count` bits of `value` after those pending. `value` must have no bits at or
// above `count`, or they would land in the following fields. At most seven bits stay pending
// between calls.
void RunLengthDeflate::Put(uint32_t value, int count) {
    bits_ |= uint64_t(value) << bitCount_;
    bitCount_ += count;
    while (bitCount_ >= 8) {
        out_.push_back(uint8_t(bits_));
        bits_ >>= 8;
        bitCount_ -= 8;
    }
}

void RunLengthDeflate::AlignToByte() {
    // Pads with zero bits so the checksum starts on a byte boundary.
    if (bitCount_ > 0) Put(0, 8 - bitCount_);
}

std::vector<uint8_t> RunLengthDeflate::CodeLengths(std::vector<uint32_t> freq, int limit) {
    const size_t n = freq.size();
    size_t used = size_t(std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f > 0; }));
    // With fewer than two used symbols, the lowest unused indices get count 1. A lone distance
    // symbol 0 gets index 1 as its partner, and an empty alphabet gets symbols 0 and 1.
    for (size_t i = 0; used < 2 && i < n; ++i)
        if (!freq[i]) freq[i] = 1, ++used;
    std::vector<uint8_t> lengths(n, 0);
    for (;;) {
        // Huffman's construction; nodes n.. are the merged ones.
        using Node = std::pair<uint64_t, size_t>;
        // A min-heap whose ties go to the lower node index; counts 5, 1, 1 merge the two 1s first,
        // then that node with 5, giving lengths 1, 2, 2.
        std::priority_queue<Node, std::vector<Node>, std::greater<>> heap;
        std::vector<size_t> parent(2 * n, SIZE_MAX);
        for (size_t i = 0; i < n; ++i)
            if (freq[i]) heap.push({freq[i], i});
        size_t next = n;
        while (heap.size() > 1) {
            const Node a = heap.top();
            heap.pop();
            const Node b = heap.top();
            heap.pop();
            parent[a.second] = parent[b.second] = next;
            heap.push({a.first + b.first, next++});
        }
        int longest = 0;
        for (size_t i = 0; i < n; ++i) {
            int depth = 0;
            for (size_t p = i; freq[i] && parent[p] != SIZE_MAX; p = parent[p]) ++depth;
            lengths[i] = uint8_t(depth);
            longest = std::max(longest, depth);
        }
        // If the code is too long, every nonzero count is halved, rounding up so it stays at least
        // 1, and the tree is rebuilt. At worst the counts end up equal, which fits `limit` because
        // of the entry bound.
        if (longest <= limit) return lengths;
        for (uint32_t& f : freq)  // flatten the distribution until the code fits
            if (f) f = (f + 1) / 2;
    }
}

// Symbols of one length take consecutive codes in symbol order, starting from next[length].
// Lengths 1, 2, 2 give next[1] = 0 and next[2] = 2, hence codes 0, 10, 11, stored reversed as 0,
// 01, 11.
std::vector<RunLengthDeflate::Code> RunLengthDeflate::Canonical(const std::vector<uint8_t>& lengths) {
    std::array<uint32_t, 16> count{}, next{};
    for (uint8_t l : lengths) ++count[l];
    // Unused symbols must not push up the codes of length 1.
    count[0] = 0;
    for (int bits = 1, code = 0; bits < 16; ++bits)
        next[size_t(bits)] = uint32_t(code = (code + int(count[size_t(bits - 1)])) << 1);
    std::vector<Code> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i]) codes[i] = {Reverse(next[lengths[i]]++, lengths[i]), lengths[i]};
    return codes;
}

void RunLengthDeflate::WriteTables(const std::vector<uint8_t>& litLengths, const std::vector<uint8_t>& distLengths) {
    size_t litCount = litLengths.size();
    while (litCount > 257 && !litLengths[litCount - 1]) --litCount;
    std::vector<uint8_t> all(litLengths.begin(), litLengths.begin() + long(litCount));
    all.insert(all.end(), distLengths.begin(), distLengths.end());
    const std::vector<LengthSymbol> symbols = RunsOfLengths(all);
    std::vector<uint32_t> freq(19, 0);
    for (const LengthSymbol& s : symbols) ++freq[s.symbol];
    // Code-length code lengths are sent in 3 bits, so they can be at most 7.
    const std::vector<uint8_t> clLengths = CodeLengths(freq, 7);
    const std::vector<Code> clCodes = Canonical(clLengths);
    int clCount = 19;
    while (clCount > 4 && !clLengths[kCodeLengthOrder[clCount - 1]]) --clCount;
    // HLIT, HDIST and HCLEN, each stored as its count minus its minimum.
    Put(uint32_t(litCount - 257), 5);
    Put(uint32_t(distLengths.size() - 1), 5);
    Put(uint32_t(clCount - 4), 4);
    for (int i = 0; i < clCount; ++i) Put(clLengths[kCodeLengthOrder[i]], 3);
    static constexpr int kExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (const LengthSymbol& s : symbols) {
        Put(clCodes[s.symbol]);
        if (kExtraBits[s.symbol]) Put(s.extra, kExtraBits[s.symbol]);
    }
}

void RunLengthDeflate::Add(const uint8_t* data, size_t size, bool last) {
    adler_ = uint32_t(adler32(adler_, data, uInt(size)));
    tokens_.clear();
    std::vector<uint32_t> litFreq(kLitLenSymbols, 0), distFreq(kDistSymbols, 0);
    for (size_t i = 0; i < size;) {
        const uint8_t b = data[i++];
        tokens_.push_back(b);
        ++litFreq[b];
        size_t run = 0;
        while (i + run < size && data[i + run] == b && run < size_t(kMaxRun)) ++run;
        if (run >= size_t(kMinRun)) {
            tokens_.push_back(kRun | uint32_t(run));
            ++litFreq[257 + size_t(LengthIndex(uint32_t(run)))];
            // Every run is a match at distance 1, repeating the byte just before it.
            ++distFreq[0];
            i += run;
        }
    }
    litFreq[kEndOfBlock] = 1;
    // The single used distance code gets a partner from CodeLengths, so both distance codes are
    // one bit long.
    const std::vector<uint8_t> litLengths = CodeLengths(litFreq, 15), distLengths = CodeLengths(distFreq, 15);
    const std::vector<Code> lit = Canonical(litLengths), dist = Canonical(distLengths);
    // BFINAL, then BTYPE written as two bits, least significant first.
    Put(last ? 1 : 0, 1);
    Put(2, 2);  // dynamic Huffman codes
    WriteTables(litLengths, distLengths);
    for (uint32_t t : tokens_) {
        if (t < kRun) {
            Put(lit[t]);
            continue;
        }
        const uint32_t length = t & 0xFFFF;
        const int index = LengthIndex(length);
        Put(lit[size_t(257 + index)]);
        // A run of 20 uses code 269 (index 12) with extra value 1 in 2 bits.
        if (kLengthExtra[index]) Put(length - kLengthBase[index], kLengthExtra[index]);
        Put(dist[0]);
    }
    Put(lit[kEndOfBlock]);
    // Blocks that are not last end mid-byte, and the next block's header follows directly.
    if (!last) return;
    AlignToByte();
    // zlib trailer: the Adler-32, most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(uint8_t(adler_ >> shift));
}

}  // namespace quill
