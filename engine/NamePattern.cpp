/*
 * Expands output-name patterns by scanning the pattern once, copying literal text, turning doubled
 * braces into one, and handing each "{key}" or "{key:argument}" to Field, which takes the value
 * from NameFields. Errors travel through the `error` out-parameter: Field sets it, and
 * ExpandNamePattern stops with an empty result as soon as it is non-empty. UnsafeNameReason then
 * vets an expanded title, and PatternUsesDate lets callers avoid fetching a date the pattern never
 * asks for.
 */
#include "NamePattern.h"

#include "Text.h"

namespace engine {

namespace {

// A null `argument` means the field had no colon; the plain fields accept only that form, so
// "{w:5}" falls through to the unknown-field error.
QString Field(const QString& key, const QString& argument, const NameFields& fields, QString& error)
{
    if (key == QLatin1String("name") && argument.isNull())
        return fields.name;
    if (key == QLatin1String("w") && argument.isNull())
        return QString::number(fields.width);
    if (key == QLatin1String("h") && argument.isNull())
        return QString::number(fields.height);
    if (key == QLatin1String("format") && argument.isNull())
        return fields.format;
    if (key == QLatin1String("n")) {
        bool ok = true;
        // Example: "{n:03}" gives width 3, so number 7 becomes "007"; "{n}" gives width 0, no
        // padding. An empty but non-null argument ("{n:}") is refused.
        const int width = argument.isNull() ? 0 : argument.toInt(&ok, 10);
        if (!ok || width < 0 || width > 9 || (!argument.isNull() && argument.isEmpty())) {
            error = shell::Text::tr("序号宽度“%1”无效，应为 0 到 9 的数字，例如 {n:03}").arg(argument);
            return {};
        }
        return QStringLiteral("%1").arg(fields.number, width, 10, QLatin1Char('0'));
    }
    if (key == QLatin1String("date")) {
        const QString format = argument.isNull() ? QStringLiteral("yyyy-MM-dd") : argument;
        const QString text = fields.date.toString(format);
        // An empty format, or a valid date that formats to nothing, is an error; an invalid date
        // with a good format yields an empty string without error.
        if (format.isEmpty() || (fields.date.isValid() && text.isEmpty())) {
            error = shell::Text::tr("日期格式“%1”无效").arg(argument);
            return {};
        }
        return text;
    }
    error = shell::Text::tr("命名规则中有未知的字段“{%1}”").arg(argument.isNull() ? key : key + u':' + argument);
    return {};
}

}  // namespace

QString ExpandNamePattern(const QString& pattern, const NameFields& fields, QString& error)
{
    error.clear();
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // The doubled-brace test comes first, so "{{" and "}}" are literals even where a lone "}"
        // would be an error.
        if ((c == u'{' || c == u'}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == u'}') {
            error = shell::Text::tr("命名规则中的“}”没有对应的“{”");
            return {};
        }
        if (c != u'{') {
            out += c;
            continue;
        }
        // The field ends at the first "}" after the "{", so a field cannot contain braces; a
        // second "{", as in "{a{b}", becomes part of the key.
        const qsizetype close = pattern.indexOf(u'}', i + 1);
        if (close < 0) {
            error = shell::Text::tr("命名规则中的“{”没有闭合");
            return {};
        }
        const QString inside = pattern.mid(i + 1, close - i - 1);
        const qsizetype colon = inside.indexOf(u':');
        const QString key = colon < 0 ? inside : inside.left(colon);
        const QString argument = colon < 0 ? QString() : inside.mid(colon + 1);
        // A colon with nothing after it becomes an empty non-null argument, keeping "{key:}"
        // distinct from "{key}".
        out += Field(key, argument.isNull() && colon >= 0 ? QStringLiteral("") : argument, fields, error);
        if (!error.isEmpty())
            return {};
        // The loop's increment then steps past the closing brace.
        i = close;
    }
    return out;
}

QString UnsafeNameReason(const QString& title, const QString& extension)
{
    if (title.isEmpty())
        return shell::Text::tr("文件名为空");
    if (title == QLatin1String(".") || title == QLatin1String("..") || title.contains(QLatin1String("..")))
        return shell::Text::tr("文件名不能包含“..”");
    for (const QChar c : title) {
        if (c == u'/' || c == u'\\')
            return shell::Text::tr("文件名不能包含路径分隔符");
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return shell::Text::tr("文件名不能包含控制字符");
    }
    // Measures the whole name with its dot and extension in UTF-8, so a title of 100 three-byte
    // characters is already 300 bytes and is refused.
    const qsizetype bytes = (title + u'.' + extension).toUtf8().size();
    if (bytes > 255)
        return shell::Text::tr("文件名长达 %1 字节，超过 255 字节").arg(bytes);
    return {};
}

bool PatternUsesDate(const QString& pattern)
{
    // A plain substring test: "{date}" and "{date:...}" match, and so does the escaped text
    // "{{date".
    return pattern.contains(QLatin1String("{date"));
}

}  // namespace engine
