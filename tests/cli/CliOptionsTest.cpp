#include "CliOptions.h"

#include <gtest/gtest.h>

using namespace cli;

TEST(CliOptions, ParsesTheInformationalOptions)
{
    EXPECT_TRUE(ParseArguments({QStringLiteral("--help")}).help);
    EXPECT_TRUE(ParseArguments({QStringLiteral("-h")}).help);
    EXPECT_TRUE(ParseArguments({QStringLiteral("--version")}).version);
    EXPECT_TRUE(ParseArguments({QStringLiteral("--list-formats")}).listFormats);
    const CliOptions bad = ParseArguments({QStringLiteral("--list-formats"), QStringLiteral("--frobnicate")});
    EXPECT_TRUE(bad.error.contains(QStringLiteral("--frobnicate")));
}

TEST(CliOptions, FormatListFollowsTheTableOrder)
{
    const QStringList lines = FormatListText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Readable (82): JPG JPEG PNG BMP TIF WEBP AAI ART ARW AVIF")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Writable (54): JPG JPEG PNG BMP TIF WEBP AAI ART BRF CIN")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" PDF XPM PGM ")));
}
