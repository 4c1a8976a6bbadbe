#pragma once
// Where the first image of a TIFF file keeps its pixels, read far enough to refuse a file whose
// strips or tiles start outside it: the TIFF readers would fill them with black and report
// success, a blank picture where the file holds none.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quill {

class TiffStrips {
public:
    // Why the file must be refused; empty when it may be read (or is no classic TIFF file).
    static std::string Refusal(const uint8_t* data, size_t size);
};

}  // namespace quill
