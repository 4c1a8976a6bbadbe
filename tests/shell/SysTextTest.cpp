/*
 * Checks the text conversions between QString, UTF-8 and the local encodings, and Base64 encoding
 * into both std::string and QString.
 */
#include "SysText.h"

#include <gtest/gtest.h>

using namespace shell;

TEST(SysText, Utf8ToWideConvertsAndNeverFailsOnBadBytes)
{
    // The output starts non-empty, so the first check shows that an empty input clears it.
    QString out = QStringLiteral("unchanged");
    EXPECT_TRUE(Utf8ToWide("", out));
    EXPECT_TRUE(out.isEmpty());

    EXPECT_TRUE(Utf8ToWide("\xE5\x9B\xBE\xE7\x89\x87 a", out));
    EXPECT_EQ(out, QStringLiteral("图片 a"));

    // Invalid UTF-8 becomes replacement characters, as the system conversion does.
    EXPECT_TRUE(Utf8ToWide("a\xFF"
                           "b",
                           out));
    EXPECT_EQ(out, QString::fromUtf16(u"a\uFFFDb"));
}

TEST(SysText, RoundTripsThroughUtf8AndTheLocale)
{
    const QString text = QStringLiteral("D:/输出 folder/图片.png");
    std::string utf8;
    ASSERT_TRUE(WideToUtf8(text, utf8));
    QString back;
    ASSERT_TRUE(Utf8ToWide(utf8, back));
    EXPECT_EQ(back, text);

    // Only plain ASCII goes through the locale conversions, because their result for other
    // characters depends on the locale the test runs in.
    std::string local;
    ASSERT_TRUE(WideToOem(QStringLiteral("plain ascii"), local));
    EXPECT_EQ(local, "plain ascii");
    EXPECT_EQ(AnsiToUtf8("plain ascii"), "plain ascii");
    EXPECT_EQ(Utf8ToOem("plain ascii"), "plain ascii");
}

TEST(SysText, Base64EncodesWithPadding)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Every three input bytes become four characters. A last group of one or two bytes is padded
    // with two or one '=', as "f" gives "Zg==" and "fo" gives "Zm8=". The last case checks that
    // the output uses '+' and '/'.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Encode(c.in.data(), c.in.size()), c.out) << c.in;
        EXPECT_EQ(Base64EncodeWide(c.in.data(), c.in.size()), QString::fromStdString(c.out));
    }
}
