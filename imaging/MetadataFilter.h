#pragma once
// Takes out of an image's metadata what the user chose not to pass on: the place it was taken
// (GPS tags, XMP place names), or everything but the colour profile. Applied by every writer
// just before encoding, to our pixel buffers and to ImageMagick images alike.
#include <magick/MagickCore.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PixelBuffer.h"
#include "QuillImageConvert.h"

namespace quill {

class MetadataFilter {
public:
    static bool Known(int mode) { return mode >= kMetadataKeepAll && mode <= kMetadataColourOnly; }

    static void Apply(PixelBuffer& pixels, QuillMetadataMode mode);
    static void Apply(Image* image, QuillMetadataMode mode);

    // `exif` starts with the TIFF header. Unlinks the GPS directory and blanks its bytes, so
    // that no reader finds them. False when the block is malformed: the caller drops it whole.
    static bool StripExifLocation(std::vector<uint8_t>& exif);
    // Removes GPS properties and place names (photoshop:City, Iptc4xmpCore:Location...) from an
    // XMP packet. False when the packet cannot be parsed: the caller drops it whole.
    static bool StripXmpLocation(std::string& xmp);
    // Removes the place datasets (city, state, country, location) from an IPTC-IIM block.
    static void StripIptcLocation(std::vector<uint8_t>& iptc);
};

}  // namespace quill
