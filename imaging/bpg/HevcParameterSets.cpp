/*
 * Reads BPG's compact per-stream header into HevcCodingParams and rebuilds from it, plus the
 * picture format, the VPS and SPS NAL units a standard HEVC decoder expects. ParseCompactHeader
 * has to run first: BuildSps writes the parsed fields back in SPS order and fills every field the
 * compact header leaves out with a fixed value. Both builders gather bits in a BitWriter, and
 * MakeNal ends the payload with trailing bits, escapes it and puts the two-byte NAL header in
 * front. The range checks during parsing keep the shifts in BuildSps from overflowing.
 */
#include "HevcParameterSets.h"

#include "BitReader.h"
#include "BitWriter.h"

namespace quill::bpg {

namespace {

// HEVC profile_idc values; ProfileOf picks one per stream.
constexpr uint32_t kProfileMain = 1;
constexpr uint32_t kProfileRext = 4;
constexpr uint32_t kLevelIdc = 186;  // level 6.2; libde265 does not enforce levels

// Upper bounds the HEVC syntax allows; checked here so that no shift or sum can overflow
// before the decoder's own validation runs.
constexpr uint32_t kMaxLog2Field = 6;
// Bounds maxTransformDepthIntra, which BuildSps writes for both the inter and the intra depth.
constexpr uint32_t kMaxTransformDepth = 6;

// General profile_tier_level with no sub-layer entries, which matches the max_sub_layers_minus1 =
// 0 that both VPS and SPS write.
void WriteProfileTierLevel(BitWriter& w, uint32_t profileIdc) {
    w.WriteBits(0, 2);  // profile_space
    w.WriteBits(0, 1);  // tier
    w.WriteBits(profileIdc, 5);
    // Flag j sits j bits from the most significant end: profile 1 sets 1u << 30, profile 4 sets 1u
    // << 27.
    w.WriteBits(1u << (31 - profileIdc), 32);  // compatibility flag of that profile
    w.WriteFlag(true);                         // progressive_source
    w.WriteFlag(false);                        // interlaced_source
    w.WriteFlag(false);                        // non_packed_constraint
    w.WriteFlag(true);                         // frame_only_constraint
    // The 44 bits are written as 32 then 12.
    w.WriteBits(0, 32);                        // 44 reserved bits
    w.WriteBits(0, 12);
    w.WriteBits(kLevelIdc, 8);
}

// Main covers only 8-bit 4:2:0 (chromaFormatIdc 1). Monochrome, 4:2:2, 4:4:4 or any depth above 8
// is declared as range extensions.
uint32_t ProfileOf(const StreamFormat& format) {
    return format.bitDepth == 8 && format.chromaFormatIdc == 1 ? kProfileMain : kProfileRext;
}

// Byte 0 holds the type with the forbidden bit and layer high bit at zero. Byte 1 = 0x01 gives
// layer 0 and temporal_id_plus1 = 1, so SPS (33) starts 0x42 0x01. Only the payload is escaped.
// Trailing bits come first so the payload ends in a nonzero byte.
std::vector<uint8_t> MakeNal(uint8_t type, BitWriter& rbsp) {
    rbsp.WriteTrailingBits();
    std::vector<uint8_t> nal = {uint8_t(type << 1), 0x01};
    const std::vector<uint8_t> escaped = HevcParameterSets::EscapeRbsp(rbsp.Bytes());
    nal.insert(nal.end(), escaped.begin(), escaped.end());
    return nal;
}

}  // namespace

bool HevcParameterSets::ParseCompactHeader(const uint8_t* data, size_t size, size_t& pos, HevcCodingParams& out,
                                           std::string& error) {
    const size_t start = pos;
    uint32_t length = 0;
    for (int i = 0;; ++i) {
        if (pos >= size) {
            error = "HEVC header at byte " + std::to_string(start) + ": file truncated";
            return false;
        }
        const uint8_t byte = data[pos++];
        // A leading 0x80 (a zero group in front) is rejected, and so is a fifth byte. At most four
        // 7-bit groups (28 bits) fit in uint32_t. Example: 0x81 0x05 gives (1 << 7) | 5 = 133.
        if ((i == 0 && byte == 0x80) || i == 4) {
            error = "HEVC header at byte " + std::to_string(start) + ": malformed length";
            return false;
        }
        length = (length << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    // The loop keeps pos <= size, so size - pos cannot wrap, where pos + length could.
    if (length > size - pos) {
        error = "HEVC header at byte " + std::to_string(start) + ": file truncated, length " + std::to_string(length) +
            " exceeds it (" + std::to_string(size - pos) + " bytes left)";
        return false;
    }

    // The reader sees only the header's own bytes. An overrun is checked once, through Failed(),
    // after every field is read, and no value is used before that check.
    BitReader r(data + pos, length);
    // The reset leaves unread PCM and extension fields at zero, so the range loop below also
    // passes when pcm is off.
    out = HevcCodingParams{};
    out.log2MinCbMinus3 = r.ReadUe();
    out.log2DiffMaxMinCb = r.ReadUe();
    out.log2MinTbMinus2 = r.ReadUe();
    out.log2DiffMaxMinTb = r.ReadUe();
    out.maxTransformDepthIntra = r.ReadUe();
    out.sao = r.ReadFlag();
    out.pcm = r.ReadFlag();
    if (out.pcm) {
        out.pcmLumaDepthMinus1 = r.ReadBits(4);
        out.pcmChromaDepthMinus1 = r.ReadBits(4);
        out.log2MinPcmCbMinus3 = r.ReadUe();
        out.log2DiffMaxMinPcmCb = r.ReadUe();
        out.pcmLoopFilterDisabled = r.ReadFlag();
    }
    out.strongIntraSmoothing = r.ReadFlag();
    out.extensionPresent = r.ReadFlag();
    if (out.extensionPresent) {
        out.rangeExtension = r.ReadFlag();
        // BuildSps writes these seven flags as zero and has no syntax for what they would enable,
        // so any nonzero value is refused.
        if (r.ReadBits(7) != 0) {
            error = "HEVC header at byte " + std::to_string(start) + ": unknown SPS extensions";
            return false;
        }
        if (out.rangeExtension) out.rangeFlags = r.ReadBits(9);
    }
    if (r.Failed()) {
        error =
            "HEVC header at byte " + std::to_string(start) + ": " + std::to_string(length) + " bytes too short for its fields";
        return false;
    }
    // Example: log2MinCbMinus3 = 6 makes BuildSps use cbSize 1 << 9 = 512. A value of 7 is refused
    // here.
    const uint32_t fields[] = {out.log2MinCbMinus3,  out.log2DiffMaxMinCb,   out.log2MinTbMinus2,
                               out.log2DiffMaxMinTb, out.log2MinPcmCbMinus3, out.log2DiffMaxMinPcmCb};
    for (uint32_t field : fields) {
        if (field > kMaxLog2Field) {
            error = "HEVC header at byte " + std::to_string(start) + ": block size field out of range (" + std::to_string(field) +
                ")";
            return false;
        }
    }
    if (out.maxTransformDepthIntra > kMaxTransformDepth) {
        error = "HEVC header at byte " + std::to_string(start) + ": transform depth out of range (" +
            std::to_string(out.maxTransformDepthIntra) + ")";
        return false;
    }
    // The length bytes were consumed in the loop above. Only on success does pos also move past
    // the payload.
    pos += length;
    return true;
}

std::vector<uint8_t> HevcParameterSets::BuildVps(const StreamFormat& format) {
    BitWriter w;
    w.WriteBits(0, 4);  // vps_id
    w.WriteFlag(true);  // base_layer_internal
    w.WriteFlag(true);  // base_layer_available
    w.WriteBits(0, 6);  // max_layers_minus1
    w.WriteBits(0, 3);  // max_sub_layers_minus1
    w.WriteFlag(true);  // temporal_id_nesting
    // vps_reserved_0xffff_16bits.
    w.WriteBits(0xFFFF, 16);
    WriteProfileTierLevel(w, ProfileOf(format));
    w.WriteFlag(true);   // sub_layer_ordering_info_present
    // Same buffering and reorder values as BuildSps writes, so VPS and SPS agree.
    w.WriteUe(1);        // max_dec_pic_buffering_minus1
    w.WriteUe(0);        // num_reorder_pics
    w.WriteUe(0);        // max_latency_increase_plus1
    w.WriteBits(0, 6);   // max_layer_id
    w.WriteUe(0);        // num_layer_sets_minus1
    w.WriteFlag(false);  // timing_info_present
    w.WriteFlag(false);  // extension
    // VPS NAL type. The router drops the file's own VPS and SPS, so these are the only ones the
    // decoder sees.
    return MakeNal(32, w);
}

std::vector<uint8_t> HevcParameterSets::BuildSps(const StreamFormat& format, const HevcCodingParams& p) {
    // Minimum coding block size. The parse limit keeps it at most 512.
    const uint32_t cbSize = 1u << (p.log2MinCbMinus3 + 3);
    // The sum is done in 64 bits so a width near 2^32 cannot wrap before the division. Example:
    // width 1001 with cbSize 8 gives 1008.
    const auto roundUp = [cbSize](uint32_t v) { return uint32_t((uint64_t(v) + cbSize - 1) / cbSize * cbSize); };

    BitWriter w;
    w.WriteBits(0, 4);  // vps_id
    w.WriteBits(0, 3);  // max_sub_layers_minus1
    w.WriteFlag(true);  // temporal_id_nesting
    WriteProfileTierLevel(w, ProfileOf(format));
    w.WriteUe(0);  // sps_id
    w.WriteUe(format.chromaFormatIdc);
    // The syntax has this flag only for 4:4:4.
    if (format.chromaFormatIdc == 3) w.WriteFlag(false);  // separate_colour_plane
    // The coded size is a whole number of minimum coding blocks; the caller crops.
    w.WriteUe(roundUp(format.width));
    w.WriteUe(roundUp(format.height));
    w.WriteFlag(false);  // conformance_window
    // Luma and chroma share one depth. 10-bit writes 2; bitDepth must be at least 8.
    w.WriteUe(format.bitDepth - 8);
    w.WriteUe(format.bitDepth - 8);
    // POC lsb of 8 bits.
    w.WriteUe(4);       // log2_max_pic_order_cnt_lsb_minus4
    w.WriteFlag(true);  // sub_layer_ordering_info_present
    w.WriteUe(1);       // max_dec_pic_buffering_minus1: animations reference one picture
    w.WriteUe(0);       // num_reorder_pics
    w.WriteUe(0);       // max_latency_increase_plus1
    w.WriteUe(p.log2MinCbMinus3);
    w.WriteUe(p.log2DiffMaxMinCb);
    w.WriteUe(p.log2MinTbMinus2);
    w.WriteUe(p.log2DiffMaxMinTb);
    w.WriteUe(p.maxTransformDepthIntra);  // inter depth: the format uses the intra one
    w.WriteUe(p.maxTransformDepthIntra);
    w.WriteFlag(false);  // scaling_list_enabled
    w.WriteFlag(true);   // amp_enabled
    w.WriteFlag(p.sao);
    w.WriteFlag(p.pcm);
    if (p.pcm) {
        w.WriteBits(p.pcmLumaDepthMinus1, 4);
        w.WriteBits(p.pcmChromaDepthMinus1, 4);
        w.WriteUe(p.log2MinPcmCbMinus3);
        w.WriteUe(p.log2DiffMaxMinPcmCb);
        w.WriteFlag(p.pcmLoopFilterDisabled);
    }
    w.WriteUe(0);        // num_short_term_ref_pic_sets
    w.WriteFlag(false);  // long_term_ref_pics_present
    w.WriteFlag(true);   // sps_temporal_mvp_enabled
    w.WriteFlag(p.strongIntraSmoothing);
    w.WriteFlag(false);  // vui_parameters_present
    // The extension is written back as parsed. The seven following flags are zero, which
    // ParseCompactHeader already required.
    w.WriteFlag(p.extensionPresent);
    if (p.extensionPresent) {
        w.WriteFlag(p.rangeExtension);
        w.WriteBits(0, 7);
        if (p.rangeExtension) w.WriteBits(p.rangeFlags, 9);
    }
    // SPS NAL type.
    return MakeNal(33, w);
}

// After two zero bytes, a 0x03 goes in before any byte from 0x00 to 0x03, and the zero count
// restarts. Example: 00 00 00 00 becomes 00 00 03 00 00. Input from MakeNal ends in a nonzero
// trailing-bits byte, so no 0x03 is needed at the end.
std::vector<uint8_t> HevcParameterSets::EscapeRbsp(const std::vector<uint8_t>& rbsp) {
    std::vector<uint8_t> out;
    // The reserve only guesses at a few insertions. The vector grows if there are more.
    out.reserve(rbsp.size() + rbsp.size() / 64 + 4);
    int zeros = 0;
    for (uint8_t byte : rbsp) {
        if (zeros >= 2 && byte <= 0x03) {
            out.push_back(0x03);
            zeros = 0;
        }
        out.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

}  // namespace quill::bpg
