// norvale-cli's choices for outputs: what happens to outputs that exist, name patterns, file
// dates, presets, target sizes, and a folder run twice. Fixtures are made here; no samples needed.
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// What one run of the tool left behind: its exit code and everything it wrote to standard output
// and to standard error.
struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

// Each test gets its own temporary folder, and Run points the tool's data and configuration
// folders into it. Presets saved by one test therefore never reach another, and removing the
// folder at the end of the test removes them too.
class CliChoices : public ::testing::Test {
protected:
    QTemporaryDir tmp;

    QString Path(const QString& relative) const { return tmp.filePath(relative); }

    // Runs norvale-cli with private application data and configuration folders.
    Outcome Run(const QStringList& arguments) const
    {
        QProcess process;
        // Starts from the inherited environment, so variables such as PATH still apply, and
        // replaces only three of them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NORVALE_COMMON_APPDATA"), Path(QStringLiteral("appdata")));
        // This decides where presets are saved: the preset test finds them under
        // config/norvale/presets inside the temporary folder.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
        // A fixed UTF-8 locale means the byte strings the tests look for in the output do not
        // depend on the machine the test runs on.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
        // NORVALE_CLI is a preprocessor string naming the program under test.
        process.start(QStringLiteral(NORVALE_CLI), arguments);
        // Waits up to 300000 ms, five minutes, because some tests convert a hundred files or run
        // real encoders. Both streams are read afterwards either way.
        process.waitForFinished(300000);
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }

    // Every file below `folder`, relative to it, sorted.
    static QStringList FilesBelow(const QString& folder)
    {
        QStringList files;
        // Only files are listed, so an output folder that was never filled or was left empty does
        // not show up.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next().mid(folder.size() + 1));
        // Sorting makes the comparison independent of the order the file system returns entries
        // in. Note that "(" sorts before ".", so "y(1).png" precedes "y.png".
        files.sort();
        return files;
    }
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, which compares unequal to any real
    // output.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A JPEG of noisy pixels (so that its size depends on its quality), with an EXIF block holding
// DateTimeOriginal when `taken` is given.
void WriteJpeg(const QString& path, int width, int height, const char* taken = nullptr, quint32 seed = 1)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, random.bounded(256), y * 255 / height));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // A failed ASSERT here leaves only this function, which is why callers wrap WriteJpeg in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "JPEG", 92));
    if (taken) {
        // Little-endian TIFF: IFD0 with the Exif IFD pointer, the Exif IFD with DateTimeOriginal.
        QByteArray tiff("II*\0\x08\0\0\0", 8);
        // Appends a 16-bit value low byte first, as the "II" byte-order mark at the start
        // promises.
        const auto u16 = [&](int v) { tiff.append(char(v & 0xff)).append(char(v >> 8)); };
        // A 32-bit value as two 16-bit halves, low half first.
        const auto u32 = [&](int v) { u16(v & 0xffff), u16(v >> 16); };
        // Each IFD is a 2-byte entry count, one 12-byte entry (tag, type, count, value or offset)
        // and a 4-byte next-IFD offset of 0, 18 bytes in all. IFD0 at 8 ends at 26, where the Exif
        // IFD begins, and that one ends at 44, where the date string goes. Type 4 is a 32-bit
        // value, here the Exif IFD's offset.
        u16(1), u16(0x8769), u16(4), u32(1), u32(26), u32(0);    // IFD0 at 8
        // Type 2 is ASCII. A count of 20 covers a 19-character date such as "2023:05:01 08:00:00"
        // plus its terminating NUL, stored at offset 44.
        u16(1), u16(0x9003), u16(2), u32(20), u32(44), u32(0);   // Exif IFD at 26
        // Pads the date with NULs up to the 20 bytes the entry declares.
        tiff.append(QByteArray(taken).leftJustified(20, '\0'));  // at 44
        // The APP1 payload is the Exif identifier with two NULs, followed by the TIFF data, whose
        // offsets count from the "II" header rather than from the segment.
        const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
        // The JPEG segment length is big-endian and counts its own two bytes but not the FF E1
        // marker.
        const int length = int(payload.size()) + 2;
        // Inserted at offset 2, straight after the FF D8 start-of-image marker, so the Exif
        // segment comes before all of the encoder's segments.
        jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload);
    }
    // Creates missing parent folders, such as "src/a", before writing.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
}

