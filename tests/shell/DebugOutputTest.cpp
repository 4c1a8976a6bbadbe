/*
 * Checks the trace-line format, the pieces debug output emits through a capture hook, and the last
 * error and message texts that CUniteBase keeps.
 */
#include "CUniteBase.h"
#include "DebugOutput.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace shell;

TEST(DebugOutput, TraceLineFormat)
{
    const QDateTime at(QDate(2024, 3, 2), QTime(9, 5, 3, 7));
    // The date is written as yyyyMMdd and the time with dashes and three-digit milliseconds,
    // followed by Type:, the number, a comma and the text. Negative types and non-ASCII text pass
    // through unchanged.
    EXPECT_EQ(FormatTraceLine(at, 1, QStringLiteral("abc")), QStringLiteral("20240302 09-05-03.007 Type:1,abc"));
    const QDateTime late(QDate(1999, 12, 31), QTime(23, 59, 59, 999));
    EXPECT_EQ(FormatTraceLine(late, -4, QStringLiteral("下载")), QStringLiteral("19991231 23-59-59.999 Type:-4,下载"));
}

TEST(DebugOutput, TraceEmitsTheLineThenASeparateLineBreak)
{
    QStringList emitted;
    // The hook collects each emitted piece; passing an empty function afterwards removes it.
    SetDebugCapture([&](const QString& text) { emitted.append(text); });
    TraceLine(2, QStringLiteral("hello"));
    DebugOutput(QStringLiteral("plain"));
    SetDebugCapture({});

    ASSERT_EQ(emitted.size(), 3);
    EXPECT_TRUE(emitted[0].endsWith(QStringLiteral(" Type:2,hello")));
    // The current time varies, so only the length is compared with a sample line of the same
    // format.
    EXPECT_EQ(emitted[0].size(), QStringLiteral("20240302 09-05-03.007 Type:2,hello").size());
    // TraceLine sends the line break as a separate piece, while DebugOutput sends only its text.
    EXPECT_EQ(emitted[1], QStringLiteral("\r\n"));
    EXPECT_EQ(emitted[2], QStringLiteral("plain"));
}

namespace {
class Helper : public CUniteBase {
public:
    // setErr and setMsg take printf-style formats; %ls receives the UTF-16 text from
    // qUtf16Printable.
    void Fail(const char* where, int value) { setErr("Error:failed at %s with %d", where, value); }
    void Note(const QString& text) { setMsg("Msg:%ls", qUtf16Printable(text)); }
};
}  // namespace

TEST(DebugOutput, UniteBaseKeepsTheLastTexts)
{
    Helper helper;
    EXPECT_TRUE(helper.getErr().isEmpty());
    EXPECT_TRUE(helper.getMsg().isEmpty());

    const std::string longWhere(1000, 'x');  // no length limit
    helper.Fail(longWhere.c_str(), 42);
    EXPECT_EQ(helper.getErr(),
              QStringLiteral("Error:failed at ") + QString::fromStdString(longWhere) + QStringLiteral(" with 42"));
    // GetLastErr returns the same text as getErr.
    EXPECT_EQ(helper.GetLastErr(), helper.getErr());
    helper.Note(QStringLiteral("图片"));
    EXPECT_EQ(helper.getMsg(), QStringLiteral("Msg:图片"));
    helper.ClearLastErr();
    helper.clearMsg();
    EXPECT_TRUE(helper.getErr().isEmpty());
    EXPECT_TRUE(helper.GetLastMsg().isEmpty());
}
