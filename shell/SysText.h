#pragma once
// Text conversions between wide (UTF-16) text and 8-bit encodings. Each names both sides;
// the local 8-bit encoding is the locale's (UTF-8 on a UTF-8 locale).
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <string>

namespace shell {

bool Utf8ToWide(const std::string& utf8, QString& out);
bool AnsiToWide(const std::string& local8, QString& out);
bool WideToUtf8(const QString& wide, std::string& out);
bool WideToOem(const QString& wide, std::string& out);

// Two-step conversions; empty text when a step fails.
std::string AnsiToUtf8(const std::string& local8);
std::string Utf8ToOem(const std::string& utf8);

// Standard Base64 (RFC 4648) with "=" padding and no line breaks.
std::string Base64Encode(const void* bytes, size_t count);
QString Base64EncodeWide(const void* bytes, size_t count);

// Writes the text as UTF-8 to a standard stream and flushes it: the one writer for stdout and
// stderr, whatever the locale.
void WriteUtf8(std::FILE* stream, const QString& text);

}  // namespace shell
