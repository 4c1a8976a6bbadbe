// norvale-cli: lists what the converter reads and writes (conversion follows).
#include "CliOptions.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void Print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const cli::CliOptions options = cli::ParseArguments(app.arguments().mid(1));
    if (!options.error.isEmpty()) {
        Print(stderr, QStringLiteral("norvale-cli: %1\n\n").arg(options.error) + cli::HelpText());
        return 2;
    }
    if (options.help) {
        Print(stdout, cli::HelpText());
        return 0;
    }
    if (options.version) {
        Print(stdout, QStringLiteral("norvale-cli %1\n").arg(QLatin1String(NORVALE_VERSION)));
        return 0;
    }
    if (options.listFormats) {
        Print(stdout, cli::FormatListText());
        return 0;
    }
    Print(stderr, cli::HelpText());
    return 2;
}
