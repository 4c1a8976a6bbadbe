#include "BpgNalRouter.h"

namespace quill::bpg {

namespace {

constexpr uint32_t kMaxSliceType = 31;  // types 0..31 are slice segments (VCL)
constexpr uint32_t kPrefixSei = 39;
constexpr uint32_t kSuffixSei = 40;
constexpr uint32_t kVps = 32;
constexpr uint32_t kSps = 33;
// Far above what HEVC allows in one picture (at most 600 slice segments plus 64 parameter sets
// at the highest level); bounds the copies a hostile file of tiny NAL units can cause.
constexpr size_t kMaxNalsPerPicture = 4096;

uint32_t NalType(const uint8_t* nal) { return (nal[0] >> 1) & 63; }
uint32_t NalLayer(const uint8_t* nal) { return ((nal[0] & 1) << 5) | (nal[1] >> 3); }

// State of one stream while its first picture is collected.
struct StreamCollector {
    std::vector<std::vector<uint8_t>>* nals;
    bool pictureStarted = false;
    bool pictureDone = false;

    // True when the NAL joined this stream.
    bool Add(const NalSpan& nal, bool toBaseLayer) {
        if (pictureDone) return false;
        const uint32_t type = NalType(nal.data);
        if (type <= kMaxSliceType && nal.size > 2) {
            const bool firstSliceOfPicture = nal.data[2] & 0x80;
            if (firstSliceOfPicture && pictureStarted) {
                pictureDone = true;  // a second picture begins: the first is complete
                return false;
            }
            pictureStarted = true;
        }
        std::vector<uint8_t> copy(nal.data, nal.data + nal.size);
        if (toBaseLayer) {
            copy[0] &= 0xFE;
            copy[1] &= 0x07;
        }
        nals->push_back(std::move(copy));
        return true;
    }
};

}  // namespace

bool BpgNalRouter::Next(const uint8_t* data, size_t size, size_t& pos, NalSpan& nal) {
    while (pos < size) {
        const size_t begin = pos;
        size_t i = begin;
        while (i + 3 <= size && !(data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)) ++i;
        size_t end = i + 3 <= size ? i : size;
        pos = i + 3 <= size ? i + 3 : size;
        if (end > begin && end < size && data[end - 1] == 0) --end;  // the zero of a 4-byte start code
        if (end > begin) {
            nal = {data + begin, end - begin};
            return true;
        }
    }
    return false;
}

bool BpgNalRouter::Route(const uint8_t* data, size_t size, bool hasAlpha, RoutedNals& out, std::string& error) {
    out = RoutedNals{};
    StreamCollector colour{&out.colour};
    StreamCollector alpha{&out.alpha};
    size_t pos = 0;
    NalSpan nal;
    while (Next(data, size, pos, nal)) {
        if (nal.size < 2) continue;
        const uint32_t type = NalType(nal.data);
        const uint32_t layer = NalLayer(nal.data);
        if ((nal.data[0] & 0x80) != 0) {
            error = "HEVC data: NAL unit with forbidden bit set at byte " + std::to_string(nal.data - data);
            return false;
        }
        // Parameter sets come from the compact headers; SEI carries only animation timing.
        if (type == kPrefixSei || type == kSuffixSei || type == kVps || type == kSps) continue;
        const bool last = pos >= size;
        if (layer == 0) {
            out.colourEndsData = colour.Add(nal, false) && last;
        } else if (layer == 1 && hasAlpha) {
            out.alphaEndsData = alpha.Add(nal, true) && last;
        }
        if (out.colour.size() > kMaxNalsPerPicture || out.alpha.size() > kMaxNalsPerPicture) {
            error = "HEVC data: more than " + std::to_string(kMaxNalsPerPicture) + " NAL units in one picture";
            return false;
        }
        if (colour.pictureDone && (!hasAlpha || alpha.pictureDone)) break;
    }
    if (!colour.pictureStarted) {
        error = "BPG picture data (" + std::to_string(size) + " bytes) is truncated or corrupt: no colour picture";
        return false;
    }
    if (hasAlpha && !alpha.pictureStarted) {
        error = "BPG picture data (" + std::to_string(size) + " bytes) is truncated or corrupt: no alpha picture";
        return false;
    }
    return true;
}

}  // namespace quill::bpg
