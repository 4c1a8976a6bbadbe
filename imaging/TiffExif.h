#pragma once
// Gives a written TIFF file the source's EXIF as TIFF readers expect it: an Exif directory (date
// taken, exposure, lens), a GPS directory when the block has one, and the camera's make and model
// in the first directory. ImageMagick's TIFF coder writes none of these.
#include <cstdint>
#include <string>
#include <vector>

namespace quill {

class TiffExif {
public:
    // `tiff` is a whole classic TIFF file, `exif` an EXIF block starting with its TIFF header.
    // The directories are appended and the first directory is rewritten after them, pointing at
    // them. False, with `tiff` unchanged, when either cannot be parsed or there is nothing to add.
    static bool Attach(std::string& tiff, const std::vector<uint8_t>& exif);
    // Takes the entry `tag` out of the first directory, in place (its value stays, unreferenced).
    // False, with `tiff` unchanged, when the directory has no such entry or cannot be parsed.
    static bool DropTag(std::string& tiff, uint16_t tag);
};

}  // namespace quill
