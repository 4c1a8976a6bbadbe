// norvale-cli run as a user runs it, on sample files and a few broken ones.
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

#include "SampleFolders.h"
#include "Version.h"

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the program at the NORVALE_CLI path with NORVALE_COMMON_APPDATA pointed at the given folder
// and English messages. It returns the exit code and the two output streams kept apart, so a test
// can check that standard output holds only results.
Outcome RunCli(const QStringList& arguments, const QString& appData, int timeoutMs = 120000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVALE_COMMON_APPDATA"), appData);
    // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG when the message language is
    // chosen, so they are removed first; otherwise the English strings the tests compare with
    // could come out translated.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(variable));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));  // the messages in English
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(NORVALE_CLI), arguments);
    // The result of the wait is not checked: after a timeout the outcome simply holds whatever
    // exit code and output QProcess has at that point.
    process.waitForFinished(timeoutMs);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// What a file really holds, as ImageMagick's identify reads it: "PNG 145x221" (its first frame).
std::string Identify(const QString& path)
{
    // Uses the ImageMagick 6 identify binary by its full versioned name.
    QProcess identify;
    identify.start(QStringLiteral("identify-im6.q16"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h\n"), path});
    // On failure the returned text starts with "unreadable: " and carries the tool's error, so it
    // never equals an expected "FORMAT WxH" string and the failing comparison shows why.
    if (!identify.waitForFinished(60000) || identify.exitCode() != 0)
        return "unreadable: " + identify.readAllStandardError().toStdString();
    // identify prints one line per frame because the format ends in a newline; front() keeps the
    // first, so a multi-frame file still gives a single description.
    return identify.readAllStandardOutput().split('\n').front().toStdString();
}

QString Sample(const char* relative)
{
    // Resolves a path relative to the sample corpus through CorpusFile.
    return QString::fromStdString(norvale::test::CorpusFile(relative));
}

void CopySample(const char* relative, const QString& to)
{
    // An ASSERT inside a void helper returns only from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_TRUE(QFile::copy(Sample(relative), to)) << "cannot copy " << Sample(relative).toStdString();
}

}  // namespace

TEST(CliRun, ConvertsAFolderAndNamesEveryFailure)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    QTemporaryDir tmp;
    const QString in = tmp.filePath(QStringLiteral("in"));
    // mkpath creates both in and in/deeper in one call.
    QDir().mkpath(in + QStringLiteral("/deeper"));
    ASSERT_NO_FATAL_FAILURE(CopySample("jpg/sample.jpg", in + QStringLiteral("/sample.jpg")));
    ASSERT_NO_FATAL_FAILURE(CopySample("png/rgba.png", in + QStringLiteral("/deeper/rgba.png")));
    ASSERT_NO_FATAL_FAILURE(CopySample("heic/rgba.heic", in + QStringLiteral("/deeper/rgba.heic")));
    // bad.png has a PNG extension but text content, so it is the one file expected to fail;
    // notes.txt is empty and not an image, and the summary is expected to count it as skipped.
    QFile bad(in + QStringLiteral("/bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image at all");
    bad.close();
    QFile notes(in + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    const QString out = tmp.filePath(QStringLiteral("out"));
    // --json asks for one JSON object per line on standard output; -r 50 halves each image, e.g.
    // sample.jpg at 290x442 becomes 145x221.
    const Outcome run = RunCli({QStringLiteral("--json"), QStringLiteral("-f"), QStringLiteral("png"),
                                QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-o"), out, in},
                               tmp.filePath(QStringLiteral("appdata")));
    // Exit code 1 is expected when any file failed, even though the other three converted.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("bad.png")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("notes.txt"));

    // trimmed() drops the final newline, so the split leaves no empty last element and the summary
    // is lines.back().
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 5);  // four files and the summary
    // Each good file came out as a PNG at half its size, in an output of its own.
    const std::map<std::string, std::string> expected = {
        {(in + QStringLiteral("/sample.jpg")).toStdString(), "PNG 145x221"},
        {(in + QStringLiteral("/deeper/rgba.png")).toStdString(), "PNG 64x64"},
        {(in + QStringLiteral("/deeper/rgba.heic")).toStdString(), "PNG 64x64"},
    };
    // Maps each reported source path to what identify finds in its output; comparing the whole map
    // with expected catches both missing and extra sources.
    std::map<std::string, std::string> converted;
    // rgba.png and rgba.heic share a base name in the same folder, so only distinct output paths
    // give a set of 3; a name clash would leave 2.
    QSet<QString> outputs;
    int ok = 0;
    // Stops one short of the end, since the last line is the summary rather than a file result.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QJsonObject line = QJsonDocument::fromJson(lines[i]).object();
        if (line.value(QStringLiteral("ok")).toBool()) {
            ++ok;
            const QString output = line.value(QStringLiteral("output")).toString();
            // Without --no-subfolder the outputs go into a Norvale sub-folder of the -o folder.
            EXPECT_TRUE(output.startsWith(out + QStringLiteral("/Norvale/"))) << output.toStdString();
            EXPECT_TRUE(output.endsWith(QStringLiteral(".png"))) << output.toStdString();
            outputs.insert(output);
            // Keyed on the source string from the JSON, so it must match the absolute input path
            // exactly for the map comparison to pass.
            converted[line.value(QStringLiteral("source")).toString().toStdString()] = Identify(output);
        } else {
            EXPECT_TRUE(line.value(QStringLiteral("source")).toString().endsWith(QStringLiteral("bad.png")));
            // The imaging module's reason in the user's words, as in the window.
            EXPECT_EQ(line.value(QStringLiteral("error")).toString(),
                      QStringLiteral("The file is damaged or is not the PNG its extension says"));
        }
    }
    EXPECT_EQ(ok, 3);
    EXPECT_EQ(converted, expected);
    EXPECT_EQ(outputs.size(), 3);
    const QJsonObject summary = QJsonDocument::fromJson(lines.back()).object();
    EXPECT_EQ(summary.value(QStringLiteral("converted")).toInt(), 3);
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(), 1);
    EXPECT_EQ(summary.value(QStringLiteral("skipped")).toInt(), 1);
}

