#pragma once
// When a photo was taken: its EXIF date (DateTimeOriginal, else DateTime) where the file has one
// we can find cheaply, else the file's modification time.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace engine {

// The EXIF date in the first bytes of a file (JPEG, TIFF and TIFF-based camera files, PNG's
// eXIf chunk, or an "Exif" block anywhere in them); invalid when there is none. Reads no more than
// `bytes` holds, whatever the offsets inside claim.
QDateTime ExifDateIn(const QByteArray& bytes);

// ExifDateIn of the file's first 256 KiB, else its modification time; invalid when it cannot be read.
QDateTime DateTaken(const QString& path);

}  // namespace engine
