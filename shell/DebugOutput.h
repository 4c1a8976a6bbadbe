#pragma once
// The program's one diagnostic channel. Silent by default; written to stderr when
// NORVALE_DEBUG=1; tests may install a capture to see what was emitted.
#include <QDateTime>
#include <QString>
#include <functional>

namespace shell {

// Emits one text as it is (line breaks only when the text has them).
void DebugOutput(const QString& text);

// Replaces the sink for the whole process; an empty function restores the default.
using DebugCapture = std::function<void(const QString& text)>;
void SetDebugCapture(DebugCapture capture);

// "20240302 09-05-03.007 Type:1,abc" for the given local time, type and text.
QString FormatTraceLine(const QDateTime& localTime, int type, const QString& text);

// Emits the trace line of the current local time, then "\r\n" as a separate text.
void TraceLine(int type, const QString& text);

}  // namespace shell
