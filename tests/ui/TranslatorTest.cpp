// Which language the user gets, and that the English pack serves code and layouts alike.
#include "CTextTranslator.h"
#include "Text.h"

#include <gtest/gtest.h>

using shell::CTextTranslator;

TEST(Translator, TheUsersLanguageDecidesBetweenChineseAndEnglish)
{
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lang;
        bool chinese;
    };
    const Case cases[] = {
        {"", "", "zh_CN.UTF-8", true},
        {"", "", "zh_TW.UTF-8", true},
        {"", "", "en_US.UTF-8", false},
        {"", "", "", false},
        {"", "C", "zh_CN.UTF-8", false},  // LC_ALL wins over LANG
        {"", "zh_CN.UTF-8", "en_US.UTF-8", true},
        {"en_GB:zh_CN", "", "zh_CN.UTF-8", false},  // LANGUAGE's first choice wins
        {"zh_CN:en", "", "en_US.UTF-8", true},
    };
    const QByteArray saved[] = {qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    qunsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        qputenv("LANGUAGE", c.language);
        qputenv("LC_ALL", c.lcAll);
        qputenv("LANG", c.lang);
        EXPECT_EQ(CTextTranslator::WantsChinese(), c.chinese) << c.language << "|" << c.lcAll << "|" << c.lang;
    }
    qputenv("LANGUAGE", saved[0]);
    qputenv("LC_ALL", saved[1]);
    qputenv("LC_MESSAGES", saved[2]);
    qputenv("LANG", saved[3]);
}

TEST(Translator, TheEnglishPackAnswersEveryContext)
{
    CTextTranslator pack;
    ASSERT_TRUE(pack.load(QStringLiteral(":/i18n/norvale_en.qm")));
    QCoreApplication::installTranslator(&pack);
    EXPECT_EQ(shell::Text::tr("是否关闭客户端?"), QStringLiteral("Close Norvale?"));
    EXPECT_EQ(shell::Text::tr("成功导出文件%1个，失败文件%2个，失败原因如下").arg(3).arg(1),
              QStringLiteral("3 file(s) exported, 1 failed. Reasons:"));
    // Layouts translate under their form's name.
    EXPECT_EQ(QCoreApplication::translate("XML_MODALDLG", "请稍候，正在努力处理中..."),
              QStringLiteral("Please wait, working on it..."));
    QCoreApplication::removeTranslator(&pack);
    EXPECT_EQ(shell::Text::tr("是否关闭客户端?"), QStringLiteral("是否关闭客户端?"));
}