// An AVIF, HEIC or JPEG XL file decoded from outside by its format's own tool (heif-convert,
// djxl), then described by identify: "231x308 False 8" (size, alpha, bits).
std::string DecodedByOtherTools(const QString& file)
{
    // The check PNG is written beside the file under test and removed again once identify has read
    // it.
    const QString png = file + QStringLiteral(".check.png");
    // Only .jxl files go to djxl; AVIF and HEIC files both go to heif-convert.
    const bool jxl = file.endsWith(QStringLiteral(".jxl"));
    QProcess decode;
    decode.start(jxl ? QStringLiteral("djxl") : QStringLiteral("heif-convert"), {file, png});
    if (!decode.waitForFinished(60000) || decode.exitCode() != 0)
        return "not decoded: " + decode.readAllStandardError().toStdString();
    QProcess identify;
    // %A prints whether the image has alpha and %z its bit depth; there is no trailing newline, so
    // the output compares directly with strings such as "32x32 True 16".
    identify.start(QStringLiteral("identify-im6.q16"), {QStringLiteral("-format"), QStringLiteral("%wx%h %A %z"), png});
    // If identify fails or times out, the output is empty or partial and the comparison in the
    // test shows the mismatch.
    identify.waitForFinished(60000);
    QFile::remove(png);
    return identify.readAllStandardOutput().toStdString();
}

