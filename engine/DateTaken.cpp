/*
 * Finds a photo's capture date by locating a TIFF structure at the start of the bytes or right
 * after an "Exif\0\0" or "eXIf" mark, then reading its IFDs through TiffView, which checks every
 * read against the buffer. DateInTiff prefers the Exif sub-IFD's original date over IFD0's date,
 * and DateTaken falls back to the file's modification time.
 */
#include "DateTaken.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace engine {

namespace {

// A TIFF structure (the body of an EXIF block) starting at `base`, read with bounds checks.
class TiffView {
public:
    TiffView(const QByteArray& bytes, qsizetype base)
        : bytes_(bytes)
        , base_(base)
    {
        // Byte order comes from the header's first byte: 'I' means little-endian, and anything
        // else means big-endian.
        little_ = At(0, 1) == 'I';
    }

    bool Valid() const
    {
        const QByteArray head = bytes_.mid(base_, 4);
        return head == QByteArrayLiteral("II*\0") || head == QByteArrayLiteral("MM\0*");
    }
    std::optional<uint32_t> U32(qsizetype offset) const { return Number(offset, 4); }
    std::optional<uint32_t> U16(qsizetype offset) const { return Number(offset, 2); }

    // The ASCII value of `tag` in the IFD at `ifd`, or the 32-bit value when `pointer`.
    std::optional<QByteArray> Ascii(uint32_t ifd, uint16_t tag) const
    {
        const auto entry = Find(ifd, tag);
        if (!entry)
            return {};
        const auto count = U32(*entry + 4);
        const auto offset = U32(*entry + 8);
        // A count of 19 to 64 never fits inside the entry, so the 4 bytes at +8 are always an
        // offset from base_. Only the 19 characters "YYYY:MM:DD HH:MM:SS" are returned.
        if (!count || !offset || *count < 19 || *count > 64)
            return {};
        const qsizetype start = base_ + qsizetype(*offset);
        if (start < base_ || start + qsizetype(*count) > bytes_.size())
            return {};
        return bytes_.mid(start, 19);
    }
    std::optional<uint32_t> Pointer(uint32_t ifd, uint16_t tag) const
    {
        const auto entry = Find(ifd, tag);
        return entry ? U32(*entry + 8) : std::nullopt;
    }

private:
    std::optional<qsizetype> Find(uint32_t ifd, uint16_t tag) const
    {
        const auto count = U16(ifd);
        if (!count || *count > 1000)
            return {};
        for (uint32_t i = 0; i < *count; ++i) {
            // Entries follow the 2-byte count at 12 bytes each, with the tag id first. An
            // unreadable entry ends the search, and a count above 1000 is refused as corrupt.
            const qsizetype entry = qsizetype(ifd) + 2 + 12 * qsizetype(i);
            const auto id = U16(entry);
            if (!id)
                return {};
            if (*id == tag)
                return entry;
        }
        return {};
    }
    int At(qsizetype offset, int) const
    {
        const qsizetype at = base_ + offset;
        return at >= 0 && at < bytes_.size() ? uint8_t(bytes_[at]) : -1;
    }
    std::optional<uint32_t> Number(qsizetype offset, int size) const
    {
        if (offset < 0 || base_ + offset + size > bytes_.size())
            return {};
        uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            // Builds the value most significant byte first, which for little-endian data is the
            // last byte: "2A 00" gives 0x002A = 42.
            const uint32_t byte = uint8_t(bytes_[base_ + offset + (little_ ? size - 1 - i : i)]);
            value = value << 8 | byte;
        }
        return value;
    }

    const QByteArray& bytes_;
    qsizetype base_;
    bool little_ = true;
};

QDateTime ParseExifDate(const QByteArray& text)
{
    // "YYYY:MM:DD HH:MM:SS"; cameras without a clock write zeros or blanks.
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return date.isValid() ? date : QDateTime();
}

QDateTime DateInTiff(const QByteArray& bytes, qsizetype base)
{
    const TiffView tiff(bytes, base);
    if (!tiff.Valid())
        return {};
    const auto ifd0 = tiff.U32(4);
    if (!ifd0)
        return {};
    if (const auto exif = tiff.Pointer(*ifd0, 0x8769)) {
        if (const auto original = tiff.Ascii(*exif, 0x9003)) {
            const QDateTime date = ParseExifDate(*original);
            if (date.isValid())
                return date;
        }
    }
    // Reached when there is no Exif sub-IFD, or when its original date is missing or does not
    // parse.
    if (const auto modified = tiff.Ascii(*ifd0, 0x0132))
        return ParseExifDate(*modified);
    return {};
}

}  // namespace

QDateTime ExifDateIn(const QByteArray& bytes)
{
    if (const QDateTime date = DateInTiff(bytes, 0); date.isValid())
        return date;
    // A JPEG's APP1 or a HEIF item: "Exif\0\0" and the TIFF structure; PNG: the eXIf chunk.
    for (const QByteArray& mark : {QByteArrayLiteral("Exif\0\0"), QByteArrayLiteral("eXIf")}) {
        // Each occurrence is tried until one yields a date, with all "Exif\0\0" marks tried before
        // any "eXIf". The TIFF header starts right after the mark.
        for (qsizetype at = bytes.indexOf(mark); at >= 0; at = bytes.indexOf(mark, at + 1)) {
            if (const QDateTime date = DateInTiff(bytes, at + mark.size()); date.isValid())
                return date;
        }
    }
    return {};
}

QDateTime DateTaken(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Only the first 256 KiB is searched, and a file that cannot be opened or holds no date
        // gets its modification time.
        const QDateTime date = ExifDateIn(file.read(256 * 1024));
        if (date.isValid())
            return date;
    }
    return QFileInfo(path).lastModified();
}

}  // namespace engine
