#pragma once
// Output names from a pattern: "{name}", "{n}" or "{n:03}" (the file's number in the list,
// zero-padded to the width given), "{date}" or "{date:yyyyMMdd}" (when it was taken, see
// DateTaken; Qt date format, "yyyy-MM-dd" by default), "{w}" and "{h}" (output pixels),
// "{format}" (output extension). "{{" and "}}" stand for braces.
#include <QDateTime>
#include <QString>

namespace engine {

// What one output's name is made of.
struct NameFields {
    QString name;  // the source's title
    int number = 1;
    QDateTime date;
    int width = 0;
    int height = 0;
    QString format;  // the output's extension
};

// The title `pattern` gives for `fields`; empty with `error` set for a pattern that cannot be
// read (an unknown or unclosed field, a bad width or date format).
QString ExpandNamePattern(const QString& pattern, const NameFields& fields, QString& error);

// Why `title` + "." + `extension` cannot be an output's name in its folder (a "/", a control
// character, "." or "..", more than 255 bytes, nothing at all); empty when it can.
QString UnsafeNameReason(const QString& title, const QString& extension);

// True when the pattern's titles depend on the source's date (which costs a file read).
bool PatternUsesDate(const QString& pattern);

}  // namespace engine