TEST(CliRun, WritesModernFormatsThatOtherToolsOpen)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    QTemporaryDir tmp;
    const QString in = tmp.filePath(QStringLiteral("in"));
    QDir().mkpath(in);
    // Turned upright from its EXIF orientation 6; 16 bits with alpha.
    ASSERT_NO_FATAL_FAILURE(CopySample("jpg/rotation_6.jpg", in + QStringLiteral("/turned.jpg")));
    // The .png64 sample is copied under a .png name, so the outputs are named deep.<format>.
    ASSERT_NO_FATAL_FAILURE(CopySample("png64/basn6a16.png64", in + QStringLiteral("/deep.png")));
    const struct {
        const char* format;
        const char* turned;
        const char* deep;
    } cases[] = {
        {"avif", "231x308 False 8", "32x32 True 16"},  // 12-bit and 10-bit files come out as 16-bit PNGs
        {"heic", "231x308 False 8", "32x32 True 16"},
        {"jxl", "231x308 False 8", "32x32 True 16"},
    };
    for (const auto& c : cases) {
        const QString format = QString::fromLatin1(c.format);
        // Each format gets its own output folder named after it, e.g. tmp/jxl, which is later used
        // as an input folder.
        const QString out = tmp.filePath(format);
        // --no-subfolder writes straight into out, so each output is the source's base name with
        // the new extension, e.g. out/turned.avif.
        const Outcome run = RunCli({QStringLiteral("-f"), format, QStringLiteral("-q"), QStringLiteral("80"),
                                    QStringLiteral("--no-subfolder"), QStringLiteral("-o"), out, in},
                                   tmp.filePath(QStringLiteral("appdata")));
        EXPECT_EQ(run.exitCode, 0) << c.format << ": " << run.err.toStdString();
        EXPECT_EQ(DecodedByOtherTools(out + QStringLiteral("/turned.") + format), c.turned) << c.format;
        EXPECT_EQ(DecodedByOtherTools(out + QStringLiteral("/deep.") + format), c.deep) << c.format;
    }
    // JPEG XL is read too: our own files go on to PNG.
    const QString back = tmp.filePath(QStringLiteral("back"));
    // The jxl folder written above is converted back to PNG, so the program's own JPEG XL files
    // are read as input.
    const Outcome run = RunCli({QStringLiteral("-f"), QStringLiteral("png"), QStringLiteral("--no-subfolder"),
                                QStringLiteral("-o"), back, tmp.filePath(QStringLiteral("jxl"))},
                               tmp.filePath(QStringLiteral("appdata")));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The upright 231x308 size survives the round trip, so no second rotation is applied when the
    // JPEG XL is read.
    EXPECT_EQ(Identify(back + QStringLiteral("/turned.png")), "PNG 231x308");
    EXPECT_EQ(Identify(back + QStringLiteral("/deep.png")), "PNG 32x32");
}

