/*
 * Tests the command-line parser of the converter. ParseArguments turns a word list into
 * CliOptions, whose error text must quote the offending value or name the clashing options, and
 * whose fields carry the parsed settings. HelpText and FormatListText describe the options and
 * formats, and ParseByteSize reads size values with unit suffixes. ConversionParam lays a parsed
 * CliOptions over a preset, in the form of an engine::CImgParam, to build the settings of a run,
 * reporting problems through its error argument. Every case goes through Parse, so each test line
 * is plain space-separated words.
 */
#include "CliOptions.h"

#include <gtest/gtest.h>

using namespace cli;

namespace {
CliOptions Parse(const QString& line)
{
    // Splitting on single spaces means no value in these tests can contain a space, and
    // SkipEmptyParts turns an empty line into an empty list, which must report no input. The 4 is
    // the thread count used when -j is absent, as the defaults case below checks with threads
    // equal to 4.
    return ParseArguments(line.split(u' ', Qt::SkipEmptyParts), 4);
}
}  // namespace

TEST(CliOptions, ParsesSettingsAndPaths)
{
    // Format names come back upper-cased ("png24" becomes PNG24), and options may appear before
    // the paths in any order.
    const CliOptions o = Parse(
        QStringLiteral("-f png24 -r 50 -q 85 --dpi 300 -o /out --no-subfolder -j 3 --time-limit 600 --json a.jpg dir"));
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.format, QStringLiteral("PNG24"));
    EXPECT_EQ(o.resolution, 50);
    EXPECT_EQ(o.quality, 85);
    EXPECT_EQ(o.dpi, 300);
    EXPECT_EQ(o.outputDir, QStringLiteral("/out"));
    EXPECT_FALSE(o.subFolder);
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.timeLimitSeconds, 600);
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.paths, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("dir")}));

    // The --format=webp form is accepted as well as a separate value, and "--" ends option
    // parsing, so "-odd-name.png" after it is a path. With nothing else given, quality is 100, dpi
    // is -1, threads comes from Parse's 4, the time limit is 0 and a subfolder is used.
    const CliOptions d = Parse(QStringLiteral("--format=webp x.png -- -odd-name.png"));
    EXPECT_EQ(d.format, QStringLiteral("WEBP"));
    EXPECT_EQ(d.quality, 100);
    EXPECT_EQ(d.dpi, -1);
    EXPECT_EQ(d.threads, 4);
    EXPECT_EQ(d.timeLimitSeconds, 0);  // scaled with the pixels
    EXPECT_TRUE(d.subFolder);
    EXPECT_EQ(d.paths, (QStringList{QStringLiteral("x.png"), QStringLiteral("-odd-name.png")}));
}

TEST(CliOptions, UsageErrorsNameTheBadValue)
{
    struct Case {
        const char* line;
        const char* mentions;
    };
    // Each refused value sits just outside a range, or is not a number at all: resolution 0 and
    // 201, quality 101, dpi 71 and 1001, zero threads. An option left without its value is named
    // itself ("-q"), and a line with options but no path reports no input.
    const Case cases[] = {
        {"-r 0 a.jpg", "'0'"},
        {"-r 201 a.jpg", "'201'"},
        {"-q 101 a.jpg", "'101'"},
        {"-q abc a.jpg", "'abc'"},
        {"--dpi 71 a.jpg", "'71'"},
        {"--dpi 1001 a.jpg", "'1001'"},
        {"-j 0 a.jpg", "'0'"},
        {"-f hif a.jpg", "'hif'"},
        {"--frobnicate a.jpg", "'frobnicate'"},
        {"a.jpg -q", "'-q'"},
        {"", "no input"},
        {"-f PNG", "no input"},
        {"--time-limit 1h a.jpg", "'1h'"},
    };
    for (const Case& c : cases) {
        const CliOptions o = Parse(QString::fromLatin1(c.line));
        EXPECT_TRUE(o.error.contains(QString::fromLatin1(c.mentions))) << c.line << " -> " << o.error.toStdString();
    }
    // Help, the format list and the sandbox status are accepted with no input path at all.
    EXPECT_TRUE(Parse(QStringLiteral("--help")).help);
    EXPECT_TRUE(Parse(QStringLiteral("--list-formats")).error.isEmpty());
    EXPECT_TRUE(Parse(QStringLiteral("--sandbox-status")).sandboxStatus);
}

