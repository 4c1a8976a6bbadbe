#include "CTextTranslator.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace shell {

QString CTextTranslator::translate(const char*, const char* sourceText, const char* disambiguation, int n) const
{
    return QTranslator::translate("text", sourceText, disambiguation, n);
}

namespace {

// The first entry of the first language variable set, e.g. "zh_CN.UTF-8"; empty when none is.
QString UserLanguage()
{
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value.section(u':', 0, 0);  // LANGUAGE is a priority list: its first entry decides
    }
    return {};
}

}  // namespace

bool CTextTranslator::WantsChinese()
{
    return UserLanguage().startsWith(QLatin1String("zh"));
}

QLocale CTextTranslator::UserLocale()
{
    const QString name = UserLanguage().section(u'.', 0, 0).section(u'@', 0, 0);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return QLocale::c();
    return QLocale(name);
}

bool CTextTranslator::InstallQtForUser(QCoreApplication& app)
{
    if (!WantsChinese())
        return false;  // Qt speaks English by itself, as the program then does
    auto* qt = new QTranslator(&app);
    if (!qt->load(UserLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

bool CTextTranslator::InstallForUser(QCoreApplication& app)
{
    if (WantsChinese())
        return false;
    auto* pack = new CTextTranslator(&app);
    if (!pack->load(QStringLiteral(":/i18n/norvale_en.qm"))) {
        delete pack;
        return false;
    }
    return QCoreApplication::installTranslator(pack);
}

}  // namespace shell
