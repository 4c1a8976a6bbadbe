/*
 * Used by both the program and the updater. Version checks decide whether an update is offered.
 * MakeUpdaterPairs and UpdaterArguments turn the hand-over into a command line, and
 * ParseUpdaterArguments turns that command line back into the same key-value map.
 */
#include "UpdaterCommandLine.h"

#include "ServiceSettings.h"

#include <QFileInfo>

namespace online {

bool IsNewerVersion(const QString& latest, const QString& current)
{
    return QString::compare(latest, current, Qt::CaseSensitive) > 0;
}

namespace {

// The digits of a plain decimal number without leading zeros ("0" stays); empty when not one.
QString Digits(const QString& text)
{
    if (text.isEmpty())
        return {};
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return {};
    }
    qsizetype zeros = 0;
    // The loop stops one short of the end, so an all-zero text keeps its last digit: "007" gives
    // "7" and "000" gives "0".
    while (zeros + 1 < text.size() && text[zeros] == u'0')
        ++zeros;
    return text.mid(zeros);
}

}  // namespace

std::optional<int> CompareReleaseNumbers(const QString& a, const QString& b)
{
    const QString x = Digits(a);
    const QString y = Digits(b);
    if (x.isEmpty() || y.isEmpty())
        return std::nullopt;
    // Once leading zeros are gone, a longer number is larger: "1000" against "366" gives 1 on
    // length alone. Equal lengths compare digit by digit, so "367" against "366" gives 1.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int order = QString::compare(x, y);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QString UpdateSourceProblem(const QString& baseAddress, const QStringList& publicKeys)
{
    // The checks run in this order, so only the first problem found is reported.
    if (baseAddress.isEmpty())
        return QStringLiteral("no application-service base address (AppServiceBase in config.ini) is set");
    if (!IsHttpsAddress(baseAddress))
        return QStringLiteral("the application-service base address is not https: %1").arg(baseAddress);
    if (publicKeys.isEmpty())
        return QStringLiteral("this build has no public key to check releases with (NORVALE_UPDATE_KEYS)");
    return {};
}

bool IsForcedUpdate(const QString& value)
{
    bool ok = false;
    // Base 10 only: "1" and "12" force an update, while "0", "-3", "1.5", empty text and numbers
    // beyond qlonglong range do not.
    const qlonglong number = value.toLongLong(&ok, 10);
    return ok && number > 0;
}

UpdaterPairs MakeUpdaterPairs(const QString& appFile, const QString& baseAddress, const QString& versionForm,
                              qint64 pid, const QString& announcedVersion)
{
    // std::map keeps the keys sorted, which fixes the argument order UpdaterArguments produces;
    // "/oversea" is always "0".
    return {
        {QStringLiteral("/version"), announcedVersion},  {QStringLiteral("/urlbasemain"), baseAddress},
        {QStringLiteral("/verinfo"), versionForm},       {QStringLiteral("/appfile"), appFile},
        {QStringLiteral("/ppid"), QString::number(pid)}, {QStringLiteral("/oversea"), QStringLiteral("0")},
    };
}

namespace {

QString TrimQuotes(QString value)
{
    while (value.startsWith(u'"'))
        value.remove(0, 1);
    while (value.endsWith(u'"'))
        value.chop(1);
    return value;
}

}  // namespace

std::optional<QStringList> UpdaterArguments(const UpdaterPairs& pairs)
{
    QStringList arguments;
    for (const auto& [key, raw] : pairs) {
        const QString value = TrimQuotes(raw);
        // A quote left inside a value, as in a"b, makes the whole list fail rather than dropping
        // one pair.
        if (value.contains(u'"'))
            return std::nullopt;
        arguments.append(key + QStringLiteral("=\"") + value + u'"');
    }
    return arguments;
}

QString UpdaterPath(const QString& programFile)
{
    // Only '/' counts as a separator: "/opt/app/prog" gives "/opt/app/" followed by the updater
    // name.
    const qsizetype slash = programFile.lastIndexOf(u'/');
    if (slash < 0)
        return QString::fromLatin1(kUpdaterName);
    return programFile.left(slash + 1) + QString::fromLatin1(kUpdaterName);
}

UpdaterPairs ParseUpdaterArguments(const QStringList& arguments)
{
    UpdaterPairs pairs;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const qsizetype equals = argument.indexOf(u'=');
        // equals < 2 requires at least one character between the slash and '=', so "/=x" is
        // skipped.
        if (!argument.startsWith(u'/') || equals < 2)
            continue;
        const QString key = argument.left(equals);
        QString value = argument.mid(equals + 1);
        if (value.startsWith(u'"')) {
            // A quoted value ends at its closing quote, possibly some arguments further on.
            value.remove(0, 1);
            // For the arguments /appfile="/opt/my and app/prog" the value becomes "/opt/my
            // app/prog". A quote that never closes takes in every later argument.
            while (!value.endsWith(u'"') && i + 1 < arguments.size())
                value += u' ' + arguments[++i];
            if (value.endsWith(u'"'))
                value.chop(1);
        }
        pairs[key] = value;
    }
    return pairs;
}

}  // namespace online
