#pragma once
// Starts a program and waits for it to report a completed start-up: the line "exit:" on the
// start-up pipe (the FIFO the start animation reads, CStartAnimationPipe), which the program
// writes once its window is up. The updater reads the pipe in the animation's place.
#include <QString>
#include <sys/types.h>

namespace tovup {

struct StartupReport {
    bool confirmed = false;
    pid_t pid = 0;  // the started program (0 when it could not be started)
    QString error;  // why the start-up was not confirmed
};

// Starts `program` in its folder; waits at most `timeoutMs` for "exit:" on `pipePath`, and
// stops waiting at once when the program ends first. A program that has not confirmed by then
// is ended.
StartupReport StartAndAwaitStartup(const QString& program, const QString& pipePath, int timeoutMs);

}  // namespace tovup
