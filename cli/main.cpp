// norvale-cli: converts image files and folders from the command line.
#include "CliOptions.h"
#include "CliRun.h"
#include "JournalSummary.h"
#include "TerminalText.h"
#include "CTextTranslator.h"
#include "SysText.h"
#include "Version.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> g_interrupted{false};

void OnSignal(int)
{
    g_interrupted = true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    shell::CTextTranslator::InstallForUser(app);  // the engine's messages in the user's language
    const int defaultThreads = std::max(1u, std::thread::hardware_concurrency() / 2);
    const cli::CliOptions options = cli::ParseArguments(app.arguments().mid(1), int(defaultThreads));
    if (options.help) {
        shell::WriteUtf8(stdout, cli::HelpText());
        return 0;
    }
    if (options.version) {
        shell::WriteUtf8(stdout, QStringLiteral("norvale-cli %1\n").arg(QLatin1String(shell::kVersionText)));
        return 0;
    }
    if (options.listFormats) {
        shell::WriteUtf8(stdout, cli::FormatListText());
        return 0;
    }
    if (!options.error.isEmpty()) {
        shell::WriteUtf8(stderr, QStringLiteral("norvale-cli: %1\nTry 'norvale-cli --help'.\n").arg(options.error));
        return 2;
    }

    if (options.mergeJournals) {
        engine::MergedSummary summary;
        QString error;
        if (!engine::MergeJournals(options.paths, summary, error)) {
            shell::WriteUtf8(stderr, QStringLiteral("norvale-cli: %1\n").arg(cli::TerminalSafe(error)));
            return 1;
        }
        shell::WriteUtf8(stdout, cli::MergedSummaryText(summary, options.json));
        return 0;
    }

    cli::CliRun run(options);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QTimer watch;  // signal handlers may only set a flag; the stop happens on the event loop
    QObject::connect(&watch, &QTimer::timeout, [&run] {
        if (g_interrupted)
            run.Interrupt();
    });
    watch.start(50);
    return run.Exec();
}