// A 24-megapixel image to lossless JPEG XL (quality 100, the default) at default settings: more
// than libjxl holds in the memory budget in one piece, so it is written in tiles, and djxl gives
// back the source's pixels as one image of the full size.
TEST(CliRun, LargeImageToLosslessJxlFitsTheBudget)
{
    // command -v returns non-zero when the shell cannot find djxl; jxlinfo is used below without
    // such a check.
    if (std::system("command -v djxl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "djxl (libjxl-tools) is not installed";
    QTemporaryDir tmp;
    // 6000x4000 is the 24 million pixels the test is named for.
    QImage source(6000, 4000, QImage::Format_RGB888);
    for (int y = 0; y < source.height(); ++y) {
        uchar* line = source.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            // Shifting the 32-bit unsigned product right by 27 keeps only its top 5 bits, so noise
            // lies in 0 to 31 and varies irregularly with x and y.
            const unsigned noise = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 27;
            // The uchar casts wrap each channel modulo 256.
            line[3 * x] = uchar((x ^ y) + noise);
            line[3 * x + 1] = uchar(x * 3 + y * 5);
            line[3 * x + 2] = uchar((x / 7 + y / 11) ^ noise);
        }
    }
    const QString in = tmp.filePath(QStringLiteral("large.png"));
    // PNG is lossless, so the saved file holds exactly the pixels in source and the decoded result
    // can be compared byte for byte with the in-memory image.
    ASSERT_TRUE(source.save(in, "PNG", 10));
    const QString out = tmp.filePath(QStringLiteral("out"));
    const Outcome run = RunCli({QStringLiteral("-f"), QStringLiteral("jxl"), QStringLiteral("-j"), QStringLiteral("1"),
                                QStringLiteral("--no-subfolder"), QStringLiteral("-o"), out, in},
                               tmp.filePath(QStringLiteral("appdata")), 900000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QString jxl = out + QStringLiteral("/large.jxl"), back = tmp.filePath(QStringLiteral("back.png"));
    QProcess info;
    info.start(QStringLiteral("jxlinfo"), {jxl});
    info.waitForFinished(60000);
    // Checks size, bit depth and channels as jxlinfo reports them, before decoding.
    EXPECT_TRUE(info.readAllStandardOutput().startsWith("JPEG XL image, 6000x4000, (possibly) lossless, 8-bit RGB"));
    QProcess decode;
    decode.start(QStringLiteral("djxl"), {jxl, back});
    // The decode gets up to five minutes.
    ASSERT_TRUE(decode.waitForFinished(300000) && decode.exitCode() == 0)
        << decode.readAllStandardError().toStdString();
    // Converting to RGB888 gives the decoded image the same three-bytes-per-pixel layout as
    // source, so each row can be compared with memcmp.
    const QImage decoded = QImage(back).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(decoded.size(), source.size());
    int differing = 0;  // rows (the colour space djxl records is no part of the pixels)
    for (int y = 0; y < source.height(); ++y)
        differing += std::memcmp(decoded.constScanLine(y), source.constScanLine(y), size_t(source.width()) * 3) != 0;
    EXPECT_EQ(differing, 0);
}

TEST(CliRun, StandardOutputHoldsOnlyTheResults)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    // Collects the wmf files in the corpus's wmf folder; the first one is damaged below.
    const auto wmfs = norvale::test::CorpusFiles("wmf", {"wmf"});
    ASSERT_FALSE(wmfs.empty());
    QTemporaryDir tmp;
    // A damaged WMF makes the library behind ImageMagick's reader print on standard output.
    QFile sample(QString::fromStdString(wmfs.front().string()));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray bytes = sample.readAll();
    // From one third of the way in, every fifth byte is flipped with XOR 0x33, leaving the first
    // third of the file as it was.
    for (qsizetype i = bytes.size() / 3; i < bytes.size(); i += 5)
        bytes[i] = char(bytes[i] ^ 0x33);
    QFile damaged(tmp.filePath(QStringLiteral("damaged.wmf")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();
    // The test does not check the exit code, since the damaged file may or may not convert; what
    // matters is the shape of standard output.
    const Outcome run = RunCli({QStringLiteral("--json"), QStringLiteral("-o"), tmp.filePath(QStringLiteral("out")),
                                damaged.fileName(), Sample("jpg/sample.jpg")},
                               tmp.filePath(QStringLiteral("appdata")));
    QString jpeg;
    // Any stray text the reader's library printed on standard output would fail to parse, making
    // isNull true for that line.
    for (const QByteArray& line : run.out.trimmed().split('\n')) {
        const QJsonDocument json = QJsonDocument::fromJson(line);
        EXPECT_FALSE(json.isNull()) << "not a JSON line: " << line.toStdString();
        if (json.object().value(QStringLiteral("source")).toString().endsWith(QStringLiteral("sample.jpg")))
            jpeg = json.object().value(QStringLiteral("output")).toString();
    }
    ASSERT_FALSE(jpeg.isEmpty()) << "no result for sample.jpg:\n" << run.out.toStdString();
    // With no -f or size option, the sample's output is still a JPEG at its full 290x442.
    EXPECT_EQ(Identify(jpeg), "JPEG 290x442");
}

TEST(CliRun, UsageErrorsExitWithTwoAndTheVersionIsTheProjects)
{
    QTemporaryDir tmp;
    // Three bad command lines: no arguments, a -q of 0, and an unknown option; each must exit with
    // 2 and a message starting with the program's name.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("-q"), QStringLiteral("0"), QStringLiteral("x")},
          QStringList{QStringLiteral("--what"), QStringLiteral("x")}}) {
        const Outcome run = RunCli(arguments, tmp.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("norvale-cli: ")) << run.err.toStdString();
    }
    const Outcome formats = RunCli({QStringLiteral("--list-formats")}, tmp.path());
    EXPECT_EQ(formats.exitCode, 0);
    // Only the start of the list is checked: the readable count and the first three format names.
    EXPECT_TRUE(formats.out.startsWith("Readable (83): JPG JPEG PNG"));
    // The same version as the window's bottom bar and the about page.
    const Outcome version = RunCli({QStringLiteral("--version")}, tmp.path());
    EXPECT_EQ(version.exitCode, 0);
    // kVersionText comes from the shared Version.h, so the CLI and the window cannot drift apart.
    EXPECT_EQ(version.out.toStdString(), std::string("norvale-cli ") + shell::kVersionText + "\n");
}

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Callers here do not wrap this in ASSERT_NO_FATAL_FAILURE, so a failed open records a failure
    // but the test goes on; the QFile is closed when it goes out of scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

}  // namespace

