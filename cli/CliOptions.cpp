#include "CliOptions.h"

#include "CImgFormatInfo.h"

namespace cli {

CliOptions ParseArguments(const QStringList& arguments)
{
    CliOptions options;
    for (const QString& argument : arguments) {
        if (argument == u"-h" || argument == u"--help")
            options.help = true;
        else if (argument == u"--version")
            options.version = true;
        else if (argument == u"--list-formats")
            options.listFormats = true;
        else if (argument.startsWith(u'-') && argument.size() > 1)
            options.error = QStringLiteral("unknown option: %1").arg(argument);
        else
            options.paths.append(argument);
        if (!options.error.isEmpty())
            break;
    }
    if (options.error.isEmpty() && !options.paths.isEmpty())
        options.error = QStringLiteral("converting files is not available in this version: %1").arg(options.paths.front());
    return options;
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: norvale-cli [options]\n"
        "Batch image converter.\n"
        "\n"
        "Options:\n"
        "  --list-formats  print the readable and writable formats\n"
        "  --version       print the version\n"
        "  -h, --help      print this help\n");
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
