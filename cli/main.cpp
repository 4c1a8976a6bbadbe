// norvale-cli: converts image files and folders from the command line.
#include "CliOptions.h"
#include "CliRun.h"
#include "JournalSummary.h"
#include "TerminalText.h"
#include "QuillImageConvert.h"
#include "CTextTranslator.h"
#include "Preset.h"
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
    // Only the flag is set here; everything else waits for the event loop.
    g_interrupted = true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    shell::CTextTranslator::InstallForUser(app);  // the engine's messages in the user's language
    // hardware_concurrency may report 0, in which case max makes the default 1 thread; 8 cores
    // give 4.
    const int defaultThreads = std::max(1u, std::thread::hardware_concurrency() / 2);
    const cli::CliOptions options = cli::ParseArguments(app.arguments().mid(1), int(defaultThreads));
    // The help, version, format-list and sandbox queries are answered before options.error is
    // checked, so they work even with otherwise faulty arguments.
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
    if (options.sandboxStatus) {
        // The run is built only for its side effect and discarded without Exec.
        const cli::CliRun run(options, cli::DefaultParam());  // starts the imaging module as a conversion would
        shell::WriteUtf8(stdout, QString::fromUtf8(QuillSandboxStatus()));
        return 0;
    }
    const auto usageError = [](const QString& error) {
        shell::WriteUtf8(stderr, QStringLiteral("norvale-cli: %1\nTry 'norvale-cli --help'.\n").arg(error));
        return 2;
    };
    // Usage problems exit with 2, and failures while working exit with 1.
    if (!options.error.isEmpty())
        return usageError(options.error);
    if (options.listPresets) {
        for (const QString& name : engine::PresetNames())
            shell::WriteUtf8(stdout, name + u'\n');
        return 0;
    }
    // A preset is read whole before anything is done; a damaged one stops the run.
    engine::CImgParam base = cli::DefaultParam();
    QString error;
    if (!options.preset.isNull() && !engine::LoadPreset(options.preset, base, error)) {
        shell::WriteUtf8(stderr, QStringLiteral("norvale-cli: %1\n").arg(error));
        return 2;
    }
    // ConversionParam reports problems through error rather than a return flag.
    const engine::CImgParam param = cli::ConversionParam(options, base, error);
    if (!error.isEmpty())
        return usageError(error);
    if (!options.savePreset.isNull()) {
        if (!engine::SavePreset(options.savePreset, param, error)) {
            shell::WriteUtf8(stderr, QStringLiteral("norvale-cli: %1\n").arg(error));
            return 1;
        }
        shell::WriteUtf8(stderr,
                         QStringLiteral("preset '%1' saved in %2\n")
                             .arg(options.savePreset, engine::PresetPath(options.savePreset)));
        // Saving a preset with no paths ends the program; with paths the run continues under the
        // saved settings.
        if (options.paths.isEmpty())
            return 0;
    }

    // Here the paths name journals of earlier runs, and no image is converted.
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

    cli::CliRun run(options, param);
    // The handlers are installed only after the run exists, since the timer below forwards the
    // flag to it.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QTimer watch;  // signal handlers may only set a flag; the stop happens on the event loop
    QObject::connect(&watch, &QTimer::timeout, [&run] {
        if (g_interrupted)
            run.Interrupt();
    });
    // The flag is polled every 50 ms, so a stop is requested at most that long after the signal.
    watch.start(50);
    return run.Exec();
}