// Hostile files beside a good one: each fails with its reason, the good one converts, nothing
// is written through a link, read from another local file or left behind, and names reach the
// terminal escaped.
TEST(CliRun, HostileFilesFailAloneAndLeaveNothingBehind)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    QTemporaryDir tmp;
    const QString in = tmp.filePath(QStringLiteral("in"));
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(in);
    QDir().mkpath(elsewhere);
    ASSERT_NO_FATAL_FAILURE(CopySample("jpg/sample.jpg", in + QStringLiteral("/sample.jpg")));
    // A symbolic link named Norvale, the default output sub-folder, points at elsewhere; outputs
    // must not go through it, and the test expects Norvale(1) to be used instead.
    ASSERT_TRUE(QFile::link(elsewhere, in + QStringLiteral("/Norvale")));

    // 64 * 64 = 4096 ones, one kernel entry for each cell of the order-64 matrix below.
    QByteArray kernel;
    for (int i = 0; i < 64 * 64; ++i)
        kernel += "1 ";
    WriteFile(in + QStringLiteral("/convolve.svg"),
              "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><filter id='f'><feConvolveMatrix "
              "order='64' kernelMatrix='" +
                  kernel + "'/></filter><rect width='10' height='10' filter='url(#f)'/></svg>");
    // SVG content under a .bpg extension whose image element refers to the local sample.jpg by
    // absolute path; it must fail rather than take in another file's pixels.
    WriteFile(in + QStringLiteral("/leak.bpg"),
              "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='64' "
              "height='48'><image width='64' height='48' xlink:href='" +
                  (in + QStringLiteral("/sample.jpg")).toUtf8() + "'/></svg>");
    WriteFile(in + QStringLiteral("/negative.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='-5' height='10'/>");
    // The name holds an escape sequence with ESC and BEL bytes; on standard error it must appear
    // escaped as the literal text \x1b]0;owned\x07.png.
    WriteFile(in + QStringLiteral("/\x1b]0;owned\x07.png"), "not an image");
    // A FIFO named like a PNG: opening it for reading blocks until a writer appears, so it must be
    // reported rather than read.
    ASSERT_EQ(mkfifo(QFile::encodeName(in + QStringLiteral("/pipe.png")).constData(), 0600), 0);
    // Byte 0xFF is not valid UTF-8, so the name cannot go through QString; it is built from raw
    // bytes and created with fopen, and the report is expected to show U+FFFD, encoded as EF BF
    // BD.
    const QByteArray invalidName = QFile::encodeName(in) + "/bad\xff.png";
    {
        FILE* file = std::fopen(invalidName.constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }

    // With no -o, outputs go beside the sources inside in, where the Norvale link sits.
    const Outcome run = RunCli({QStringLiteral("--json"), QStringLiteral("-f"), QStringLiteral("png"), in},
                               tmp.filePath(QStringLiteral("appdata")));
    const std::string err = run.err.toStdString();
    EXPECT_EQ(run.exitCode, 1) << err;
    EXPECT_FALSE(run.err.contains('\x1b')) << "a name reached the terminal unescaped";
    for (const char* name :
         {"convolve.svg", "leak.bpg", "negative.svg", "pipe.png", "\\x1b]0;owned\\x07.png", "bad\xef\xbf\xbd.png"})
        EXPECT_NE(err.find(name), std::string::npos) << name << " not reported:\n" << err;
    // elsewhere must stay empty, so no output was written through the link.
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "an output went through the link";

    const QString outFolder = in + QStringLiteral("/Norvale(1)");
    EXPECT_EQ(Identify(outFolder + QStringLiteral("/sample.png")), "PNG 290x442") << err;
    // Hidden files are listed too, so a leftover partial or temporary file anywhere in the output
    // folder fails the check; sample.png must also be non-empty.
    for (const QFileInfo& file : QDir(outFolder).entryInfoList(QDir::Files | QDir::Hidden)) {
        EXPECT_EQ(file.fileName(), QStringLiteral("sample.png")) << "left behind: " << file.fileName().toStdString();
        EXPECT_GT(file.size(), 0);
    }
    const QJsonObject summary = QJsonDocument::fromJson(run.out.trimmed().split('\n').back()).object();
    EXPECT_EQ(summary.value(QStringLiteral("converted")).toInt(), 1) << run.out.toStdString();
}

// What a script can act on: the folder that cannot be used, and the folders without images,
// each named, with no question about another drive.
TEST(CliRun, UnusableOutputAndImagelessFoldersAreNamed)
{
    QTemporaryDir tmp;
    const QString image = tmp.filePath(QStringLiteral("a.ppm"));
    // The explicit length of 14 keeps the zero bytes, which a plain C string would cut off at the
    // first one.
    WriteFile(image, QByteArray("P6\n1 1\n255\n\xff\x00\x00", 14));
    QDir(tmp.path()).mkpath(QStringLiteral("empty"));
    QDir(tmp.path()).mkpath(QStringLiteral("text"));
    WriteFile(tmp.filePath(QStringLiteral("text/notes.txt")), "hello");
    // A regular file named file, so file/out cannot be made as a folder and the first case has an
    // unusable output folder.
    QFile blocker(tmp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{QStringLiteral("-o"), tmp.filePath(QStringLiteral("file/out")), image},
         "cannot write into the output folder '"},
        {{tmp.filePath(QStringLiteral("empty"))}, "no images in '"},
        {{tmp.filePath(QStringLiteral("text"))}, "no images in '"},
    };
    for (const auto& c : cases) {
        // The application data folder here is tmp itself.
        const Outcome run = RunCli(c.arguments, tmp.path());
        const QString err = QString::fromUtf8(run.err);
        EXPECT_EQ(run.exitCode, 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
        // Checks both the English and the Chinese wording, so no recommendation text is printed
        // whatever the language.
        EXPECT_FALSE(err.contains(QStringLiteral("推荐")) || err.contains(QStringLiteral("Recommended")))
            << err.toStdString();
    }
    // a.ppm sits in tmp, so a Norvale folder there would mean it was converted despite the
    // unusable output folder.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("Norvale")))) << "nothing converted beside the source";
}

namespace {

// A JPEG of width x height pixels as stored; with orientation 6 it shows turned, height x width.
void WriteJpeg(const QString& path, int width, int height, uint16_t orientation)
{
    // A gradient across x and y with blue fixed at 90; with width or height 1 the gradient channel
    // is just 0.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "JPEG", 85));
    // Orientation 1 writes no EXIF segment at all, leaving the JPEG exactly as Qt saved it.
    if (orientation != 1) {
        // An EXIF segment with the one tag: little-endian TIFF, one IFD entry, Orientation (0x112).
        const char tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, char(orientation),
                             0,   0,   0,  0, 0, 0, 0};
        const QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff);
        // A JPEG segment length counts its own two bytes plus the payload.
        const int length = int(payload.size()) + 2;
        // Inserted at offset 2, right after the SOI marker; the length is written big-endian, high
        // byte first.
        jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload);
    }
    WriteFile(path, jpeg);
}

}  // namespace

