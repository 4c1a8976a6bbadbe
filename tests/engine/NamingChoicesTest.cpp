// Name patterns, dates taken, what happens to outputs that exist, and which folders a walk
// leaves out: the naming choices beyond the source's own title.
#include "CConvertTask.h"
#include "DateTaken.h"
#include "NamePattern.h"
#include "OutputPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // A failed ASSERT here returns from the helper only.
    file.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so it never compares equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A little-endian TIFF structure: IFD0 with DateTime (0x0132) and a pointer to an Exif IFD with
// DateTimeOriginal (0x9003); either date may be left out.
QByteArray ExifTiff(const char* modified, const char* original)
{
    // "II" marks a little-endian TIFF, and '*' is the TIFF magic number 42.
    QByteArray out("II*\0", 4);
    // Values are appended low byte first, to match the "II" byte order.
    const auto u16 = [&](uint16_t v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    // Layout: header 8, IFD0 at 8 (2 entries: 2 + 24 + 4 = 30), Exif IFD at 38 (1 entry: 18),
    // DateTime text at 56, DateTimeOriginal text at 76.
    u32(8);
    u16(2);
    // Tag type 2 is ASCII with a count of 20, matching the 20-byte padded text. When the date is
    // left out, the offset points far past the 96-byte block, so a reader has to reject it.
    u16(0x0132), u16(2), u32(20), u32(modified ? 56 : 0xfffffff0);
    // Tag 0x8769 is a single LONG holding the offset of the Exif IFD, which starts at byte 38.
    u16(0x8769), u16(4), u32(1), u32(38);
    // A next-IFD offset of 0 ends the chain after IFD0. The same holds after the Exif IFD.
    u32(0);
    u16(1);
    u16(0x9003), u16(2), u32(20), u32(original ? 76 : 0xfffffff0);
    u32(0);
    // Each text is padded with NULs to 20 bytes. A left-out date still takes its 20 zero bytes, so
    // the offset 76 stays right.
    out.append(QByteArray(modified ? modified : "").leftJustified(20, '\0'));
    out.append(QByteArray(original ? original : "").leftJustified(20, '\0'));
    return out;
}

}  // namespace

// "{n:03}" pads the number to width 3, so 7 gives 007. "{date}" alone gives yyyy-MM-dd, "{format}"
// is copied as given, and "{{" and "}}" give literal braces.
TEST(NamingChoices, PatternsExpandTheirFields)
{
    NameFields fields;
    fields.name = QStringLiteral("IMG_0001");
    fields.number = 7;
    fields.date = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 6));
    fields.width = 1920;
    fields.height = 1080;
    fields.format = QStringLiteral("webp");
    struct Case {
        const char* pattern;
        const char* title;  // null: refused, the error mentioning `mentions`
        const char* mentions;
    };
    // Refused patterns are checked only for an error that names the offending part: an unknown
    // field, a bad format, or an unmatched brace. The title returned with a refusal is not
    // checked.
    const Case cases[] = {
        {"{name}", "IMG_0001", nullptr},
        {"trip-{n:03}", "trip-007", nullptr},
        {"{n}", "7", nullptr},
        {"{date}_{n:04}", "2024-03-09_0007", nullptr},
        {"{date:yyyyMMdd-HHmmss}", "20240309-140506", nullptr},
        {"{name}_{w}x{h}.{format}", "IMG_0001_1920x1080.webp", nullptr},
        {"{{literal}} {name}", "{literal} IMG_0001", nullptr},
        {"{size}", nullptr, "size"},
        {"{n:x}", nullptr, "x"},
        {"{n:12}", nullptr, "12"},
        {"{name", nullptr, "{"},
        {"name}", nullptr, "}"},
    };
    for (const Case& c : cases) {
        QString error;
        const QString title = ExpandNamePattern(QString::fromUtf8(c.pattern), fields, error);
        if (c.title) {
            EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.pattern;
            EXPECT_TRUE(error.isEmpty()) << c.pattern << ": " << error.toStdString();
        } else {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.mentions))) << c.pattern << ": " << error.toStdString();
        }
    }
}