TEST(CliOptions, FormatListFollowsTheTableOrder)
{
    // Exactly two lines, one for readable formats and one for writable ones, each starting with
    // its count in parentheses.
    const QStringList lines = FormatListText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Readable (83): JPG JPEG PNG BMP TIF WEBP AAI ART ARW AVIF")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" XCF JXL")));  // the modern formats after the table's
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Writable (57): JPG JPEG PNG BMP TIF WEBP AAI ART BRF CIN")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" PDF XPM PGM ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" XBM AVIF HEIC JXL")));
    // Any letter case of a format name is accepted and stored upper-cased.
    for (const char* name : {"avif", "heic", "JXL"})
        EXPECT_EQ(Parse(QStringLiteral("-f %1 a.jpg").arg(QLatin1String(name))).format,
                  QString::fromLatin1(name).toUpper());
}

TEST(CliOptions, SizeModesAndFolderTree)
{
    using engine::ResizeMode;
    struct Case {
        const char* line;
        ResizeMode mode;
        int longSide, width, height;
        bool noEnlarge, keepTree;
    };
    // Each line sets one sizing mode; the fields the mode does not use stay 0. --fit takes
    // WIDTHxHEIGHT with either case of x, 65535 is still accepted as a side, and --keep-tree is
    // parsed here even though it needs -o at conversion time.
    const Case cases[] = {
        {"a.jpg", ResizeMode::Percent, 0, 0, 0, false, false},
        {"-r 150 --no-enlarge a.jpg", ResizeMode::Percent, 0, 0, 0, true, false},
        {"--long-side 1000 a.jpg", ResizeMode::LongSide, 1000, 0, 0, false, false},
        {"--fit 800x600 --no-enlarge a.jpg", ResizeMode::Fit, 0, 800, 600, true, false},
        {"--fit=1X65535 a.jpg", ResizeMode::Fit, 0, 1, 65535, false, false},
        {"--width 3 -o out --keep-tree a", ResizeMode::Width, 0, 3, 0, false, true},
        {"--height 7 a.jpg", ResizeMode::Height, 0, 0, 7, false, false},
    };
    for (const Case& c : cases) {
        const CliOptions o = Parse(QString::fromLatin1(c.line));
        EXPECT_TRUE(o.error.isEmpty()) << c.line << " -> " << o.error.toStdString();
        EXPECT_EQ(o.resizeMode, c.mode) << c.line;
        EXPECT_EQ(o.longSide, c.longSide) << c.line;
        EXPECT_EQ(o.resizeWidth, c.width) << c.line;
        EXPECT_EQ(o.resizeHeight, c.height) << c.line;
        EXPECT_EQ(o.noEnlarge, c.noEnlarge) << c.line;
        EXPECT_EQ(o.keepTree, c.keepTree) << c.line;
    }

    struct Bad {
        const char* line;
        const char* mentions;
    };
    // Bad sizes: zero, 65536, negative, fractional, or a --fit value with a side missing, zero or
    // one part too many. Two sizing options together are refused, and the message names both, in
    // the order the cases give.
    const Bad bad[] = {
        {"--long-side 0 a.jpg", "'0'"},
        {"--long-side 65536 a.jpg", "'65536'"},
        {"--width -3 a.jpg", "'-3'"},
        {"--height 1.5 a.jpg", "'1.5'"},
        {"--fit 800 a.jpg", "'800'"},
        {"--fit 800x a.jpg", "'800x'"},
        {"--fit 0x600 a.jpg", "'0x600'"},
        {"--fit 8x6x4 a.jpg", "'8x6x4'"},
        {"--long-side 100 --width 50 a.jpg", "--long-side and --width"},
        {"-r 50 --fit 10x10 a.jpg", "--resolution and --fit"},
        {"--width 5 --height 5 a.jpg", "--width and --height"},
    };
    for (const Bad& c : bad) {
        const CliOptions o = Parse(QString::fromLatin1(c.line));
        EXPECT_TRUE(o.error.contains(QString::fromLatin1(c.mentions))) << c.line << " -> " << o.error.toStdString();
    }
    // Each sizing and tree option must be documented in the help text.
    for (const char* option : {"--long-side", "--fit", "--width", "--height", "--no-enlarge", "--keep-tree"})
        EXPECT_TRUE(HelpText().contains(QLatin1String(option))) << option;
}

