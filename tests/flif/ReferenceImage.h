#pragma once
// Reads a PNG rendering with ImageMagick into a PixelBuffer of the wanted layout.
#include <string>

#include "PixelBuffer.h"

bool ReadReferenceImage(const std::string& path, uint32_t channels, uint32_t depth, quill::PixelBuffer& out);
// Bytes of a whole file; empty, and the running test failed naming the file, when it cannot be read.
std::string ReadFileBytes(const std::string& path);
