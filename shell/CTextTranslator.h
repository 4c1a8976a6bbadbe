#pragma once
// The program's language pack. Every text is looked up under the context "text", whichever
// context the caller used (layouts translate under their form's name), so one table serves code
// and layouts alike.
#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace shell {

class CTextTranslator : public QTranslator {
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return QTranslator::isEmpty(); }

    // True when the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, in that order) is Chinese:
    // the texts are written in Chinese, so no pack is needed.
    static bool WantsChinese();
    // Installs the English pack unless the user wants Chinese; false when none was installed.
    static bool InstallForUser(QCoreApplication& app);
    // When the program speaks Chinese, Qt's own catalogue for the user's Chinese locale too (from
    // Qt's translations folder), so file dialogs, edit menus and standard buttons speak it as well.
    // False when there is none to load.
    static bool InstallQtForUser(QCoreApplication& app);
    // The locale the user's language names ("zh_TW.UTF-8" gives zh_TW), or C.
    static QLocale UserLocale();
};

}  // namespace shell