TEST(CliOptions, MetadataChoices)
{
    // Without either strip option all metadata is kept; --strip-location drops location only, and
    // --strip maps to ColourProfileOnly.
    const struct {
        const char* line;
        engine::MetadataChoice choice;
    } cases[] = {{"a.jpg", engine::MetadataChoice::KeepAll},
                 {"--strip-location a.jpg", engine::MetadataChoice::NoLocation},
                 {"--strip a.jpg", engine::MetadataChoice::ColourProfileOnly}};
    for (const auto& c : cases) {
        const CliOptions o = Parse(QString::fromLatin1(c.line));
        EXPECT_TRUE(o.error.isEmpty()) << c.line;
        EXPECT_EQ(o.metadata, c.choice) << c.line;
    }
    const CliOptions both = Parse(QStringLiteral("--strip --strip-location a.jpg"));
    EXPECT_TRUE(both.error.contains(QStringLiteral("--strip-location and --strip"))) << both.error.toStdString();
}

// The settings of a run: defaults, a preset over them, then the options given over that.
TEST(CliOptions, GivenOptionsOverrideAPresetAndNothingElseDoes)
{
    // A preset that changes a field of each kind, so any field that came from the defaults instead
    // would show up below.
    engine::CImgParam preset = DefaultParam();
    preset.format = QStringLiteral("WEBP");
    preset.quality = 60;
    preset.outType = engine::OutputMode::Folder;
    preset.dir = QStringLiteral("/presets/out");
    preset.keepTree = true;
    preset.existing = engine::ExistingOutput::Skip;
    preset.namePattern = QStringLiteral("{n:03}");
    QString error;

    // Only -q is given, so quality is 80 and every other field, such as the format, folder,
    // existing-output choice and name pattern, comes from the preset.
    const engine::CImgParam plain = ConversionParam(Parse(QStringLiteral("-q 80 a.jpg")), preset, error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(plain.quality, 80);
    EXPECT_EQ(plain.format, QStringLiteral("WEBP"));
    EXPECT_EQ(plain.dir, QStringLiteral("/presets/out"));
    EXPECT_EQ(plain.existing, engine::ExistingOutput::Skip);
    EXPECT_EQ(plain.namePattern, QStringLiteral("{n:03}"));

    // Given options replace their preset fields while quality stays at the preset's 60. --max-size
    // 300K becomes 300000 bytes.
    const engine::CImgParam over = ConversionParam(
        Parse(QStringLiteral("-f png --existing replace --name-pattern {name} --keep-dates --max-size 300K a.jpg")),
        preset, error);
    EXPECT_EQ(over.format, QStringLiteral("PNG"));
    EXPECT_EQ(over.quality, 60);
    EXPECT_EQ(over.existing, engine::ExistingOutput::Replace);
    EXPECT_EQ(over.namePattern, QStringLiteral("{name}"));
    EXPECT_TRUE(over.keepDates);
    EXPECT_EQ(over.maxBytes, 300000);

    // Defaults alone: beside the sources, as always; --keep-tree then has nothing to recreate.
    const engine::CImgParam none = ConversionParam(Parse(QStringLiteral("a.jpg")), DefaultParam(), error);
    EXPECT_EQ(none.outType, engine::OutputMode::BesideSource);
    EXPECT_EQ(none.existing, engine::ExistingOutput::Rename);
    EXPECT_FALSE(none.keepDates);
    // Parsing alone accepts --keep-tree without -o; ConversionParam is what refuses it, because
    // beside the sources there is no tree to recreate.
    ConversionParam(Parse(QStringLiteral("--keep-tree dir")), DefaultParam(), error);
    EXPECT_TRUE(error.contains(QStringLiteral("--keep-tree needs an output folder"))) << error.toStdString();
    // The watermark image path is checked by ConversionParam, and its error quotes the path.
    ConversionParam(Parse(QStringLiteral("--watermark-image /nonexistent/mark.png a.jpg")), DefaultParam(), error);
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/mark.png"))) << error.toStdString();
}

TEST(CliOptions, NewChoicesAndTheirUsageErrors)
{
    struct Size {
        const char* text;
        qint64 bytes;
    };
    // K, kb and M count in powers of 1000 and KiB in 1024, so 500K is 500000 and 1KiB is 1024. A
    // bare number is bytes, and -1 marks a fraction, a negative size or a unit with no number.
    for (const Size& c : {Size{"500K", 500000}, Size{"500kb", 500000}, Size{"2M", 2000000}, Size{"1KiB", 1024},
                          Size{"300000", 300000}, Size{"1.5M", -1}, Size{"-5K", -1}, Size{"K", -1}})
        EXPECT_EQ(ParseByteSize(QString::fromLatin1(c.text)), c.bytes) << c.text;

    // The watermark text keeps its non-ASCII character, and "top-left" is stored as position 0.
    const CliOptions o = Parse(QStringLiteral("--watermark-text ©me --watermark-pos top-left --watermark-size 30 "
                                              "--watermark-opacity 70 --preset web --list-presets a.jpg"));
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.watermark.text, QStringLiteral("©me"));
    EXPECT_EQ(o.watermark.position, 0);
    EXPECT_EQ(o.watermark.sizePct, 30);
    EXPECT_EQ(o.watermark.opacityPct, 70);
    EXPECT_EQ(o.preset, QStringLiteral("web"));
    EXPECT_TRUE(o.listPresets);
    // Saving a preset is a run of its own, so no input path is needed.
    EXPECT_TRUE(Parse(QStringLiteral("--save-preset web -f png")).error.isEmpty()) << "saving needs no input";

    struct Bad {
        const char* line;
        const char* mentions;
    };
    // Every value is checked while parsing: an unknown existing-output choice, a size too small or
    // not a number, a position or opacity outside its set or range, both watermark kinds at once,
    // preset names with a path or a leading dot, and an empty name pattern.
    const Bad bad[] = {
        {"--existing overwrite a.jpg", "'overwrite'"},
        {"--max-size 12 a.jpg", "'12'"},
        {"--max-size lots a.jpg", "'lots'"},
        {"--watermark-pos middle a.jpg", "'middle'"},
        {"--watermark-opacity 0 a.jpg", "'0'"},
        {"--watermark-margin 51 a.jpg", "'51'"},
        {"--watermark-text a --watermark-image b.png a.jpg", "cannot be combined"},
        {"--preset ../x a.jpg", "'../x'"},
        {"--save-preset .hidden a.jpg", "'.hidden'"},
        {"--name-pattern= a.jpg", "--name-pattern"},
    };
    for (const Bad& c : bad) {
        const CliOptions b = Parse(QString::fromUtf8(c.line));
        EXPECT_TRUE(b.error.contains(QString::fromUtf8(c.mentions))) << c.line << " -> " << b.error.toStdString();
    }
    // The help text must mention each of these options, and the word "truncates".
    for (const char* option :
         {"--existing", "--name-pattern", "--keep-dates", "--max-size", "--watermark-text", "--watermark-image",
          "--watermark-pos", "--preset", "--save-preset", "--list-presets", "truncates"})
        EXPECT_TRUE(HelpText().contains(QLatin1String(option))) << option;
}

