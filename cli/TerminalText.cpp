/*
 * Escapes characters in outside text that a terminal would act on, so names and errors print as
 * inert text.
 */
#include "TerminalText.h"

#include <QList>

namespace cli {

namespace {

bool Unsafe(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString TerminalSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Iterating UCS-4 treats a surrogate pair as one code point, keeping an emoji whole while
    // still catching U+202E.
    for (char32_t c : text.toUcs4()) {
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c < 0x100 && Unsafe(c))
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (Unsafe(c))
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

}  // namespace cli