TEST(NamingChoices, UnsafeNamesAreRefused)
{
    const QString longTitle(252, u'a');
    struct Case {
        QString title;
        bool safe;
    };
    const Case cases[] = {
        {QStringLiteral("photo 01"), true},
        {QStringLiteral("照片"), true},
        {longTitle, true},  // 252 + ".png" = 256 bytes: one too many
        {QStringLiteral("a/b"), false},
        {QStringLiteral("..\\x"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\x7f"), false},
        {QString(), false},
        {QString(84, QChar(0x7167)), true},  // 84 x 3 bytes + ".png" = 256
    };
    for (const Case& c : cases) {
        const QString why = UnsafeNameReason(c.title, QStringLiteral("png"));
        // The length limit counts UTF-8 bytes of the title plus ".png" against 255, and the
        // expected result combines it with each case's own verdict. The 84 CJK characters are
        // under 255 characters but take 256 bytes.
        const bool fits = (c.title + QStringLiteral(".png")).toUtf8().size() <= 255;
        EXPECT_EQ(why.isEmpty(), c.safe && fits) << c.title.toStdString() << ": " << why.toStdString();
    }
    // 251 bytes plus ".png" is exactly 255, the longest name accepted.
    EXPECT_TRUE(UnsafeNameReason(QString(251, u'a'), QStringLiteral("png")).isEmpty());
}

TEST(NamingChoices, DateTakenPrefersTheExifOriginal)
{
    const QDateTime original(QDate(2021, 7, 4), QTime(9, 30, 0));
    const QDateTime modified(QDate(2022, 1, 2), QTime(3, 4, 5));
    // When both dates are present, DateTimeOriginal wins. With only DateTime present, that date is
    // used.
    EXPECT_EQ(ExifDateIn(ExifTiff("2022:01:02 03:04:05", "2021:07:04 09:30:00")), original);
    EXPECT_EQ(ExifDateIn(ExifTiff("2022:01:02 03:04:05", nullptr)), modified);
    // An all-zero date counts as no date at all, and does not fall back to anything else.
    EXPECT_EQ(ExifDateIn(ExifTiff(nullptr, "0000:00:00 00:00:00")), QDateTime()) << "a camera without a clock";
    // Inside a JPEG's APP1 segment.
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe1\x00\x70", 6) + QByteArray("Exif\0\0", 6) +
        ExifTiff(nullptr, "2021:07:04 09:30:00");
    EXPECT_EQ(ExifDateIn(jpeg), original);
    // Offsets pointing outside the bytes, or a block cut short, give no date and read nothing more.
    EXPECT_EQ(ExifDateIn(ExifTiff("2022:01:02 03:04:05", "2021:07:04 09:30:00").left(60)), QDateTime());
    QByteArray wild = ExifTiff(nullptr, nullptr);
    // Byte 4 is the low byte of IFD0's offset, so the offset becomes 255, well past the 96-byte
    // block.
    wild[4] = char(0xff);
    EXPECT_EQ(ExifDateIn(wild), QDateTime());

    // Without EXIF, the file's own time.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    Write(plain, "not really a png");
    // With no EXIF to read, DateTaken gives the file's last-modified time.
    EXPECT_EQ(DateTaken(plain), QFileInfo(plain).lastModified());
}

TEST(NamingChoices, ExistingOutputsAreRenamedSkippedOrReplaced)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("x.jpg"));
    const QString taken = dir.filePath(QStringLiteral("x.png"));
    Write(source, "source");
    Write(taken, "old output");
    // Claims last for the whole batch. Clearing them first keeps claims from other tests out of
    // this one.
    ForgetOutputClaims();

    // Rename picks the first free "(n)" name and reserves it, leaving the existing output
    // untouched.
    const OutputClaim renamed = ClaimOutputPath(taken, ExistingOutput::Rename, source);
    EXPECT_EQ(renamed.path, dir.filePath(QStringLiteral("x(1).png")));
    EXPECT_TRUE(renamed.reserved);
    EXPECT_TRUE(ClaimOutputPath(taken, ExistingOutput::Skip, source).path.isEmpty());

    // Replace gives back the existing path itself, without reserving it or touching its content.
    const OutputClaim replaced = ClaimOutputPath(taken, ExistingOutput::Replace, source);
    EXPECT_EQ(replaced.path, taken);
    EXPECT_FALSE(replaced.reserved) << "the old file is not ours to remove if the conversion fails";
    EXPECT_EQ(Read(taken), QByteArray("old output")) << "kept until the writer replaces it";
    // A second output of the same batch asking for the same name never replaces the first.
    EXPECT_EQ(ClaimOutputPath(taken, ExistingOutput::Replace, source).path, dir.filePath(QStringLiteral("x(2).png")));
    EXPECT_TRUE(ClaimOutputPath(taken, ExistingOutput::Skip, source).path.isEmpty());

    // The source itself, a folder or a link are never replaced.
    ForgetOutputClaims();
    // The source itself is never offered for replacement, so Replace falls back to renaming it,
    // just as for the folder and link below.
    EXPECT_EQ(ClaimOutputPath(source, ExistingOutput::Replace, source).path, dir.filePath(QStringLiteral("x(1).jpg")));
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
    EXPECT_EQ(ClaimOutputPath(dir.filePath(QStringLiteral("folder.png")), ExistingOutput::Replace, source).path,
              dir.filePath(QStringLiteral("folder(1).png")));
    ASSERT_TRUE(QFile::link(source, dir.filePath(QStringLiteral("link.png"))));
    EXPECT_EQ(ClaimOutputPath(dir.filePath(QStringLiteral("link.png")), ExistingOutput::Replace, source).path,
              dir.filePath(QStringLiteral("link(1).png")));

    // A free name is reserved whatever the choice; after a new batch begins, last batch's
    // outputs are files like any other.
    const QString fresh = dir.filePath(QStringLiteral("fresh.png"));
    const OutputClaim first = ClaimOutputPath(fresh, ExistingOutput::Skip, source);
    EXPECT_EQ(first.path, fresh);
    EXPECT_TRUE(first.reserved);
    // Reserving a name creates a real file there.
    EXPECT_TRUE(QFileInfo(fresh).isFile());
    ForgetOutputClaims();
    // Once the claims are cleared, fresh.png is an ordinary existing file, and Replace returns it
    // as is.
    EXPECT_EQ(ClaimOutputPath(fresh, ExistingOutput::Replace, source).path, fresh);
}

