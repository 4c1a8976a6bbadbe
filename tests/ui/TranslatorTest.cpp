// Which language the user gets, and that the English pack serves code and layouts alike.
#include "CTextTranslator.h"
#include "Text.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

using shell::CTextTranslator;

// LC_ALL overrides LANG, and the first entry of LANGUAGE overrides both. Both zh_CN and zh_TW
// count as Chinese. Variables set to empty act as absent, so with all three empty the locale is C.
TEST(Translator, TheUsersLanguageDecidesBetweenChineseAndEnglish)
{
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lang;
        bool chinese;
        const char* locale;
    };
    const Case cases[] = {
        {"", "", "zh_CN.UTF-8", true, "zh_CN"},
        {"", "", "zh_TW.UTF-8", true, "zh_TW"},
        {"", "", "en_US.UTF-8", false, "en_US"},
        {"", "", "", false, "C"},
        {"", "C", "zh_CN.UTF-8", false, "C"},  // LC_ALL wins over LANG
        {"", "zh_CN.UTF-8", "en_US.UTF-8", true, "zh_CN"},
        {"en_GB:zh_CN", "", "zh_CN.UTF-8", false, "en_GB"},  // LANGUAGE's first choice wins
        {"zh_CN:en", "", "en_US.UTF-8", true, "zh_CN"},
    };
    // The environment is shared by the whole test process, so the four variables are saved and
    // written back at the end.
    const QByteArray saved[] = {qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    // LC_MESSAGES is unset for the loop so that a value from the environment running the tests
    // cannot change the cases.
    qunsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        qputenv("LANGUAGE", c.language);
        qputenv("LC_ALL", c.lcAll);
        qputenv("LANG", c.lang);
        EXPECT_EQ(CTextTranslator::WantsChinese(), c.chinese) << c.language << "|" << c.lcAll << "|" << c.lang;
        EXPECT_EQ(CTextTranslator::UserLocale().name(), QLatin1String(c.locale)) << c.language << "|" << c.lang;
    }
    qputenv("LANGUAGE", saved[0]);
    qputenv("LC_ALL", saved[1]);
    qputenv("LC_MESSAGES", saved[2]);
    qputenv("LANG", saved[3]);
}

// The English pack is loaded from resources and installed application-wide, so both tr calls and
// QCoreApplication::translate resolve through it.
TEST(Translator, TheEnglishPackAnswersEveryContext)
{
    CTextTranslator pack;
    ASSERT_TRUE(pack.load(QStringLiteral(":/i18n/norvale_en.qm")));
    QCoreApplication::installTranslator(&pack);
    EXPECT_EQ(shell::Text::tr("是否关闭客户端?"), QStringLiteral("Close Norvale?"));
    // The %1 and %2 placeholders survive translation and are filled afterwards: 3 exported and 1
    // failed.
    EXPECT_EQ(shell::Text::tr("成功导出文件%1个，失败文件%2个，失败原因如下").arg(3).arg(1),
              QStringLiteral("3 file(s) exported, 1 failed. Reasons:"));
    // Layouts translate under their form's name.
    EXPECT_EQ(QCoreApplication::translate("XML_MODALDLG", "请稍候，正在努力处理中..."),
              QStringLiteral("Please wait, working on it..."));
    // Once the pack is removed the source text, which is Chinese, comes back unchanged.
    QCoreApplication::removeTranslator(&pack);
    EXPECT_EQ(shell::Text::tr("是否关闭客户端?"), QStringLiteral("是否关闭客户端?"));
}

// Qt's own texts follow the program's language: the file dialog and the edit boxes' menus.
TEST(Translator, QtsOwnTextsAreChineseWhenTheProgramIs)
{
    // The test is skipped rather than failed when Qt's own Chinese catalogue is absent from the Qt
    // translations folder.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) are not installed in " << folder.toStdString();
    const QByteArray saved[] = {qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LANG")};
    // With LANGUAGE and LC_ALL unset, LANG alone decides the language for both calls below.
    qunsetenv("LANGUAGE");
    qunsetenv("LC_ALL");
    // A text counts as Chinese if any character lies in the CJK Unified Ideographs block, U+4E00
    // to U+9FFF.
    const auto chinese = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    };

    qputenv("LANG", "en_US.UTF-8");
    // For an English user InstallQtForUser returns false.
    EXPECT_FALSE(CTextTranslator::InstallQtForUser(*qApp));

    qputenv("LANG", "zh_CN.UTF-8");
    ASSERT_TRUE(CTextTranslator::InstallQtForUser(*qApp));
    // The edit boxes' context menu texts, looked up in the QLineEdit context, come back
    // translated.
    EXPECT_TRUE(chinese(QCoreApplication::translate("QLineEdit", "&Copy")));
    QFileDialog dialog(nullptr, QStringLiteral("添加文件"));
    // The non-native dialog is built from Qt widgets, so its buttons and labels can be found as
    // children and checked.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList texts;
    for (QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
        texts << button->text();
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    // This guards against the loop below passing because it found nothing to check.
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts)
        EXPECT_TRUE(chinese(text)) << text.toStdString();

    // The Qt translators that InstallQtForUser left on the application are removed and deleted,
    // keeping any CTextTranslator. Later tests then see Qt's untranslated texts.
    for (QTranslator* qt : qApp->findChildren<QTranslator*>()) {
        if (!qobject_cast<CTextTranslator*>(qt)) {
            QCoreApplication::removeTranslator(qt);
            delete qt;
        }
    }
    qputenv("LANGUAGE", saved[0]);
    qputenv("LC_ALL", saved[1]);
    qputenv("LANG", saved[2]);
}
