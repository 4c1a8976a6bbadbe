/*
 * Turns file bytes into a list of lines, then answers lookups and writes by scanning that list on
 * every call. FindSection gives the span from a header to the next header, FindKey searches inside
 * it, and SetValue edits or inserts a single line. No index is cached, so each call sees the lines
 * as last changed. ToUtf16Bytes rebuilds the file from the lines.
 */
#include "IniDocument.h"

#include <QStringDecoder>

namespace shell {

namespace {

std::optional<QString> SectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    // "[ Main ] x" gives "Main"; with no ']' the whole rest after '[' is taken.
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

bool KeyMatches(const QString& line, const QString& key)
{
    const qsizetype equals = line.indexOf(u'=');
    // Only the text before the first '=' is the key, so a line without '=' never matches.
    return equals >= 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

QString DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2, (bytes.size() - 2) & ~qsizetype(1)));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2, (bytes.size() - 2) & ~qsizetype(1)));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromLocal8Bit(bytes);
}

}  // namespace

IniDocument IniDocument::FromBytes(const QByteArray& bytes)
{
    IniDocument document;
    QString text = DecodeText(bytes);
    text.remove(QChar(0));  // stray zeros from a damaged file would end values early elsewhere
    // CR LF is replaced first so it becomes one break and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    document.lines_ = text.split(u'\n');
    // A final line break leaves an empty last element. Dropping it keeps each load and save from
    // adding a blank line.
    if (!document.lines_.isEmpty() && document.lines_.back().isEmpty())
        document.lines_.removeLast();
    return document;
}

std::optional<IniDocument::Span> IniDocument::FindSection(const QString& section) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const std::optional<QString> name = SectionName(lines_[i]);
        if (!name || name->compare(section, Qt::CaseInsensitive) != 0)
            continue;
        Span span{i, i + 1};
        // The span runs to the next header or to the end, so blank and comment lines belong to the
        // section above them.
        while (span.end < lines_.size() && !SectionName(lines_[span.end]))
            ++span.end;
        return span;
    }
    return std::nullopt;
}

qsizetype IniDocument::FindKey(const Span& span, const QString& key) const
{
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        if (KeyMatches(lines_[i], key))
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::Value(const QString& section, const QString& key) const
{
    const std::optional<Span> span = FindSection(section);
    if (!span)
        return std::nullopt;
    const qsizetype line = FindKey(*span, key);
    if (line < 0)
        return std::nullopt;
    const QString& text = lines_[line];
    // Everything after the first '=' is the value, trimmed, so "a = b = c" gives "b = c".
    return text.mid(text.indexOf(u'=') + 1).trimmed();
}

void IniDocument::SetValue(const QString& section, const QString& key, const QString& value)
{
    const QString entry = key + u'=' + value;
    std::optional<Span> span = FindSection(section);
    if (!span) {
        // A missing section is appended at the end of the text, with the key.
        lines_.append(u'[' + section + u']');
        lines_.append(entry);
        return;
    }
    const qsizetype line = FindKey(*span, key);
    if (line >= 0) {
        lines_[line] = entry;
        return;
    }
    qsizetype insertAt = span->end;  // after the section's last non-blank line
    // For lines "[S]", "a=1", "", "", end is 4 and insertAt backs up to 2. The key then goes after
    // a=1 and the blank lines still separate the sections. The loop stops at header+1, so nothing
    // is inserted before the header.
    while (insertAt > span->header + 1 && lines_[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    lines_.insert(insertAt, entry);
}

QByteArray IniDocument::ToUtf16Bytes() const
{
    QString text;
    for (const QString& line : lines_)
        text += line + QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        // Each UTF-16 unit is written low byte first; a surrogate pair passes as two units.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace shell