TEST(NamingChoices, PlannedPathsFollowThePatternAndRefuseUnsafeNames)
{
    QTemporaryDir dir;
    CImgParam param;
    param.format = QStringLiteral("PNG");
    param.outType = OutputMode::Folder;
    param.dir = dir.filePath(QStringLiteral("out"));
    param.createSubFolder = false;
    param.namePattern = QStringLiteral("{name}-{n:03}-{w}x{h}");
    QString error;
    // The pattern is expanded with number 12 and size 640x480, and the extension comes from the
    // PNG format. With the sub-folder off, the output goes straight into param.dir.
    EXPECT_EQ(CConvertTask::PlannedPath(QStringLiteral("/in/cat.jpg"), param, {}, {}, 12, {640, 480}, error),
              param.dir + QStringLiteral("/cat-012-640x480.png"));
    param.namePattern = QStringLiteral("../{name}");
    // A pattern that climbs out with ".." gives an empty path and a non-empty error.
    EXPECT_TRUE(CConvertTask::PlannedPath(QStringLiteral("/in/cat.jpg"), param, {}, {}, 1, {}, error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(NamingChoices, SameNamedFoldersGetDistinctOutputFolders)
{
    // A path given twice shares one name. The second distinct "photos" gets "(1)", the third gets
    // "(2)", and keys stay as given, trailing slash included.
    const QHash<QString, QString> names =
        TopFolderNames({QStringLiteral("/p/photos"), QStringLiteral("/q/photos"), QStringLiteral("/p/photos"),
                        QStringLiteral("/r/photos/"), QStringLiteral("/s/other")});
    EXPECT_EQ(names.value(QStringLiteral("/p/photos")), QStringLiteral("photos"));
    EXPECT_EQ(names.value(QStringLiteral("/q/photos")), QStringLiteral("photos(1)"));
    EXPECT_EQ(names.value(QStringLiteral("/r/photos/")), QStringLiteral("photos(2)"));
    EXPECT_EQ(names.value(QStringLiteral("/s/other")), QStringLiteral("other"));

    QTemporaryDir dir;
    CImgParam param;
    param.format = QStringLiteral("PNG");
    param.outType = OutputMode::Folder;
    param.dir = dir.filePath(QStringLiteral("out"));
    param.createSubFolder = false;
    param.keepTree = true;
    // With keepTree on, the top folder's assigned name replaces its real name in the output path,
    // and the sub-folders below it follow.
    EXPECT_EQ(PlannedOutputPath(QStringLiteral("/q/photos/a/y.jpg"), param, QStringLiteral("/q/photos"),
                                QStringLiteral("photos(1)")),
              param.dir + QStringLiteral("/photos(1)/a/y.png"));
}

TEST(NamingChoices, AWalkLeavesOutItsOwnOutputFolder)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QDir().mkpath(src + QStringLiteral("/Norvale"));
    QDir().mkpath(src + QStringLiteral("/out/Norvale"));
    QDir().mkpath(src + QStringLiteral("/holiday"));
    CImgParam param;
    // Outputs beside the source with the sub-folder on make any folder named Norvale under the
    // walk count as output.
    param.outType = OutputMode::BesideSource;
    param.createSubFolder = true;
    EXPECT_TRUE(IsOwnOutputFolder(src + QStringLiteral("/Norvale"), param));
    EXPECT_FALSE(IsOwnOutputFolder(src + QStringLiteral("/holiday"), param));
    param.createSubFolder = false;
    EXPECT_FALSE(IsOwnOutputFolder(src + QStringLiteral("/Norvale"), param)) << "only where outputs go";

    // In folder mode only the chosen folder's own Norvale counts. With the sub-folder off, the
    // chosen folder itself counts, even written with a trailing slash.
    param.outType = OutputMode::Folder;
    param.dir = src + QStringLiteral("/out");
    param.createSubFolder = true;
    EXPECT_TRUE(IsOwnOutputFolder(src + QStringLiteral("/out/Norvale"), param));
    EXPECT_FALSE(IsOwnOutputFolder(src + QStringLiteral("/Norvale"), param));
    param.createSubFolder = false;
    EXPECT_TRUE(IsOwnOutputFolder(src + QStringLiteral("/out/"), param));
}
