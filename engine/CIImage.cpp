/*
 * Builds an item from its path, taking the file name after the last slash.
 */
#include "CIImage.h"

namespace engine {

CIImage::CIImage(const QString& sourcePath)
    : path(sourcePath)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    fileName = path.mid(slash + 1);
}

CIImage::~CIImage()
{
    progress->exchange(-1);
}

}  // namespace engine
