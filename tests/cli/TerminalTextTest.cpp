/*
 * Checks that TerminalSafe turns what a terminal would act on into backslash escapes: control
 * characters, a C1 control character and a right-to-left override. A literal backslash is doubled,
 * so plain text cannot pass for an escape. Ordinary and non-ASCII text comes back unchanged.
 */
#include "TerminalText.h"

#include <gtest/gtest.h>

using cli::TerminalSafe;

TEST(TerminalText, EscapesWhatATerminalWouldObey)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("photo.png"), QStringLiteral("photo.png")},
        {QStringLiteral("\x1b[2J\x1b]0;owned\x07.png"), QStringLiteral("\\x1b[2J\\x1b]0;owned\\x07.png")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\x0ab\\x0dc\\x09d")},
        {QString::fromUtf8("\xc2\x9b"
                           "31m"),
         QStringLiteral("\\x9b31m")},  // C1 CSI
        {QString::fromUtf8("gpj.\xe2\x80\xae"
                           "exe"),
         QStringLiteral("gpj.\\u202eexe")},                            // right-to-left override
        {QStringLiteral("back\\x1b"), QStringLiteral("back\\\\x1b")},  // no fake escapes
        {QString::fromUtf8("照片 ü.png"), QString::fromUtf8("照片 ü.png")},
    };
    // The input is printed with a failure, so the failing case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(TerminalSafe(c.in), c.out) << c.in.toStdString();
}