// Every way to size, on odd and photo sizes, upright and turned (orientation 6) sources: the
// sizes are those of the upright image, so both sources of a pair come out the same.
TEST(CliRun, SizeModesOnUprightAndTurnedSources)
{
    QTemporaryDir tmp;
    const QString in = tmp.filePath(QStringLiteral("in"));
    QDir().mkpath(in);
    struct Source {
        const char* name;
        int width, height;  // upright
    };
    // Sizes are upright; the -o6 file stores height x width so it shows upright once turned.
    const Source sources[] = {{"one", 1, 1}, {"odd", 3, 7}, {"photo", 4032, 3024}};
    for (const Source& s : sources) {
        ASSERT_NO_FATAL_FAILURE(
            WriteJpeg(in + QStringLiteral("/%1-o1.jpg").arg(QLatin1String(s.name)), s.width, s.height, 1));
        ASSERT_NO_FATAL_FAILURE(
            WriteJpeg(in + QStringLiteral("/%1-o6.jpg").arg(QLatin1String(s.name)), s.height, s.width, 6));
    }
    struct Case {
        const char* options;
        const char* one;
        const char* odd;
        const char* photo;
    };
    // Expected upright sizes per source: e.g. --fit 50x60 on 3x7 is capped by the height, 60/7,
    // giving 26x60; on the photo by the width, 50/4032, giving 50x38. --no-enlarge keeps any
    // source that the mode would enlarge at its own size, e.g. 3x7 under -r 150.
    const Case cases[] = {
        {"-r 50", "1x1", "1x3", "2016x1512"},
        {"-r 150 --no-enlarge", "1x1", "3x7", "4032x3024"},
        {"--long-side 100", "100x100", "43x100", "100x75"},
        {"--long-side 100 --no-enlarge", "1x1", "3x7", "100x75"},
        {"--fit 50x60", "50x50", "26x60", "50x38"},
        {"--fit 50x60 --no-enlarge", "1x1", "3x7", "50x38"},
        {"--width 5", "5x5", "5x12", "5x4"},
        {"--width 5 --no-enlarge", "1x1", "3x7", "5x4"},
        {"--height 9", "9x9", "4x9", "12x9"},
        {"--height 9 --no-enlarge", "1x1", "3x7", "12x9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // &c - cases is the case's index, so each case writes into its own out-0 to out-9 folder.
        const QString out = tmp.filePath(QStringLiteral("out-%1").arg(&c - cases));
        // Splitting on spaces turns the option text into separate arguments, e.g. "--fit",
        // "50x60".
        const QStringList options = QString::fromLatin1(c.options).split(u' ');
        const Outcome run =
            RunCli(options + QStringList{QStringLiteral("-o"), out, QStringLiteral("--no-subfolder"), in},
                   tmp.filePath(QStringLiteral("appdata")));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        for (const Source& s : sources) {
            // The source is told apart by its upright width: 1, 3, or the photo.
            const char* expected = s.width == 1 ? c.one : s.width == 3 ? c.odd : c.photo;
            // Both orientations must give the same size, proving the sizes are taken from the
            // upright image.
            for (const char* orientation : {"o1", "o6"}) {
                const QString output =
                    out + QStringLiteral("/%1-%2.jpg").arg(QLatin1String(s.name), QLatin1String(orientation));
                EXPECT_EQ(Identify(output), std::string("JPEG ") + expected) << output.toStdString();
            }
        }
    }
}

// Folders given with --keep-tree come out under their own names, sub-folders and all; the
// window program's "Norvale" sub-folder stays the default.
TEST(CliRun, KeepTreeRecreatesTheGivenFolders)
{
    QTemporaryDir tmp;
    const QString a = tmp.filePath(QStringLiteral("a")), b = tmp.filePath(QStringLiteral("b"));
    const QString tree = tmp.filePath(QStringLiteral("TREE"));
    // TREE holds sub-folders named a and b, like the top-level folders given in the first case.
    const char* files[] = {"a/x.jpg", "b/x.jpg", "TREE/x.jpg", "TREE/a/x.jpg", "TREE/a/b/x.jpg", "TREE/b/x.jpg"};
    for (const char* file : files) {
        const QString path = tmp.filePath(QString::fromLatin1(file));
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_NO_FATAL_FAILURE(WriteJpeg(path, 4, 3, 1));
    }
    struct Case {
        QStringList arguments;
        QStringList expected;
    };
    const QString out = tmp.filePath(QStringLiteral("out"));
    // The first case gives a and b with --no-subfolder, so each lands under its own name; the
    // second gives TREE alone and gets the default Norvale sub-folder above it.
    const Case cases[] = {
        {{QStringLiteral("--no-subfolder"), a, b}, {QStringLiteral("a/x.png"), QStringLiteral("b/x.png")}},
        {{tree},
         {QStringLiteral("Norvale/TREE/a/b/x.png"), QStringLiteral("Norvale/TREE/a/x.png"),
          QStringLiteral("Norvale/TREE/b/x.png"), QStringLiteral("Norvale/TREE/x.png")}},
    };
    for (const Case& c : cases) {
        // out is emptied between cases, so only this case's files are listed.
        QDir(out).removeRecursively();
        const Outcome run = RunCli(QStringList{QStringLiteral("-f"), QStringLiteral("png"),
                                               QStringLiteral("--keep-tree"), QStringLiteral("-o"), out} +
                                       c.arguments,
                                   tmp.filePath(QStringLiteral("appdata")));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList written;
        QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            written.append(it.next().mid(out.size() + 1));
        // The iteration order is not defined, so the list is sorted; each expected list is written
        // in sorted order.
        written.sort();
        EXPECT_EQ(written, c.expected) << run.err.toStdString();
        for (const QString& file : written)
            EXPECT_EQ(Identify(out + u'/' + file), "PNG 4x3") << file.toStdString();
    }
}

namespace {

QByteArray Exiftool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("exiftool"), arguments);
    // Returns empty output on a timeout; the exit code is not checked.
    if (!tool.waitForFinished(60000))
        return {};
    return tool.readAllStandardOutput();
}

}  // namespace

