#include "CliOptions.h"

#include "CImgFormatInfo.h"

namespace cli {

namespace {

// Parses a whole decimal integer within [low, high]; otherwise sets the usage error.
bool ParseInt(const QString& option, const QString& text, int low, int high, int& out, QString& error)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high) {
        error = QStringLiteral("%1 needs a whole number from %2 to %3, not '%4'").arg(option).arg(low).arg(high).arg(text);
        return false;
    }
    out = value;
    return true;
}

bool ParseFormat(const QString& text, QString& out, QString& error)
{
    const QString name = text.toUpper();
    if (!engine::FindOutputFormat(name)) {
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
    bool onlyPaths = false;
    for (qsizetype i = 0; i < arguments.size() && o.error.isEmpty(); ++i) {
        QString argument = arguments[i];
        if (onlyPaths || !argument.startsWith(u'-') || argument == u"-") {
            o.paths.append(argument);
            continue;
        }
        if (argument == u"--") {
            onlyPaths = true;
            continue;
        }
        // "--name=value" as well as "--name value".
        QString inlineValue;
        bool hasInline = false;
        if (argument.startsWith(u"--") && argument.contains(u'=')) {
            inlineValue = argument.mid(argument.indexOf(u'=') + 1);
            argument = argument.left(argument.indexOf(u'='));
            hasInline = true;
        }
        auto value = [&](QString& out) {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(argument);
                return false;
            }
            out = arguments[++i];
            return true;
        };
        QString v;
        if (argument == u"-h" || argument == u"--help")
            o.help = true;
        else if (argument == u"--version")
            o.version = true;
        else if (argument == u"--list-formats")
            o.listFormats = true;
        else if (argument == u"--json")
            o.json = true;
        else if (argument == u"--no-subfolder")
            o.subFolder = false;
        else if (argument == u"-f" || argument == u"--format") {
            if (value(v))
                ParseFormat(v, o.format, o.error);
        } else if (argument == u"-r" || argument == u"--resolution") {
            if (value(v))
                ParseInt(argument, v, 1, 200, o.resolution, o.error);
        } else if (argument == u"-q" || argument == u"--quality") {
            if (value(v))
                ParseInt(argument, v, 1, 100, o.quality, o.error);
        } else if (argument == u"--dpi") {
            if (value(v))
                ParseInt(argument, v, 72, 1000, o.dpi, o.error);
        } else if (argument == u"-j" || argument == u"--threads") {
            if (value(v))
                ParseInt(argument, v, 1, 256, o.threads, o.error);
        } else if (argument == u"--memory-budget") {
            if (value(v))
                ParseInt(argument, v, 64, 1 << 20, o.memoryBudgetMiB, o.error);
        } else if (argument == u"-o" || argument == u"--output") {
            if (value(v)) {
                o.outputDir = v;
                if (v.isEmpty())
                    o.error = QStringLiteral("%1 needs a folder").arg(argument);
            }
        } else {
            o.error = QStringLiteral("unknown option '%1'").arg(argument);
        }
    }
    if (o.error.isEmpty() && !o.help && !o.version && !o.listFormats && o.paths.isEmpty())
        o.error = QStringLiteral("no input: name at least one file or folder");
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
        "  -q, --quality N        quality 1..100 (default 100)\n"
        "      --dpi N            write this density, 72..1000 (default: unchanged)\n"
        "  -o, --output DIR       write into DIR (default: beside each source)\n"
        "      --no-subfolder     do not put outputs into a \"Norvale\" sub-folder\n"
        "  -j, --threads N        files converted at once (default: hardware threads / 2)\n"
        "      --memory-budget MIB  memory one file may use, at least 64 (default: memory / (threads + 1),\n"
        "                         at most 4096); larger images are refused from their header\n"
        "      --json             print one JSON object per file, then a summary, on stdout\n"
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
    const auto readable = engine::GetInputFormats();
    const auto writable = engine::GetOutputFormats();
    return QStringLiteral("Readable (%1): %2\nWritable (%3): %4\n")
        .arg(readable.size())
        .arg(NameList(readable))
        .arg(writable.size())
        .arg(NameList(writable));
}

}  // namespace cli
