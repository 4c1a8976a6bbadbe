#pragma once
// Runs the Qt event loop of the test's thread until a condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// False after a generous guard against hangs.
inline bool PumpUntil(const std::function<bool()>& done, int guardMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