// The file's inode number, or 0 when stat fails. The replace case compares it before and after to
// tell a new file renamed into place from the old one rewritten.
ino_t Inode(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// Run twice on a folder: the second run never lists the first run's outputs, and the existing
// outputs are renamed (the default), kept, or replaced whole.
TEST_F(CliChoices, AFolderRunTwiceAndWhatHappensToExistingOutputs)
{
    const QString src = Path(QStringLiteral("src"));
    ASSERT_NO_FATAL_FAILURE(WriteJpeg(src + QStringLiteral("/a/x.jpg"), 40, 30));
    ASSERT_NO_FATAL_FAILURE(WriteJpeg(src + QStringLiteral("/y.jpg"), 30, 40));
    // Convert to PNG with the default settings, which put each output in a Norvale folder beside
    // its source.
    const QStringList png{QStringLiteral("-f"), QStringLiteral("png"), src};

    // The first run makes Norvale/y.png and a/Norvale/x.png.
    ASSERT_EQ(Run(png).exitCode, 0);
    const Outcome again = Run(png);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // "2 converted" shows that the second run read only the two JPEGs and not the first run's PNGs
    // in the Norvale folders.
    EXPECT_TRUE(again.err.contains("2 converted")) << again.err.toStdString();
    // The default renames new outputs rather than overwriting, so the second run adds "(1)"
    // versions. The list is in the sorted order FilesBelow returns.
    const QStringList twice{
        QStringLiteral("Norvale/y(1).png"), QStringLiteral("Norvale/y.png"), QStringLiteral("a/Norvale/x(1).png"),
        QStringLiteral("a/Norvale/x.png"),  QStringLiteral("a/x.jpg"),       QStringLiteral("y.jpg")};
    EXPECT_EQ(FilesBelow(src), twice);

    // Skip: nothing is written, both are reported as kept, and the run succeeds.
    const QString first = src + QStringLiteral("/Norvale/y.png");
    // The first output's bytes and time, recorded to show that skipping touches neither.
    const QByteArray before = ReadAll(first);
    const QDateTime stamp = QFileInfo(first).lastModified();
    const QStringList skip =
        QStringList{QStringLiteral("--existing"), QStringLiteral("skip"), QStringLiteral("--json")} + png;
    const Outcome skipped = Run(skip);
    EXPECT_EQ(skipped.exitCode, 0) << skipped.err.toStdString();
    // The human summary goes to standard error and the JSON to standard output, so --json does not
    // move the message.
    EXPECT_TRUE(skipped.err.contains("0 converted, 0 failed, 2 existing outputs kept")) << skipped.err.toStdString();
    EXPECT_TRUE(skipped.err.contains("skipped: " + src.toUtf8() + "/y.jpg")) << skipped.err.toStdString();
    EXPECT_EQ(FilesBelow(src), twice);
    EXPECT_EQ(ReadAll(first), before);
    EXPECT_EQ(QFileInfo(first).lastModified(), stamp);
    // With --json the summary is the last line on standard output, after any per-file lines.
    const QJsonObject summary = QJsonDocument::fromJson(skipped.out.trimmed().split('\n').constLast()).object();
    EXPECT_EQ(summary.value(QStringLiteral("kept")).toInt(), 2);
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(), 0);

    // Replace: the same names, new files renamed into place (a new inode), nothing else written.
    QFile::resize(first, 10);  // a damaged old output
    // Taken after the damage, so a different inode afterwards shows a new file took the name
    // instead of the 10-byte one being rewritten.
    const ino_t oldInode = Inode(first);
    const Outcome replaced = Run(QStringList{QStringLiteral("--existing"), QStringLiteral("replace")} + png);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_EQ(FilesBelow(src), twice);
    EXPECT_NE(Inode(first), oldInode);
    // The full 30 by 40 image shows that the 10-byte file was replaced completely.
    EXPECT_EQ(QImage(first).size(), QSize(30, 40));
    // Equal to the first run's bytes, which holds only because conversion with the same settings
    // is deterministic.
    EXPECT_EQ(ReadAll(first), before) << "the same settings give the same bytes";
}

