#pragma once
// The IPTC core a photographer fills in (keywords, caption, creator, rights) as XMP, for outputs
// that have no IPTC block of their own (WebP, AVIF, HEIC, JPEG XL): readers find there the same
// words under XMP's Dublin Core names, as the IPTC and Metadata Working Group map them.
#include <cstdint>
#include <vector>

namespace quill {

class IptcXmp {
public:
    // Adds to `xmp` (an XMP packet, or nothing) the properties of the IPTC datasets in `photoshop`
    // (Photoshop image resources, IPTC being resource 0x0404) that the packet does not hold yet.
    // Nothing changes when there is no IPTC or the packet already has every one of them.
    static void Merge(const std::vector<uint8_t>& photoshop, std::vector<uint8_t>& xmp);
};

}  // namespace quill
