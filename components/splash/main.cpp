// The start animation: shows the program's start-up progress, read from the FIFO
// $XDG_RUNTIME_DIR/NorvaleConv, until the program writes "exit:".
//
//   NorvaleSplash [--trace] [--launch PROGRAM [ARGUMENTS...]]
//
// --launch starts the program once the FIFO is open, so it finds its reader; the splash also
// ends when that program ends without "exit:" (a second instance, a failed start). --trace
// prints each line shown. Without an "exit:" the splash gives up after two minutes.
#include "CStartupPipeReader.h"
#include "RuntimeFolder.h"
#include "SplashWindow.h"
#include "SysPath.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <cstdio>

namespace {

constexpr int kGiveUpMs = 120000;
constexpr int kWatchMs = 500;

void Trace(bool on, const QByteArray& line)
{
    if (on) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool trace = args.removeAll(QStringLiteral("--trace")) > 0;
    QString program;
    QStringList programArgs;
    if (!args.isEmpty() && args.first() == QLatin1String("--launch")) {
        if (args.size() < 2) {
            std::fputs("NorvaleSplash: --launch needs a program\n", stderr);
            return 2;
        }
        program = args.at(1);
        programArgs = args.mid(2);
    } else if (!args.isEmpty()) {
        std::fprintf(stderr, "NorvaleSplash: unknown argument '%s'\n", qPrintable(args.first()));
        return 2;
    }

    splash::CStartupPipeReader reader;
    if (!reader.Open(shell::JoinPath(shell::RuntimeFolder(), QStringLiteral("NorvaleConv")))) {
        std::fprintf(stderr, "NorvaleSplash: %s\n", qPrintable(reader.Error()));
        // The program still starts; it simply has no animation.
        if (!program.isEmpty())
            QProcess::startDetached(program, programArgs);
        return 1;
    }

    splash::SplashWindow window;
    QObject::connect(&reader, &splash::CStartupPipeReader::stateChanged, &window, [&](const QString& text) {
        window.SetState(text);
        Trace(trace, "state:" + text.toUtf8() + '\n');
    });
    QObject::connect(&reader, &splash::CStartupPipeReader::progressChanged, &window, [&](int percent) {
        window.SetProgress(percent);
        Trace(trace, "progress:" + QByteArray::number(percent) + '\n');
    });
    QObject::connect(&reader, &splash::CStartupPipeReader::exitRequested, &app, [&] {
        Trace(trace, "exit:\n");
        QCoreApplication::quit();
    });
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();

    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &app, &QCoreApplication::quit);
    giveUp.start(kGiveUpMs);

    // The program runs on its own (detached): the splash may end first without ending it.
    QTimer watch;
    if (!program.isEmpty()) {
        qint64 pid = 0;
        if (!QProcess::startDetached(program, programArgs, QString(), &pid)) {
            std::fprintf(stderr, "NorvaleSplash: cannot start '%s'\n", qPrintable(program));
            return 1;
        }
        QObject::connect(&watch, &QTimer::timeout, &app, [pid] {
            if (::kill(pid_t(pid), 0) != 0)
                QCoreApplication::quit();  // ended without "exit:"
        });
        watch.start(kWatchMs);
    }
    return QApplication::exec();
}
