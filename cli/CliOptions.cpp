/*
 * Turns the norvale-cli arguments into a CliOptions and then into the engine's conversion
 * settings. ParseArguments registers every option with a QCommandLineParser, records by long name
 * which conversion options were given, and checks each value against its range. Nearly every check
 * runs only while o.error is still empty, so the first bad value is the one reported.
 * ConversionParam later copies onto a base CImgParam (DefaultParam or a preset's) only the options
 * named in o.given, then checks the watermark file and the folder tree against the merged result.
 * HelpText and FormatListText build the text printed for --help and --list-formats.
 */
#include "CliOptions.h"

#include "CImgFormatInfo.h"
#include "Preset.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace cli {

namespace {

// Parses a whole decimal integer within [low, high]; otherwise sets the usage error.
bool ParseInt(const QString& option, const QString& text, int low, int high, int& out, QString& error)
{
    // Base 10 only, so "0x10" or "1e3" fail rather than being read another way, and a value beyond
    // int's range also leaves ok false.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // On failure out is left as it was. For example, option "--quality", text "150" and range
    // 1..100 fail the upper bound and set "--quality needs a whole number from 1 to 100, not
    // '150'".
    if (!ok || value < low || value > high) {
        error =
            QStringLiteral("%1 needs a whole number from %2 to %3, not '%4'").arg(option).arg(low).arg(high).arg(text);
        return false;
    }
    out = value;
    return true;
}

// "WIDTHxHEIGHT", each side within [1, CImgParam::kMaxSide].
bool ParseBox(const QString& text, int& width, int& height, QString& error)
{
    // Splits on either case of x. "800x600" gives two sides; "800x600x2" gives three, so both
    // sides fall back to 0 with ok false and the text is refused.
    const QStringList sides = text.split(QRegularExpression(QStringLiteral("[xX]")));
    bool okWidth = false, okHeight = false;
    const int w = sides.size() == 2 ? sides[0].toInt(&okWidth, 10) : 0;
    const int h = sides.size() == 2 ? sides[1].toInt(&okHeight, 10) : 0;
    const int max = engine::CImgParam::kMaxSide;
    // Both sides must parse and lie in range before either output is touched, so width and height
    // change together or not at all.
    if (!okWidth || !okHeight || w < 1 || h < 1 || w > max || h > max) {
        error =
            QStringLiteral("--fit needs WIDTHxHEIGHT, each a whole number from 1 to %1, not '%2'").arg(max).arg(text);
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool ParseFormat(const QString& text, QString& out, QString& error)
{
    // Stored uppercased, so "webp" and "WEBP" name the same format, and ConversionParam can look
    // it up again by this exact name.
    const QString name = text.toUpper();
    if (!engine::FindOfferedOutputFormat(name)) {
        error = QStringLiteral("unknown output format '%1' (see --list-formats)").arg(text);
        return false;
    }
    out = name;
    return true;
}

// Parses the value of the option named `name`, if given, with `parse`; a false answer is a usage error.
template <typename Parse>
void Choice(const QCommandLineParser& parser, const char* name, const char* needs, CliOptions& o, Parse parse)
{
    const QString option = QLatin1String(name);
    // Nothing is parsed once an earlier error stands, which keeps the first message. An option not
    // on the command line leaves its field at its default.
    if (!o.error.isEmpty() || !parser.isSet(option))
        return;
    const QString value = parser.value(option);
    // The parse lambda may already have written a fallback value into o before answering false, so
    // the field can hold that value alongside the error.
    if (!parse(value))
        o.error = QStringLiteral("--%1 needs %2, not '%3'").arg(option, QLatin1String(needs), value);
}

void ParseNewChoices(const QCommandLineParser& parser, CliOptions& o)
{
    Choice(parser, "existing", "rename, skip or replace", o, [&](const QString& v) {
        const qsizetype index = engine::ExistingOutputNames().indexOf(v);
        // Matching against ExistingOutputNames is exact and case-sensitive. An unknown word gives
        // index -1, which is clamped to 0 so the cast gets the first entry's value; the false
        // answer still reports the error.
        o.existing = engine::ExistingOutput(std::max<qsizetype>(index, 0));
        return index >= 0;
    });
    Choice(parser, "max-size", "a size such as 500K or 2M, at least 1K", o, [&](const QString& v) {
        // ParseByteSize answers -1 for text it cannot read, so bad text and sizes under 1000 bytes
        // are both refused. "1K" is 1000 and passes; "999" and "1KX" do not.
        o.maxBytes = ParseByteSize(v);
        return o.maxBytes >= 1000;
    });
    // Only an empty pattern is refused here; its placeholders are not checked by this parse.
    Choice(parser, "name-pattern", "a pattern with at least one character", o,
           [&](const QString& v) { return !v.isEmpty(); });
    Choice(
        parser, "watermark-pos", "top-left, top, top-right, left, centre, right, bottom-left, bottom or bottom-right",
        o, [&](const QString& v) {
            // "center" is taken as the other spelling of "centre" before the lookup. Any other
            // unknown word falls back to index 0 alongside the error.
            const qsizetype index =
                engine::WatermarkPositionNames().indexOf(v == QLatin1String("center") ? QStringLiteral("centre") : v);
            o.watermark.position = int(std::max<qsizetype>(index, 0));
            return index >= 0;
        });
    // Builds a parse lambda bound, through a pointer, to one watermark field. A low bound of 0
    // (the margin) gives a top of 50, and any other low bound a top of 100, matching the needs
    // texts below.
    const auto percent = [&o](int low, int& out) {
        int* target = &out;
        return [&o, target, low](const QString& v) {
            // ParseInt writes its own message, with an empty option name, into o.error. Its false
            // answer then makes Choice overwrite that with the "--watermark-... needs ..." text.
            return ParseInt(QString(), v, low, low == 0 ? 50 : 100, *target, o.error);
        };
    };
    Choice(parser, "watermark-opacity", "a whole number from 1 to 100", o, percent(1, o.watermark.opacityPct));
    Choice(parser, "watermark-size", "a whole number from 1 to 100", o, percent(1, o.watermark.sizePct));
    Choice(parser, "watermark-margin", "a whole number from 0 to 50", o, percent(0, o.watermark.marginPct));
    // ParseArguments puts text and image into o.watermark before this call. Giving both is refused
    // rather than letting one win.
    if (o.error.isEmpty() && !o.watermark.text.isEmpty() && !o.watermark.imagePath.isEmpty())
        o.error = QStringLiteral("--watermark-text and --watermark-image cannot be combined: choose one mark");
    // --preset and --save-preset are checked the same way. A null name is skipped, and a name
    // PresetNameProblem objects to becomes the usage error.
    for (const QString* name : {&o.preset, &o.savePreset}) {
        if (o.error.isEmpty() && !name->isNull() && !engine::PresetNameProblem(*name).isEmpty())
            o.error = QStringLiteral("'%1' cannot name a preset: use a name without '/', control characters or a "
                                     "leading '.'")
                          .arg(*name);
    }
}

}  // namespace

// Reads 1 to 12 digits and an optional unit, ignoring case and surrounding blanks. K, M and G
// multiply by 1000 per step, or by 1024 when the unit contains I. For example, "2M" is 2·1000² =
// 2000000, "500 KiB" is 500·1024 = 512000, and "12B" and "12" are both 12. Anything else, such as
// "1.5M" or "-3", gives -1.
qint64 ParseByteSize(const QString& text)
{
    static const QRegularExpression kSize(QStringLiteral("^(\\d{1,12})\\s*([KMG]i?B?|B)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kSize.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    const QString unit = match.captured(2).toUpper();
    const qint64 base = unit.contains(u'I') ? 1024 : 1000;
    // "B" alone, or no unit at all, gives power 0, which leaves the digits as bytes.
    const int power = unit.startsWith(u'K') ? 1 : unit.startsWith(u'M') ? 2 : unit.startsWith(u'G') ? 3 : 0;
    qint64 bytes = match.captured(1).toLongLong();
    for (int i = 0; i < power; ++i)
        bytes *= base;
    return bytes;
}

// The starting settings when no preset is chosen: outputs go beside each source, in a sub-folder.
// Every other field keeps CImgParam's own default.
engine::CImgParam DefaultParam()
{
    engine::CImgParam param;
    param.outType = engine::OutputMode::BesideSource;
    param.createSubFolder = true;
    return param;
}

// Starts from base and overrides only the options listed in o.given, so a preset's value survives
// unless the same setting was typed on the command line. The settings are returned even when error
// is set, so the caller must check error before using them.
engine::CImgParam ConversionParam(const CliOptions& o, const engine::CImgParam& base, QString& error)
{
    engine::CImgParam param = base;
    const auto given = [&](const char* name) { return o.given.contains(QLatin1String(name)); };
    if (given("format")) {
        param.format = o.format;
        // The lookup result is dereferenced without a check, which relies on o.format having
        // passed ParseFormat in ParseArguments.
        param.formatId = engine::FindOfferedOutputFormat(o.format)->id;
    }
    // Any one size option copies both the mode and the percentage. The pixel sizes are copied only
    // when positive, so the ones not chosen keep the base's values.
    if (given("resolution") || given("long-side") || given("fit") || given("width") || given("height")) {
        param.resizeMode = o.resizeMode;
        param.resolution = o.resolution;
        if (o.longSide > 0)
            param.resizeLongSide = o.longSide;
        if (o.resizeWidth > 0)
            param.resizeWidth = o.resizeWidth;
        if (o.resizeHeight > 0)
            param.resizeHeight = o.resizeHeight;
    }
    if (given("quality"))
        param.quality = o.quality;
    if (given("dpi"))
        param.dpi = o.dpi;
    // The folder is made absolute against the current directory at the time of this call.
    if (given("output")) {
        param.outType = engine::OutputMode::Folder;
        param.dir = QFileInfo(o.outputDir).absoluteFilePath();
    }
    if (given("no-subfolder"))
        param.createSubFolder = false;
    if (given("no-enlarge"))
        param.noEnlarge = true;
    if (given("keep-tree"))
        param.keepTree = true;
    // Either strip option copies o.metadata, which ParseArguments set from whichever of the two
    // was given.
    if (given("strip") || given("strip-location"))
        param.metadata = o.metadata;
    if (given("existing"))
        param.existing = o.existing;
    if (given("time-limit"))
        param.timeLimitSeconds = o.timeLimitSeconds;
    if (given("name-pattern"))
        param.namePattern = o.namePattern;
    if (given("keep-dates"))
        param.keepDates = true;
    if (given("max-size"))
        param.maxBytes = o.maxBytes;
    // A text mark clears any image mark from the base, and the image branch below does the
    // reverse, so a preset's other mark cannot remain beside the one given.
    if (given("watermark-text")) {
        param.watermark.text = o.watermark.text;
        param.watermark.imagePath.clear();
    }
    if (given("watermark-image")) {
        param.watermark.imagePath = o.watermark.imagePath;
        param.watermark.text.clear();
    }
    if (given("watermark-pos"))
        param.watermark.position = o.watermark.position;
    if (given("watermark-opacity"))
        param.watermark.opacityPct = o.watermark.opacityPct;
    if (given("watermark-size"))
        param.watermark.sizePct = o.watermark.sizePct;
    if (given("watermark-margin"))
        param.watermark.marginPct = o.watermark.marginPct;
    // The thread count always comes from o, never from base. It holds either the -j value or
    // ParseArguments' default.
    param.threadCount = o.threads;
    // Cleared first, so an empty error on return means the merged settings passed both checks
    // below. The checks form one if-else chain, so only the first failure is reported.
    error.clear();
    // Without an output folder there is no tree to recreate: say so rather than ignore it.
    if (!param.watermark.imagePath.isEmpty() && !QFileInfo(param.watermark.imagePath).isFile())
        error = QStringLiteral("the watermark image '%1' is not a file").arg(param.watermark.imagePath);
    else if (param.keepTree && param.outType != engine::OutputMode::Folder)
        error = given("keep-tree")
            ? QStringLiteral("--keep-tree needs an output folder (-o DIR)")
            : QStringLiteral("the preset keeps the folder tree but has no output folder: add -o DIR");
    return param;
}

CliOptions ParseArguments(const QStringList& arguments, int defaultThreads)
{
    CliOptions o;
    // A defaultThreads of 0 or less becomes 1, so there is always at least one worker.
    o.threads = defaultThreads < 1 ? 1 : defaultThreads;

    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption listFormats(QStringLiteral("list-formats"));
    const QCommandLineOption sandboxStatus(QStringLiteral("sandbox-status"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption noSubFolder(QStringLiteral("no-subfolder"));
    const QCommandLineOption format(QStringList{QStringLiteral("f"), QStringLiteral("format")}, QString(),
                                    QStringLiteral("NAME"));
    const QCommandLineOption resolution(QStringList{QStringLiteral("r"), QStringLiteral("resolution")}, QString(),
                                        QStringLiteral("PCT"));
    const QCommandLineOption quality(QStringList{QStringLiteral("q"), QStringLiteral("quality")}, QString(),
                                     QStringLiteral("N"));
    const QCommandLineOption dpi(QStringLiteral("dpi"), QString(), QStringLiteral("N"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("DIR"));
    const QCommandLineOption threads(QStringList{QStringLiteral("j"), QStringLiteral("threads")}, QString(),
                                     QStringLiteral("N"));
    const QCommandLineOption budget(QStringLiteral("memory-budget"), QString(), QStringLiteral("MIB"));
    const QCommandLineOption timeLimit(QStringLiteral("time-limit"), QString(), QStringLiteral("S"));
    const QCommandLineOption longSide(QStringLiteral("long-side"), QString(), QStringLiteral("N"));
    const QCommandLineOption fit(QStringLiteral("fit"), QString(), QStringLiteral("WxH"));
    const QCommandLineOption width(QStringLiteral("width"), QString(), QStringLiteral("N"));
    const QCommandLineOption height(QStringLiteral("height"), QString(), QStringLiteral("N"));
    const QCommandLineOption noEnlarge(QStringLiteral("no-enlarge"));
    const QCommandLineOption keepTree(QStringLiteral("keep-tree"));

    QCommandLineParser parser;
    parser.addOptions(
        {help, version, listFormats, json, noSubFolder, format, resolution, quality, dpi, output, threads, budget});
    parser.addOptions({longSide, fit, width, height, noEnlarge, keepTree});
    const QCommandLineOption stripLocation(QStringLiteral("strip-location"));
    const QCommandLineOption strip(QStringLiteral("strip"));
    parser.addOptions({stripLocation, strip, sandboxStatus, timeLimit});
    const auto valued = [](const char* name, const char* value) {
        return QCommandLineOption(QLatin1String(name), QString(), QLatin1String(value));
    };
    const QCommandLineOption existing = valued("existing", "WHAT"), namePattern = valued("name-pattern", "PATTERN"),
                             maxSize = valued("max-size", "SIZE"), preset = valued("preset", "NAME"),
                             savePreset = valued("save-preset", "NAME");
    const QCommandLineOption keepDates(QStringLiteral("keep-dates")), listPresets(QStringLiteral("list-presets"));
    const QCommandLineOption markText = valued("watermark-text", "TEXT"), markImage = valued("watermark-image", "FILE"),
                             markPos = valued("watermark-pos", "WHERE"),
                             markOpacity = valued("watermark-opacity", "PCT"),
                             markSize = valued("watermark-size", "PCT"), markMargin = valued("watermark-margin", "PCT");
    parser.addOptions({existing, namePattern, maxSize, preset, savePreset, keepDates, listPresets});
    parser.addOptions({markText, markImage, markPos, markOpacity, markSize, markMargin});
    const QCommandLineOption filesFrom(QStringLiteral("files-from"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption nul(QStringList{QStringLiteral("0"), QStringLiteral("null")});
    const QCommandLineOption shard(QStringLiteral("shard"), QString(), QStringLiteral("K/N"));
    const QCommandLineOption journal(QStringLiteral("journal"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption mergeJournals(QStringLiteral("merge-journals"));
    parser.addOptions({filesFrom, nul, shard, journal, mergeJournals});
    // QCommandLineParser takes the first element as the program name, so one is put in front of
    // the arguments. An unknown option or a missing value ends parsing here with the parser's own
    // message, and every other field stays at its default.
    if (!parser.parse(QStringList{QStringLiteral("norvale-cli")} + arguments)) {
        o.error = parser.errorText();
        return o;
    }
    // The conversion options given, by long name: they override a preset.
    for (const QCommandLineOption* option :
         {&noSubFolder, &format,    &resolution, &quality,   &dpi,           &output,      &longSide, &fit,
          &width,       &height,    &noEnlarge,  &keepTree,  &stripLocation, &strip,       &existing, &namePattern,
          &maxSize,     &keepDates, &markText,   &markImage, &markPos,       &markOpacity, &markSize, &markMargin}) {
        // names().constLast() is the long name when an option also has a short one, e.g. "format"
        // for -f/--format. That is the spelling ConversionParam's given() looks for.
        if (parser.isSet(*option))
            o.given.append(option->names().constLast());
    }
    o.listPresets = parser.isSet(listPresets);
    o.preset = parser.value(preset);
    o.savePreset = parser.value(savePreset);
    o.keepDates = parser.isSet(keepDates);
    o.namePattern = parser.value(namePattern);
    o.watermark.text = parser.value(markText);
    // Made absolute against the current directory at parse time; ConversionParam later checks that
    // the path is a file.
    if (parser.isSet(markImage))
        o.watermark.imagePath = QFileInfo(parser.value(markImage)).absoluteFilePath();
    o.help = parser.isSet(help);
    o.version = parser.isSet(version);
    o.listFormats = parser.isSet(listFormats);
    o.sandboxStatus = parser.isSet(sandboxStatus);
    o.json = parser.isSet(json);
    o.subFolder = !parser.isSet(noSubFolder);
    o.paths = parser.positionalArguments();
    o.noEnlarge = parser.isSet(noEnlarge);
    o.keepTree = parser.isSet(keepTree);

    // The first bad value is the one reported.
    const auto number = [&](const QCommandLineOption& option, const char* name, int low, int high, int& out) {
        if (o.error.isEmpty() && parser.isSet(option))
            ParseInt(QLatin1String(name), parser.value(option), low, high, out, o.error);
    };
    if (parser.isSet(format))
        ParseFormat(parser.value(format), o.format, o.error);
    // Ranges are inclusive: --resolution 200 is accepted, while --dpi 71 or --threads 0 is
    // refused.
    number(resolution, "--resolution", 1, 200, o.resolution);
    number(quality, "--quality", 1, 100, o.quality);
    number(dpi, "--dpi", 72, 1000, o.dpi);
    number(threads, "--threads", 1, 256, o.threads);
    // The upper bound 1 << 20 is 1048576 MiB.
    number(budget, "--memory-budget", 64, 1 << 20, o.memoryBudgetMiB);
    // 7 * 24 * 3600 is 604800 seconds, one week. 0 is allowed and, per the help text, means a
    // limit worked out per file.
    number(timeLimit, "--time-limit", 0, 7 * 24 * 3600, o.timeLimitSeconds);
    // One way to choose the size; the percentage counts as one.
    const std::pair<const QCommandLineOption*, const char*> sizeOptions[] = {{&resolution, "--resolution"},
                                                                             {&longSide, "--long-side"},
                                                                             {&fit, "--fit"},
                                                                             {&width, "--width"},
                                                                             {&height, "--height"}};
    QStringList sizesGiven;
    // The percentage counts as a size choice. For example, -r 50 --width 800 collects
    // "--resolution" and "--width" and is refused with "--resolution and --width cannot be used
    // together...".
    for (const auto& [option, name] : sizeOptions) {
        if (parser.isSet(*option))
            sizesGiven.append(QLatin1String(name));
    }
    if (o.error.isEmpty() && sizesGiven.size() > 1)
        o.error = QStringLiteral("%1 cannot be used together: choose one way to size the images")
                      .arg(sizesGiven.join(QStringLiteral(" and ")));
    // The chain below takes the mode from the first of --long-side, --fit, --width and --height
    // that was given; with only -r, or none of them, resizeMode keeps its default. The mode is set
    // even when an earlier error stands, but its value is parsed only while none does.
    const int maxSide = engine::CImgParam::kMaxSide;
    if (parser.isSet(longSide)) {
        o.resizeMode = engine::ResizeMode::LongSide;
        number(longSide, "--long-side", 1, maxSide, o.longSide);
    } else if (parser.isSet(fit)) {
        o.resizeMode = engine::ResizeMode::Fit;
        if (o.error.isEmpty())
            ParseBox(parser.value(fit), o.resizeWidth, o.resizeHeight, o.error);
    } else if (parser.isSet(width)) {
        o.resizeMode = engine::ResizeMode::Width;
        number(width, "--width", 1, maxSide, o.resizeWidth);
    } else if (parser.isSet(height)) {
        o.resizeMode = engine::ResizeMode::Height;
        number(height, "--height", 1, maxSide, o.resizeHeight);
    }
    // Giving both is refused. Otherwise --strip keeps only the colour profile, and
    // --strip-location drops the location data.
    if (parser.isSet(stripLocation) && parser.isSet(strip) && o.error.isEmpty())
        o.error =
            QStringLiteral("--strip-location and --strip cannot be combined (--strip already removes the location)");
    else if (parser.isSet(strip))
        o.metadata = engine::MetadataChoice::ColourProfileOnly;
    else if (parser.isSet(stripLocation))
        o.metadata = engine::MetadataChoice::NoLocation;
    if (o.error.isEmpty() && parser.isSet(output)) {
        o.outputDir = parser.value(output);
        // "-o ''" sets the option but names no folder, so it is refused here.
        if (o.outputDir.isEmpty())
            o.error = QStringLiteral("--output needs a folder");
    }
    // Runs after the checks above, and each of its own checks waits on an empty o.error, so an
    // earlier bad value still wins.
    ParseNewChoices(parser, o);
    o.filesFrom = parser.value(filesFrom);
    o.nulSeparated = parser.isSet(nul);
    o.journal = parser.value(journal);
    o.mergeJournals = parser.isSet(mergeJournals);
    if (o.error.isEmpty() && parser.isSet(shard))
        ParseShard(parser.value(shard), o.shard, o.error);
    // An empty --files-from value is refused; "-" is a valid value that, per the message, means
    // standard input.
    if (o.error.isEmpty() && parser.isSet(filesFrom) && o.filesFrom.isEmpty())
        o.error = QStringLiteral("--files-from needs a file, or - for standard input");
    if (o.error.isEmpty() && parser.isSet(journal) && o.journal.isEmpty())
        o.error = QStringLiteral("--journal needs a file");
    // -0 only changes how a --files-from list is split, so giving it without a list is refused.
    if (o.error.isEmpty() && o.nulSeparated && o.filesFrom.isEmpty())
        o.error = QStringLiteral("-0 only applies to --files-from");
    const bool listed = !o.filesFrom.isEmpty();
    // A run needs input unless it only prints help, the version, or the format or preset lists, or
    // saves a preset. --merge-journals with no paths gets its own message.
    if (o.error.isEmpty() && !o.help && !o.version && !o.listFormats && !o.listPresets && o.savePreset.isEmpty() &&
        o.paths.isEmpty() && !listed)
        o.error = o.mergeJournals ? QStringLiteral("--merge-journals needs at least one journal")
                                  : QStringLiteral("no input: name at least one file or folder");
    return o;
}

QString HelpText()
{
    // The ranges and defaults quoted in this text repeat those checked in ParseArguments
    // (--resolution 1..200, --dpi 72..1000, --memory-budget at least 64), so a change to one needs
    // the same change here.
    return QStringLiteral(
        "Usage: norvale-cli [options] PATH...\n"
        "Converts image files, and the images in folders (walked recursively), to one format.\n"
        "A walk never lists its own output folder (the \"Norvale\" sub-folder, or -o DIR inside it).\n"
        "\n"
        "Options:\n"
        "  -f, --format NAME      output format (default JPG; see --list-formats)\n"
        "  -r, --resolution PCT   scale in percent, 1..200 (default 100)\n"
        "      --long-side N      make the longer side N pixels (aspect kept)\n"
        "      --fit WxH          make the image as large as fits inside W x H pixels (aspect kept)\n"
        "      --width N          make the width N pixels (aspect kept)\n"
        "      --height N         make the height N pixels (aspect kept)\n"
        "                         (one of -r, --long-side, --fit, --width, --height; sizes are of the\n"
        "                         upright image; -r truncates to whole pixels, the others round to the\n"
        "                         nearest pixel)\n"
        "      --no-enlarge       never make an image larger, in any of these\n"
        "  -q, --quality N        quality 1..100 (default 100)\n"
        "      --dpi N            write this density, 72..1000 (default: unchanged)\n"
        "  -o, --output DIR       write into DIR (default: beside each source)\n"
        "      --no-subfolder     do not put outputs into a \"Norvale\" sub-folder\n"
        "      --keep-tree        with -o (required), recreate each given folder (by its name; a second\n"
        "                         folder of the same name gets name(1)) and its sub-folders in DIR\n"
        "                         instead of putting every file into DIR itself\n"
        "      --existing WHAT    when an output's name is taken: rename (default: x(1).png, x(2).png...),\n"
        "                         skip (keep the old file; the source is reported as skipped) or replace\n"
        "                         (the old file is replaced once the new one is complete; never the\n"
        "                         source itself, nor another output of the same run)\n"
        "      --name-pattern P   name outputs by the pattern P: {name} the source's name, {n} its number\n"
        "                         in the list ({n:03} zero-padded to 3 digits), {date} when it was taken\n"
        "                         (EXIF, else the file's time; {date:yyyyMMdd-HHmmss} sets the format,\n"
        "                         default yyyy-MM-dd), {w} and {h} the output's pixels, {format} its\n"
        "                         extension; {{ and }} are braces. A name with '/', '..' or a control\n"
        "                         character, or over 255 bytes, stops the run before any file is written\n"
        "      --keep-dates       give each output its source's modification time\n"
        "      --max-size SIZE    JPG, JPEG, WEBP, AVIF and JXL: the highest quality (up to -q) whose\n"
        "                         output is at most SIZE (500K, 2M; K and M are 1000s, KiB and MiB\n"
        "                         1024s), found in at most 9 encodes; a file that does not fit even at\n"
        "                         quality 1 fails with the size it reached\n"
        "      --watermark-text T   draw the text T on every output, after resizing\n"
        "      --watermark-image F  draw the image F on every output instead\n"
        "      --watermark-pos P  top-left, top, top-right, left, centre, right, bottom-left, bottom or\n"
        "                         bottom-right (default bottom-right)\n"
        "      --watermark-size PCT     the mark's width in percent of the output's, 1..100 (default 20)\n"
        "      --watermark-opacity PCT  1..100 (default 50)\n"
        "      --watermark-margin PCT   distance from the edges in percent of the shorter side, 0..50\n"
        "                         (default 2)\n"
        "      --preset NAME      start from the settings of preset NAME; options given override them\n"
        "      --save-preset NAME store the settings of this command line (over --preset, if given) as\n"
        "                         preset NAME; without PATH nothing is converted\n"
        "      --list-presets     print the names of the saved presets\n"
        "                         (presets are files in $XDG_CONFIG_HOME/norvale/presets/)\n"
        "  -j, --threads N        files converted at once (default: hardware threads / 2)\n"
        "      --memory-budget MIB  memory one file may use, at least 64 (default: memory / (threads + 1),\n"
        "                         at most 4096); larger images are refused from their header. Unless\n"
        "                         given, at most 1024 of it is held in memory, the rest cached on disk\n"
        "      --time-limit S     seconds one file may take (default 0: 120 plus 3 per megapixel read and\n"
        "                         written); whatever the limit, a file whose conversion shows no\n"
        "                         progress and uses no processor time for 30 s is stopped\n"
        "      --json             print one JSON object per file (with its input and output bytes), then\n"
        "                         a summary, on stdout\n"
        "      --files-from FILE  also convert the files (or folders) listed in FILE, one per line\n"
        "                         (- reads standard input); names are taken byte for byte, and\n"
        "                         relative ones are relative to the folder that holds FILE\n"
        "  -0, --null             the list is separated by NUL bytes (find -print0)\n"
        "      --shard K/N        convert only shard K of N (K from 0 to N-1): a file's shard comes from\n"
        "                         its path as listed, so N runs cover the files exactly once in any order\n"
        "      --journal FILE     append one line per finished file to FILE; a run with the same journal\n"
        "                         skips the files it records as done whose output is unchanged\n"
        "      --merge-journals JOURNAL...  print the summary of journals together (with --json, as JSON)\n"
        "      --strip-location   leave out GPS tags and place names (EXIF, XMP, IPTC)\n"
        "      --strip            leave out all metadata but the colour profile\n"
        "      --list-formats     print the readable and writable formats\n"
        "      --sandbox-status   print what locks the conversion helpers down (each file is decoded\n"
        "                         in a helper process that reaches no file but its own and its image)\n"
        "      --version          print the version\n"
        "  -h, --help             print this help\n"
        "\n"
        "The summary on stderr gives the bytes read and written.\n"
        "Exit status: 0 all converted (or kept), 1 some failed, 2 usage error or bad preset,\n"
        "130 interrupted.\n");
}

namespace {

// Joins the names with single spaces, in the order the rows come.
QString NameList(const std::vector<engine::CImgFormatInfo>& rows)
{
    QStringList names;
    for (const engine::CImgFormatInfo& row : rows)
        names.append(row.name);
    return names.join(u' ');
}

}  // namespace

// Prints each list's count before its names, e.g. "Readable (3): A B C", then the writable line,
// each ending in a newline.
QString FormatListText()
{
    const auto readable = engine::GetOfferedInputFormats();
    const auto writable = engine::GetOfferedOutputFormats();
    return QStringLiteral("Readable (%1): %2\nWritable (%3): %4\n")
        .arg(readable.size())
        .arg(NameList(readable))
        .arg(writable.size())
        .arg(NameList(writable));
}

}  // namespace cli
