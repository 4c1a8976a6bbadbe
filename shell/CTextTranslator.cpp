#include "CTextTranslator.h"

#include <QCoreApplication>

namespace shell {

QString CTextTranslator::translate(const char*, const char* sourceText, const char* disambiguation, int n) const
{
    return QTranslator::translate("text", sourceText, disambiguation, n);
}

bool CTextTranslator::WantsChinese()
{
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (value.isEmpty())
            continue;
        // LANGUAGE is a priority list ("en_US:zh_CN"): its first entry decides.
        const QString first = value.section(u':', 0, 0);
        if (first == QLatin1String("C") || first == QLatin1String("POSIX"))
            return false;
        return first.startsWith(QLatin1String("zh"));
    }
    return false;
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