// --strip-location through the engine, the module and its helper processes: phone photos
// (JPEG and HEIF, with GPS) lose every GPS tag and keep the date taken and the colour profile.
TEST(CliRun, StripLocationLeavesNoGpsTagAndKeepsDateAndProfile)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty())
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) and heif-enc (libheif-examples) are needed";
    // Checks the corpus folder directly rather than with NORVALE_SKIP_WITHOUT_CORPUS.
    if (!std::filesystem::exists(norvale::test::CorpusDir()))
        GTEST_SKIP() << "no sample folder";
    const QString phone = Sample("avif/avif-orientation-6.avif");  // Display P3 with a GPS position
    ASSERT_TRUE(QFile::exists(phone)) << phone.toStdString();
    QTemporaryDir tmp;
    const QString icc = tmp.filePath(QStringLiteral("p3.icc"));
    // -b -icc_profile writes out the raw ICC profile bytes of the phone sample.
    WriteFile(icc, Exiftool({QStringLiteral("-b"), QStringLiteral("-icc_profile"), phone}));
    QProcess make;
    // ImageMagick draws a 96x64 plasma image and attaches that profile.
    make.start(QStringLiteral("convert-im6.q16"),
               {QStringLiteral("-size"), QStringLiteral("96x64"), QStringLiteral("plasma:"), QStringLiteral("-profile"),
                icc, tmp.filePath(QStringLiteral("plain.jpg"))});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0);
    // -o writes a new photo.jpg with GPS, date taken and an XMP City, leaving plain.jpg untouched;
    // the loop below checks that the tags arrived.
    Exiftool({QStringLiteral("-q"), QStringLiteral("-o"), tmp.filePath(QStringLiteral("photo.jpg")),
              QStringLiteral("-GPSLatitude=48.86"), QStringLiteral("-GPSLatitudeRef=N"),
              QStringLiteral("-GPSLongitude=2.34"), QStringLiteral("-GPSLongitudeRef=E"),
              QStringLiteral("-DateTimeOriginal=2021:09:27 07:13:05"), QStringLiteral("-XMP-photoshop:City=Paris"),
              tmp.filePath(QStringLiteral("plain.jpg"))});
    QProcess heif;
    // heif-enc encodes photo.jpg as HEIC, giving a second source with the same tags.
    heif.start(
        QStringLiteral("heif-enc"),
        {tmp.filePath(QStringLiteral("photo.jpg")), QStringLiteral("-o"), tmp.filePath(QStringLiteral("phone.heic"))});
    ASSERT_TRUE(heif.waitForFinished(60000) && heif.exitCode() == 0);

    const QStringList sources = {tmp.filePath(QStringLiteral("photo.jpg")), tmp.filePath(QStringLiteral("phone.heic")),
                                 phone};
    for (const QString& source : sources) {
        // -a keeps duplicate tags, -G1 prints each tag's group and -s short tag names, so names
        // such as GPSLatitude and ProfileDescription appear literally.
        const QByteArray tags = Exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), source});
        ASSERT_TRUE(tags.contains("GPSLatitude") && tags.contains("ProfileDescription"))
            << source.toStdString() << tags.toStdString();
    }
    for (const char* format : {"jpg", "png", "webp", "tif"}) {
        const QString out = tmp.filePath(QStringLiteral("out-") + QLatin1String(format));
        const Outcome run = RunCli(QStringList{QStringLiteral("--strip-location"), QStringLiteral("--no-subfolder"),
                                               QStringLiteral("-f"), QLatin1String(format), QStringLiteral("-o"), out} +
                                       sources,
                                   tmp.path());
        ASSERT_EQ(run.exitCode, 0) << format << run.err.toStdString();
        const QStringList outputs = QDir(out).entryList(QDir::Files);
        // One output per source is expected, three in each format folder.
        ASSERT_EQ(outputs.size(), sources.size()) << format;
        for (const QString& name : outputs) {
            const QByteArray tags =
                Exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), QDir(out).filePath(name)});
            const std::string what = name.toStdString() + "\n" + tags.toStdString();
            // The substring GPS matches any GPS tag name or group name, so every GPS tag must be
            // gone; the XMP City must be gone too.
            EXPECT_FALSE(tags.contains("GPS")) << what;
            EXPECT_FALSE(tags.contains("City")) << what;
            EXPECT_TRUE(tags.contains("ProfileDescription")) << what;
            if (qstrcmp(format, "tif") != 0) {  // ImageMagick's TIFF writer keeps no EXIF, whatever the choice
                EXPECT_TRUE(tags.contains("DateTimeOriginal")) << what;
            }
        }
    }
}