TEST(CliOptions, ListsShardsAndJournals)
{
    // "--files-from -" together with -0 reads NUL-separated paths, so no paths on the line is no
    // error. --shard 2/4 splits into index 2 and count 4.
    const CliOptions o = Parse(QStringLiteral("--files-from - -0 --shard 2/4 --journal j.jsonl -o out"));
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.filesFrom, QStringLiteral("-"));
    EXPECT_TRUE(o.nulSeparated);
    EXPECT_EQ(o.shard.index, 2);
    EXPECT_EQ(o.shard.count, 4);
    EXPECT_EQ(o.journal, QStringLiteral("j.jsonl"));
    EXPECT_TRUE(o.paths.isEmpty());
    // With --merge-journals the remaining words are the journals to merge, and they end up in
    // paths.
    const CliOptions merge = Parse(QStringLiteral("--merge-journals a.jsonl b.jsonl"));
    EXPECT_TRUE(merge.mergeJournals && merge.error.isEmpty());
    EXPECT_EQ(merge.paths.size(), 2);

    const struct {
        const char* line;
        const char* mentions;
    } bad[] = {
        {"--shard 4/4 a.jpg", "'4/4'"},
        {"--shard 1 a.jpg", "'1'"},
        {"-0 a.jpg", "-0 only applies to --files-from"},
        {"--files-from= a.jpg", "--files-from needs a file"},
        {"--journal= a.jpg", "--journal needs a file"},
        {"--merge-journals", "at least one journal"},
        {"--shard 0/2", "no input"},
    };
    for (const auto& c : bad) {
        const CliOptions b = Parse(QString::fromLatin1(c.line));
        EXPECT_TRUE(b.error.contains(QString::fromLatin1(c.mentions))) << c.line << " -> " << b.error.toStdString();
    }
}
