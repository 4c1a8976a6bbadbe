#include "CliOptions.h"

#include "CImgFormatInfo.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace cli {

namespace {

// Parses a whole decimal integer within [low, high]; otherwise sets the usage error.
bool ParseInt(const QString& option, const QString& text, int low, int high, int& out, QString& error)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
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
    const QStringList sides = text.split(QRegularExpression(QStringLiteral("[xX]")));
    bool okWidth = false, okHeight = false;
    const int w = sides.size() == 2 ? sides[0].toInt(&okWidth, 10) : 0;
    const int h = sides.size() == 2 ? sides[1].toInt(&okHeight, 10) : 0;
    const int max = engine::CImgParam::kMaxSide;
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
    const QString name = text.toUpper();
    if (!engine::FindOfferedOutputFormat(name)) {
        error = QStringLiteral("unknown output format '%1' (see --list-formats)").arg(text);
        return false;
    }
    out = name;
    return true;
}

}  // namespace

CliOptions ParseArguments(const QStringList& arguments, int defaultThreads)
{
    CliOptions o;
    o.threads = defaultThreads < 1 ? 1 : defaultThreads;

    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption listFormats(QStringLiteral("list-formats"));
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
    parser.addOptions({stripLocation, strip});
    const QCommandLineOption filesFrom(QStringLiteral("files-from"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption nul(QStringList{QStringLiteral("0"), QStringLiteral("null")});
    const QCommandLineOption shard(QStringLiteral("shard"), QString(), QStringLiteral("K/N"));
    const QCommandLineOption journal(QStringLiteral("journal"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption mergeJournals(QStringLiteral("merge-journals"));
    parser.addOptions({filesFrom, nul, shard, journal, mergeJournals});
    if (!parser.parse(QStringList{QStringLiteral("norvale-cli")} + arguments)) {
        o.error = parser.errorText();
        return o;
    }
    o.help = parser.isSet(help);
    o.version = parser.isSet(version);
    o.listFormats = parser.isSet(listFormats);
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
    number(resolution, "--resolution", 1, 200, o.resolution);
    number(quality, "--quality", 1, 100, o.quality);
    number(dpi, "--dpi", 72, 1000, o.dpi);
    number(threads, "--threads", 1, 256, o.threads);
    number(budget, "--memory-budget", 64, 1 << 20, o.memoryBudgetMiB);
    // One way to choose the size; the percentage counts as one.
    const std::pair<const QCommandLineOption*, const char*> sizeOptions[] = {{&resolution, "--resolution"},
                                                                             {&longSide, "--long-side"},
                                                                             {&fit, "--fit"},
                                                                             {&width, "--width"},
                                                                             {&height, "--height"}};
    QStringList sizesGiven;
    for (const auto& [option, name] : sizeOptions) {
        if (parser.isSet(*option))
            sizesGiven.append(QLatin1String(name));
    }
    if (o.error.isEmpty() && sizesGiven.size() > 1)
        o.error = QStringLiteral("%1 cannot be used together: choose one way to size the images")
                      .arg(sizesGiven.join(QStringLiteral(" and ")));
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
    if (parser.isSet(stripLocation) && parser.isSet(strip) && o.error.isEmpty())
        o.error =
            QStringLiteral("--strip-location and --strip cannot be combined (--strip already removes the location)");
    else if (parser.isSet(strip))
        o.metadata = engine::MetadataChoice::ColourProfileOnly;
    else if (parser.isSet(stripLocation))
        o.metadata = engine::MetadataChoice::NoLocation;
    if (o.error.isEmpty() && parser.isSet(output)) {
        o.outputDir = parser.value(output);
        if (o.outputDir.isEmpty())
            o.error = QStringLiteral("--output needs a folder");
    }
    o.filesFrom = parser.value(filesFrom);
    o.nulSeparated = parser.isSet(nul);
    o.journal = parser.value(journal);
    o.mergeJournals = parser.isSet(mergeJournals);
    if (o.error.isEmpty() && parser.isSet(shard))
        ParseShard(parser.value(shard), o.shard, o.error);
    if (o.error.isEmpty() && parser.isSet(filesFrom) && o.filesFrom.isEmpty())
        o.error = QStringLiteral("--files-from needs a file, or - for standard input");
    if (o.error.isEmpty() && parser.isSet(journal) && o.journal.isEmpty())
        o.error = QStringLiteral("--journal needs a file");
    if (o.error.isEmpty() && o.nulSeparated && o.filesFrom.isEmpty())
        o.error = QStringLiteral("-0 only applies to --files-from");
    const bool listed = !o.filesFrom.isEmpty();
    if (o.error.isEmpty() && !o.help && !o.version && !o.listFormats && o.paths.isEmpty() && !listed)
        o.error = o.mergeJournals ? QStringLiteral("--merge-journals needs at least one journal")
                                  : QStringLiteral("no input: name at least one file or folder");
    return o;
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: norvale-cli [options] PATH...\n"
        "Converts image files, and the images in folders (walked recursively), to one format.\n"
        "\n"
        "Options:\n"
        "  -f, --format NAME      output format (default JPG; see --list-formats)\n"
        "  -r, --resolution PCT   scale in percent, 1..200 (default 100)\n"
        "      --long-side N      make the longer side N pixels (aspect kept)\n"
        "      --fit WxH          make the image as large as fits inside W x H pixels (aspect kept)\n"
        "      --width N          make the width N pixels (aspect kept)\n"
        "      --height N         make the height N pixels (aspect kept)\n"
        "                         (one of -r, --long-side, --fit, --width, --height; sizes are of the\n"
        "                         upright image, rounded to the nearest pixel)\n"
        "      --no-enlarge       never make an image larger, in any of these\n"
        "  -q, --quality N        quality 1..100 (default 100)\n"
        "      --dpi N            write this density, 72..1000 (default: unchanged)\n"
        "  -o, --output DIR       write into DIR (default: beside each source)\n"
        "      --no-subfolder     do not put outputs into a \"Norvale\" sub-folder\n"
        "      --keep-tree        with -o, recreate each given folder (by its name) and its sub-folders\n"
        "                         in DIR instead of putting every file into DIR itself\n"
        "  -j, --threads N        files converted at once (default: hardware threads / 2)\n"
        "      --memory-budget MIB  memory one file may use, at least 64 (default: memory / (threads + 1),\n"
        "                         at most 4096); larger images are refused from their header. Unless\n"
        "                         given, at most 1024 of it is held in memory, the rest cached on disk\n"
        "      --json             print one JSON object per file, then a summary, on stdout\n"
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
        "      --version          print the version\n"
        "  -h, --help             print this help\n"
        "\n"
        "Exit status: 0 all converted, 1 some failed, 2 usage error, 130 interrupted.\n");
}

namespace {

QString NameList(const std::vector<engine::CImgFormatInfo>& rows)
{
    QStringList names;
    for (const engine::CImgFormatInfo& row : rows)
        names.append(row.name);
    return names.join(u' ');
}

}  // namespace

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
