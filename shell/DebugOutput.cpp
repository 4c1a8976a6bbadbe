/*
 * Sends all diagnostic text through one sink guarded by a mutex. An installed capture takes every
 * text; without one, stderr gets the text only when NORVALE_DEBUG was 1 at first use. TraceLine
 * stamps a line with FormatTraceLine and emits it.
 */
#include "DebugOutput.h"

#include "SysText.h"

#include <cstdio>
#include <mutex>

namespace shell {

namespace {

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

DebugCapture& Capture()
{
    static DebugCapture capture;
    return capture;
}

bool StderrEnabled()
{
    // Read once on the first call, so later changes to the environment have no effect.
    static const bool enabled = qgetenv("NORVALE_DEBUG") == "1";
    return enabled;
}

}  // namespace

void DebugOutput(const QString& text)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    // The capture runs while the lock is held, and std::mutex is not recursive, so a capture must
    // not call DebugOutput or SetDebugCapture itself.
    if (Capture()) {
        Capture()(text);
        return;
    }
    if (StderrEnabled())
        WriteUtf8(stderr, text);
}

void SetDebugCapture(DebugCapture capture)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    Capture() = std::move(capture);
}

QString FormatTraceLine(const QDateTime& localTime, int type, const QString& text)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // The %.4d and %.2d precisions pad with zeros, so March prints as 03.
    const QString stamp = QString::asprintf("%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d", date.year(), date.month(), date.day(),
                                            time.hour(), time.minute(), time.second(), time.msec());
    return stamp + u' ' + QStringLiteral("Type:%1,").arg(type) + text;
}

void TraceLine(int type, const QString& text)
{
    DebugOutput(FormatTraceLine(QDateTime::currentDateTime(), type, text));
    // Each DebugOutput call takes the lock separately, so the line and its break are two sink
    // calls.
    DebugOutput(QStringLiteral("\r\n"));
}

}  // namespace shell
