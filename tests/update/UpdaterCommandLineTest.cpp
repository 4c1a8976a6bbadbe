// When an update is offered and the exact command line the updater receives.
#include "QtPrint.h"
#include "UpdaterCommandLine.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace online;

// Versions compare as text. "1000" is not newer than "366" because '1' sorts before '3', while
// "3661" is newer because it extends "366". An empty latest version is never offered; an empty
// current version always is.
TEST(UpdaterCommandLineTest, VersionsCompareAsTextNotNumbers)
{
    struct Case {
        const char* latest;
        const char* current;
        bool offered;
    };
    for (const Case& c :
         {Case{"367", "366", true}, Case{"366", "366", false}, Case{"1000", "366", false}, Case{"365", "366", false},
          Case{"", "366", false}, Case{"3661", "366", true}, Case{"366", "", true}}) {
        EXPECT_EQ(IsNewerVersion(QString::fromUtf8(c.latest), QString::fromUtf8(c.current)), c.offered)
            << c.latest << " vs " << c.current;
    }
}

// CompareReleaseNumbers compares digit strings by numeric value at any length. Leading zeros are
// ignored, so "0367" equals "367" and "0" equals "000", and 20-digit values compare correctly.
// Empty text, dots, a sign, a trailing space or non-ASCII digits give no order.
TEST(UpdaterCommandLineTest, ReleaseNumbersCompareAsNumbersOfAnyLength)
{
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    for (const Case& c :
         {Case{"367", "366", 1}, Case{"366", "366", 0}, Case{"1000", "366", 1}, Case{"37", "366", -1},
          Case{"0367", "367", 0}, Case{"9999999999999999999", "366", 1},
          Case{"99999999999999999999", "99999999999999999998", 1}, Case{"0", "000", 0}, Case{"", "366", std::nullopt},
          Case{"3.6.7", "366", std::nullopt}, Case{"-367", "366", std::nullopt}, Case{"367 ", "366", std::nullopt},
          Case{"\u0663\u0666\u0667", "366", std::nullopt}}) {
        EXPECT_EQ(CompareReleaseNumbers(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order)
            << c.a << " vs " << c.b;
    }
}

// An empty result means the source is usable. Otherwise the text names the problem: a missing
// AppServiceBase, a base that is not https (bare host names included), or no built-in key.
TEST(UpdaterCommandLineTest, UpdatesComeOnlyFromHttpsWithAKeyBuiltIn)
{
    const QStringList keys{QStringLiteral("key")};
    EXPECT_TRUE(UpdateSourceProblem(QStringLiteral("https://app.example/"), keys).isEmpty());
    EXPECT_TRUE(UpdateSourceProblem(QString(), keys).contains(QStringLiteral("AppServiceBase")));
    EXPECT_TRUE(UpdateSourceProblem(QStringLiteral("http://app.example/"), keys).contains(QStringLiteral("https")));
    EXPECT_TRUE(UpdateSourceProblem(QStringLiteral("app.example"), keys).contains(QStringLiteral("https")));
    EXPECT_TRUE(UpdateSourceProblem(QStringLiteral("https://app.example/"), {}).contains(QStringLiteral("key")));
}

// Only text that is entirely decimal digits with a value above zero forces an update. Zero, a
// sign, letters, a hex prefix or trailing junk do not.
TEST(UpdaterCommandLineTest, ForceUpdateIsAPositiveDecimalInteger)
{
    struct Case {
        const char* value;
        bool forced;
    };
    for (const Case& c : {Case{"1", true}, Case{"2", true}, Case{"0", false}, Case{"-1", false}, Case{"abc", false},
                          Case{"", false}, Case{"1abc", false}, Case{"0x1", false}}) {
        EXPECT_EQ(IsForcedUpdate(QString::fromUtf8(c.value)), c.forced) << '"' << c.value << '"';
    }
}

// The quotes already around the base are dropped before it is quoted again. The pairs come out
// sorted by key, with oversea set to "0", and every value is wrapped in double quotes so the
// path's space stays inside one argument.
TEST(UpdaterCommandLineTest, PairsAreWrittenInKeyOrderWithQuotedValues)
{
    const auto arguments = UpdaterArguments(MakeUpdaterPairs(QStringLiteral("/opt/nor vale/norvale"),
                                                             QStringLiteral("\"https://app.example/\""),
                                                             QStringLiteral("v=1&b"), 4242, QStringLiteral("367")));
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(*arguments,
              (QStringList{QStringLiteral("/appfile=\"/opt/nor vale/norvale\""), QStringLiteral("/oversea=\"0\""),
                           QStringLiteral("/ppid=\"4242\""), QStringLiteral("/urlbasemain=\"https://app.example/\""),
                           QStringLiteral("/verinfo=\"v=1&b\""), QStringLiteral("/version=\"367\"")}));
    EXPECT_EQ(arguments->join(u' '),
              QStringLiteral("/appfile=\"/opt/nor vale/norvale\" /oversea=\"0\" /ppid=\"4242\" "
                             "/urlbasemain=\"https://app.example/\" /verinfo=\"v=1&b\" /version=\"367\""));
}

// A value that still holds a quote once any outer quotes are removed makes UpdaterArguments give
// nothing, so no extra option can be slipped into the command line.
TEST(UpdaterCommandLineTest, AValueStillHoldingAQuoteRefusesTheCommandLine)
{
    for (const char* version : {"a\"b", "\"a\" /appfile=\"/tmp/evil\"", "\"a\"b\""}) {
        const auto arguments = UpdaterArguments(MakeUpdaterPairs(QStringLiteral("/opt/norvale/norvale"),
                                                                 QStringLiteral("https://app.example/"),
                                                                 QString::fromUtf8(version), 1, QStringLiteral("367")));
        EXPECT_FALSE(arguments.has_value()) << version;
    }
}

// The updater's path is the program's folder with TovUp as the file name; a bare program name
// gives a bare TovUp.
TEST(UpdaterCommandLineTest, UpdaterLiesBesideTheProgram)
{
    EXPECT_EQ(UpdaterPath(QStringLiteral("/opt/norvale/norvale")), QStringLiteral("/opt/norvale/TovUp"));
    EXPECT_EQ(UpdaterPath(QStringLiteral("norvale")), QStringLiteral("TovUp"));
}

// Parsing the written arguments gives back exactly the pairs that were written.
TEST(UpdaterCommandLineTest, UpdaterReadsBackWhatTheProgramWrote)
{
    const UpdaterPairs written =
        MakeUpdaterPairs(QStringLiteral("/opt/nor vale/norvale"), QStringLiteral("https://app.example/"), QString(), 17,
                         QStringLiteral("367"));
    const auto arguments = UpdaterArguments(written);
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(ParseUpdaterArguments(*arguments), written);
    // The same text split at its spaces, as a shell would split it, and unquoted values.
    EXPECT_EQ(ParseUpdaterArguments(arguments->join(u' ').split(u' ')), written);
    // Unquoted values are taken as they are and an item without a leading slash is skipped. The
    // pairs keep the order they arrived in, ppid before appfile.
    const UpdaterPairs plain = ParseUpdaterArguments(
        {QStringLiteral("/ppid=17"), QStringLiteral("stray"), QStringLiteral("/appfile=\"/a b/c\"")});
    EXPECT_EQ(plain,
              (UpdaterPairs{{QStringLiteral("/ppid"), QStringLiteral("17")},
                            {QStringLiteral("/appfile"), QStringLiteral("/a b/c")}}));
}