// Two given folders of one name keep apart; --keep-tree without an output folder is refused.
TEST_F(CliChoices, SameNamedFoldersKeepApartAndKeepTreeNeedsAnOutputFolder)
{
    // Two folders with the same name but different image sizes, 8x6 and 6x8, so an output's size
    // shows which source it came from.
    ASSERT_NO_FATAL_FAILURE(WriteJpeg(Path(QStringLiteral("p/photos/y.jpg")), 8, 6));
    ASSERT_NO_FATAL_FAILURE(WriteJpeg(Path(QStringLiteral("q/photos/y.jpg")), 6, 8));
    const QString out = Path(QStringLiteral("out"));
    // --no-subfolder puts the recreated tree straight under out with no Norvale folder. p is given
    // first, so it keeps the plain name "photos".
    const Outcome run = Run({QStringLiteral("-f"), QStringLiteral("png"), QStringLiteral("--keep-tree"),
                             QStringLiteral("--no-subfolder"), QStringLiteral("-o"), out, QStringLiteral("--json"),
                             Path(QStringLiteral("p/photos")), Path(QStringLiteral("q/photos"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(FilesBelow(out), (QStringList{QStringLiteral("photos(1)/y.png"), QStringLiteral("photos/y.png")}));
    // The 6x8 picture comes from q, which was the second folder given and so was renamed.
    EXPECT_EQ(QImage(out + QStringLiteral("/photos(1)/y.png")).size(), QSize(6, 8));
    EXPECT_TRUE(run.err.contains("photos(1)")) << "the renamed folder is named: " << run.err.toStdString();
    EXPECT_TRUE(run.out.contains((out + QStringLiteral("/photos(1)/y.png")).toUtf8())) << run.out.toStdString();

    // Without -o, --keep-tree is refused with exit code 2, which is the code for usage errors
    // here.
    const Outcome refused = Run({QStringLiteral("--keep-tree"), Path(QStringLiteral("p"))});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("--keep-tree needs an output folder")) << refused.err.toStdString();
    // The refusal comes before the default Norvale folder beside the source would be created.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("p/Norvale"))));
}

// Names from a pattern with the date taken and a counter; dates kept; unsafe names stop the run
// before anything is written.
TEST_F(CliChoices, NamePatternsDatesAndUnsafeNames)
{
    const QString src = Path(QStringLiteral("src"));
    // The third entry is null, so 2.jpg gets no Exif block at all. The widths are 10, 11 and 12,
    // from 10 + i.
    const char* dates[] = {"2023:05:01 08:00:00", "2023:05:02 09:15:00", nullptr};
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(WriteJpeg(src + QStringLiteral("/%1.jpg").arg(i), 10 + i, 10, dates[i]));
    // Every source's file time is set far from the Exif dates, so a name or a time taken from the
    // file time is easy to recognise.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    for (int i = 0; i < 3; ++i) {
        QFile file(src + QStringLiteral("/%1.jpg").arg(i));
        // setFileTime works on an open file, so each source is opened first.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString out = Path(QStringLiteral("out"));
    const QStringList files{src + QStringLiteral("/0.jpg"), src + QStringLiteral("/1.jpg"),
                            src + QStringLiteral("/2.jpg")};
    // The counter follows the order the files are given: 0.jpg gets 001, 1.jpg 002 and 2.jpg 003.
    const Outcome run =
        Run(QStringList{QStringLiteral("-f"), QStringLiteral("png"), QStringLiteral("-o"), out,
                        QStringLiteral("--no-subfolder"), QStringLiteral("--keep-dates"),
                        QStringLiteral("--name-pattern"), QStringLiteral("{date:yyyyMMdd}_{n:03}_{w}x{h}")} +
            files);
    // In sorted order the third file's 2001 name comes first, even though its counter is 003.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The third has no EXIF date: its file time stands in.
    EXPECT_EQ(FilesBelow(out),
              (QStringList{QStringLiteral("20010203_003_12x10.png"), QStringLiteral("20230501_001_10x10.png"),
                           QStringLiteral("20230502_002_11x10.png")}));
    // --keep-dates copies the source's file time and not its Exif date, so even the outputs named
    // 2023 carry the 2001 time.
    for (const QString& file : FilesBelow(out))
        EXPECT_EQ(QFileInfo(out + u'/' + file).lastModified(), old) << file.toStdString();

    // Each pattern goes wrong in its own way: a parent reference, a folder separator in the
    // pattern, one produced by the date format, a control character, and an unknown placeholder.
    for (const char* pattern : {"../{name}", "{name}/x", "{date:yyyy/MM}", "{name}\t", "{nope}"}) {
        // Cleared first, so a file left over from an earlier pattern cannot hide a refusal that
        // still wrote something.
        QDir(out).removeRecursively();
        const Outcome unsafe =
            Run(QStringList{QStringLiteral("-o"), out, QStringLiteral("--name-pattern"), QString::fromUtf8(pattern)} +
                files);
        EXPECT_NE(unsafe.exitCode, 0) << pattern;
        // The refusal names 0.jpg, the first file given, for which every one of these patterns is
        // already unsafe.
        EXPECT_TRUE(unsafe.err.contains("0.jpg")) << pattern << ": " << unsafe.err.toStdString();
        EXPECT_TRUE(FilesBelow(out).isEmpty()) << pattern;
    }
}

// A hundred photos whose dates taken were written by exiftool (by our own EXIF writer where it is
// missing) get {date} and {n:03} names; a pattern that is unsafe for the last of them alone, or
// for all, stops the run before any file is written.
TEST_F(CliChoices, AHundredDatedPhotosGetTheirNamesAndUnsafeNamesWriteNothing)
{
    constexpr int kFiles = 100;
    // If exiftool is installed it writes the dates; otherwise WriteJpeg's own Exif block carries
    // them, so the test runs either way.
    const bool exiftool = !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
    const QDateTime first(QDate(2022, 1, 1), QTime(0, 0, 0));
    // Each photo is 97 hours and 61 seconds after the one before. Photo 1 is taken at 2022-01-05
    // 01:01:01, so each photo falls on a later day than the one before it.
    const auto taken = [&](int i) { return first.addSecs(qint64(i) * 97 * 3600 + i * 61); };
    QStringList files;
    QByteArray arguments;
    for (int i = 0; i < kFiles; ++i) {
        // Photo 0 is img100.jpg and photo 99 is img1.jpg, so sorting by name would reverse the
        // date order.
        const QString file = Path(QStringLiteral("src/img%1.jpg").arg(kFiles - i));  // names not in date order
        const QByteArray date = taken(i).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
        // Seeding with i gives each photo different noise.
        ASSERT_NO_FATAL_FAILURE(WriteJpeg(file, 16, 12, exiftool ? nullptr : date.constData(), quint32(i)));
        // One exiftool argument group per file, each ended by -execute, so a single process
        // handles all hundred files. The list is built even without exiftool, in which case it
        // goes unused.
        arguments += "-DateTimeOriginal=" + date + "\n-overwrite_original\n" + QFile::encodeName(file) + "\n-execute\n";
        files.append(file);
    }
    if (exiftool) {
        QFile list(Path(QStringLiteral("exiftool.args")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(arguments);
        list.close();
        QProcess tool;
        // -@ reads the arguments from the file, one per line, and -q quietens the output.
        tool.start(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-@"), list.fileName()});
        ASSERT_TRUE(tool.waitForFinished(300000) && tool.exitCode() == 0) << tool.readAllStandardError().toStdString();
    }
    const QString out = Path(QStringLiteral("out"));
    const QStringList common{QStringLiteral("-f"),
                             QStringLiteral("png"),
                             QStringLiteral("-o"),
                             out,
                             QStringLiteral("--no-subfolder"),
                             QStringLiteral("--name-pattern")};
    // The files are given in date order, so the counter also follows the dates.
    const Outcome run = Run(common + QStringList{QStringLiteral("{date}_{n:03}")} + files);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList expected;
    for (int i = 0; i < kFiles; ++i)
        expected.append(taken(i).toString(QStringLiteral("yyyy-MM-dd")) +
                        QStringLiteral("_%1.png").arg(i + 1, 3, 10, QChar(u'0')));
    expected.sort();
    EXPECT_EQ(FilesBelow(out), expected);

    // The last file's name makes the only unsafe output name: 2 + 250 + 4 bytes.
    const QString longName = Path(QStringLiteral("src/") + QString(250, u'x') + QStringLiteral(".jpg"));
    // A copy of the last photo with a 250-character stem. Only "xx{name}" makes its output name
    // too long.
    ASSERT_TRUE(QFile::copy(files.back(), longName));
    struct Case {
        const char* pattern;
        QStringList sources;
        const char* named;  // the file the refusal names
    };
    // Only the first case includes the long copy, placed after the hundred valid files, and the
    // refusal must name it. The other patterns are unsafe for every photo, so their refusals name
    // img100.jpg, the first file given.
    const Case cases[] = {
        {"xx{name}", files + QStringList{longName}, "xxxxxxxx.jpg"},
        {"{date:yyyy/MM}_{n}", files, "img100.jpg"},
        {"..", files, "img100.jpg"},
        {"{name}\\{n}", files, "img100.jpg"},
        {"{date:yyyy\tMM}", files, "img100.jpg"},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so any file written before the refusal would be seen.
        QDir(out).removeRecursively();
        const Outcome unsafe = Run(common + QStringList{QString::fromUtf8(c.pattern)} + c.sources);
        EXPECT_NE(unsafe.exitCode, 0) << c.pattern;
        EXPECT_TRUE(unsafe.err.contains(c.named)) << c.pattern << ": " << unsafe.err.toStdString();
        EXPECT_TRUE(FilesBelow(out).isEmpty()) << c.pattern << ": written before the refusal";
    }
}

// A preset saved from one command line and applied with --preset gives the same bytes; options
// given override it; a damaged preset stops the run with its name and line.
TEST_F(CliChoices, PresetsGiveTheSameOutputsAndDamagedOnesAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(WriteJpeg(Path(QStringLiteral("in/a.jpg")), 64, 48));
    const QString direct = Path(QStringLiteral("direct")), viaPreset = Path(QStringLiteral("preset"));
    // WebP at quality 70, fitted into 32x32 with metadata stripped, and named "{name}-small".
    const QStringList settings{
        QStringLiteral("-f"),      QStringLiteral("webp"),           QStringLiteral("-q"),
        QStringLiteral("70"),      QStringLiteral("--fit"),          QStringLiteral("32x32"),
        QStringLiteral("--strip"), QStringLiteral("--name-pattern"), QStringLiteral("{name}-small")};
    // Saving needs no input. The preset name contains a space, and the file name keeps it.
    const Outcome saved = Run(settings + QStringList{QStringLiteral("--save-preset"), QStringLiteral("web small")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    const QString file = Path(QStringLiteral("config/norvale/presets/web small.preset"));
    ASSERT_TRUE(QFileInfo::exists(file));
    // Preset names are listed one per line on standard output.
    EXPECT_EQ(Run({QStringLiteral("--list-presets")}).out, QByteArray("web small\n"));

    // The same settings are given directly once and through the preset once, each run into its own
    // folder. The two outputs must match byte for byte.
    ASSERT_EQ(Run(settings + QStringList{QStringLiteral("-o"), direct, Path(QStringLiteral("in"))}).exitCode, 0);
    ASSERT_EQ(Run({QStringLiteral("--preset"), QStringLiteral("web small"), QStringLiteral("-o"), viaPreset,
                   Path(QStringLiteral("in"))})
                  .exitCode,
              0);
    const QByteArray expected = ReadAll(direct + QStringLiteral("/Norvale/a-small.webp"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(ReadAll(viaPreset + QStringLiteral("/Norvale/a-small.webp")), expected);
    const QString overridden = Path(QStringLiteral("over"));
    // -f png replaces the preset's format while its fit and name pattern stay.
    ASSERT_EQ(Run({QStringLiteral("--preset"), QStringLiteral("web small"), QStringLiteral("-f"), QStringLiteral("png"),
                   QStringLiteral("-o"), overridden, Path(QStringLiteral("in"))})
                  .exitCode,
              0);
    // Fitting 64x48 into 32x32 keeps the 4:3 shape, giving 32x24.
    EXPECT_EQ(QImage(overridden + QStringLiteral("/Norvale/a-small.png")).size(), QSize(32, 24));

    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::Append));
    // The out-of-range setting becomes the preset's last line.
    damaged.write("quality = 500\n");
    damaged.close();
    const QString none = Path(QStringLiteral("none"));
    const Outcome refused = Run({QStringLiteral("--preset"), QStringLiteral("web small"), QStringLiteral("-o"), none,
                                 Path(QStringLiteral("in"))});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(file.toUtf8())) << refused.err.toStdString();
    // The appended line ends in a newline, so its line number equals the file's newline count, and
    // the message must include that number.
    const int lines = int(ReadAll(file).count('\n'));
    EXPECT_TRUE(refused.err.contains(QByteArray::number(lines))) << refused.err.toStdString();
    // Refused before the output folder is created.
    EXPECT_FALSE(QFileInfo::exists(none));
    // An unknown preset name is a usage error too.
    EXPECT_EQ(Run({QStringLiteral("--preset"), QStringLiteral("missing"), Path(QStringLiteral("in"))}).exitCode, 2);
}

// --max-size finds the highest quality that fits, and says how large a file that cannot fit got;
// the summary gives the bytes read and written.
TEST_F(CliChoices, TargetSizeAndBytesBeforeAndAfter)
{
    // Noise from seed 7 makes the encoded size grow with quality, so the search has a range of
    // qualities to choose from.
    ASSERT_NO_FATAL_FAILURE(WriteJpeg(Path(QStringLiteral("in/big.jpg")), 400, 300, nullptr, 7));
    const QString out = Path(QStringLiteral("out"));
    // "60K" means 60000 bytes, since K counts thousands.
    const qint64 limit = 60000;
    const Outcome run = Run({QStringLiteral("-o"), out, QStringLiteral("--no-subfolder"), QStringLiteral("--max-size"),
                             QStringLiteral("60K"), QStringLiteral("--json"), Path(QStringLiteral("in"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // With no -f the output keeps the source's JPEG format and its name.
    const qint64 size = QFileInfo(out + QStringLiteral("/big.jpg")).size();
    EXPECT_LE(size, limit);
    // Above 48000 bytes, showing the search did not settle on a quality far below the best one
    // that fits.
    EXPECT_GT(size, limit * 8 / 10) << "a quality much higher than the one found would still fit";
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    // With --json, the first line describes the converted file and the last line is the summary.
    const QJsonObject file = QJsonDocument::fromJson(lines.front()).object();
    const QJsonObject summary = QJsonDocument::fromJson(lines.back()).object();
    EXPECT_EQ(file.value(QStringLiteral("outputBytes")).toInteger(), size);
    EXPECT_EQ(summary.value(QStringLiteral("inputBytes")).toInteger(),
              QFileInfo(Path(QStringLiteral("in/big.jpg"))).size());
    EXPECT_EQ(summary.value(QStringLiteral("outputBytes")).toInteger(), size);
    EXPECT_TRUE(run.err.contains(" in, ")) << run.err.toStdString();

    QDir(out).removeRecursively();
    const Outcome tooSmall = Run({QStringLiteral("-o"), out, QStringLiteral("--no-subfolder"),
                                  QStringLiteral("--max-size"), QStringLiteral("1K"), Path(QStringLiteral("in"))});
    // Exit code 1, not the usage errors' 2, marks a conversion that failed.
    EXPECT_EQ(tooSmall.exitCode, 1);
    // 1K is 1000 bytes, and the message must mention that number.
    EXPECT_TRUE(tooSmall.err.contains("1000")) << tooSmall.err.toStdString();
    // A result that is too large is not left behind.
    EXPECT_TRUE(FilesBelow(out).isEmpty());
}

namespace {

// The pixels of any output as 8-bit RGB, read by ImageMagick; empty when it cannot read them.
QByteArray RgbOf(const QString& file, int width, int height)
{
    QProcess convert;
    // Writes the decoded pixels as raw 8-bit RGB to standard output ("rgb:-").
    convert.start(QStringLiteral("convert-im6.q16"),
                  {file, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
    convert.waitForFinished(60000);
    const QByteArray rgb = convert.readAllStandardOutput();
    // Anything other than exactly width times height times 3 bytes gives an empty result. That
    // covers a converter that failed or is missing, and an image of the wrong size. The product is
    // computed in qsizetype.
    return rgb.size() == qsizetype(width) * height * 3 ? rgb : QByteArray();
}

}  // namespace

// A watermark, text or image, lands where it was asked to, on every output format and on the
// direct path (JPEG to JPEG) too: the outputs differ from unmarked ones only in that corner. The
// mark's image is read by the locked-down helpers like a source.
TEST_F(CliChoices, WatermarksLandInTheChosenCornerOfEveryFormat)
{
    const int width = 320, height = 240;
    // A smooth gradient, so two lossy encodings of it differ little and a mark stands out.
    QImage flat(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            flat.setPixel(x, y, qRgb(60 + x / 4, 70, 90 + y / 4));
    QDir().mkpath(Path(QStringLiteral("in")));
    ASSERT_TRUE(flat.save(Path(QStringLiteral("in/a.jpg")), "JPEG", 95));
    // A solid red 64 by 32 picture used as the image mark.
    QImage red(64, 32, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(red.save(Path(QStringLiteral("mark.png"))));
    // "jpg" from a JPEG source covers the direct path; the other three formats re-encode.
    for (const char* format : {"jpg", "png", "webp", "avif"}) {
        for (const char* where : {"top-left", "bottom-right"}) {
            const QString plain = Path(QStringLiteral("plain-%1").arg(QLatin1String(format)));
            const QString marked =
                Path(QStringLiteral("marked-%1-%2").arg(QLatin1String(format), QLatin1String(where)));
            const QStringList common{QStringLiteral("-f"), QLatin1String(format), QStringLiteral("--no-subfolder"),
                                     Path(QStringLiteral("in/a.jpg")), QStringLiteral("-o")};
            // An unmarked output with the same settings, used as the reference.
            ASSERT_EQ(Run(common + QStringList{plain}).exitCode, 0);
            // Text in one corner, the image in the other.
            const QStringList mark = QLatin1String(where) == QLatin1String("top-left")
                ? QStringList{QStringLiteral("--watermark-text"), QStringLiteral("Norvale")}
                : QStringList{QStringLiteral("--watermark-image"), Path(QStringLiteral("mark.png"))};
            // Opacity 100 draws the mark at full strength, so it differs clearly from the unmarked
            // output.
            const Outcome run = Run(common + QStringList{marked} + mark +
                                    QStringList{QStringLiteral("--watermark-pos"), QLatin1String(where),
                                                QStringLiteral("--watermark-opacity"), QStringLiteral("100")});
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            const QString name = QStringLiteral("/a.") + QLatin1String(format);
            const QByteArray a = RgbOf(plain + name, width, height), b = RgbOf(marked + name, width, height);
            if (a.isEmpty() || b.isEmpty()) {
                ADD_FAILURE() << format << ": ImageMagick cannot read the outputs";
                continue;
            }
            // The bounding box of changed pixels starts inverted, so if nothing changed x1 stays
            // at -1 and the next assertion fails.
            int x0 = width, y0 = height, x1 = -1, y1 = -1;
            for (int i = 0; i < a.size(); ++i) {
                // Any channel differing by more than 40 counts as marked. The tolerance absorbs
                // encoder noise between the two outputs.
                if (std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))) <= 40)
                    continue;
                // Bytes come in RGB triples in row order, so i / 3 is the pixel index: byte 963 is
                // pixel 321, which is x 1, y 1 on a 320-wide image.
                const int x = (i / 3) % width, y = (i / 3) / width;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
            ASSERT_GE(x1, 0) << format << " " << where << ": no mark";
            // Top-left requires the whole box to end before x 160 and y 120. Bottom-right requires
            // it to start at or past those.
            if (QLatin1String(where) == QLatin1String("top-left"))
                EXPECT_TRUE(x1 < width / 2 && y1 < height / 2) << format << " " << where << " " << x1 << "," << y1;
            else
                EXPECT_TRUE(x0 >= width / 2 && y0 >= height / 2) << format << " " << where << " " << x0 << "," << y0;
        }
    }
}
