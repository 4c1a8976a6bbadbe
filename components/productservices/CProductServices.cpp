/*
 * Implements the product-services interface on top of an INI file and local files, exported as one
 * static instance. Initialize records its settings once. The config path comes from those
 * settings, or else from config.ini in the program-data folder. Most getters take the mutex and
 * read one key through Value, which opens the INI again on every call, so edits show at the next
 * read. Statistics events are appended as JSON lines beside the config file, with one older
 * generation kept. Signed addresses carry an HMAC-SHA256 over their path and sorted query, keyed
 * by SignKey or a caller's key.
 */
#include "CProductServices.h"
#include "Version.h"

#include "AppFolders.h"
#include "CFileIni.h"
#include "SysPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

namespace productservices {

namespace {

// Until the program says its own version, the one it was built with.
const QString kDefaultVersion = QLatin1String(shell::kVersionNumber);

// Percent-encodes everything but letters, digits and "-._~". For example, "a b&c" becomes
// "a%20b%26c".
QString Encode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Numbers use up to 17 significant digits: 3 gives "3", and 0.1 gives "0.10000000000000001".
// Objects and arrays become compact JSON.
QString JsonText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isNull() || value.isUndefined())
        return {};
    const QJsonDocument nested = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    return QString::fromUtf8(nested.toJson(QJsonDocument::Compact));
}

}  // namespace

// A new UUID per instance, kept for the instance's whole life.
CProductServices::CProductServices()
    : sessionId_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

// The first call wins; later calls are ignored even when their settings differ.
void CProductServices::Initialize(const online::ProductServicesInit& init)
{
    std::lock_guard lock(mutex_);
    if (initialized_)
        return;
    init_ = init;
    initialized_ = true;
}

void CProductServices::SetMainWindow(uintptr_t window)
{
    std::lock_guard lock(mutex_);
    mainWindow_ = window;
}

// Every method in this file that reaches this holds mutex_. Returns empty when there is no
// program-data folder.
QString CProductServices::ConfigPath() const
{
    if (initialized_ && !init_.configPath.isEmpty())
        return init_.configPath;
    const QString folder = shell::AppFolders::ProgramDataFolder();
    return folder.isEmpty() ? QString() : shell::JoinPath(folder, QStringLiteral("config.ini"));
}

QString CProductServices::StatisticsPath() const
{
    const QString config = ConfigPath();
    return config.isEmpty() ? QString()
                            : shell::JoinPath(QFileInfo(config).path(), QString::fromLatin1(kStatisticsFile));
}

// Reads within section kSection.
QString CProductServices::Value(const char* key, const QString& fallback) const
{
    const QString path = ConfigPath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fallback;  // read only: a missing file is not created here
    shell::CFileIni ini;
    ini.Bind(path);
    ini.SetSection(QString::fromLatin1(kSection));
    return ini.ReadText(QString::fromLatin1(key), fallback);
}

// Fetches nothing; it only reports whether the config file exists as a regular file.
bool CProductServices::FetchServerConfig()
{
    std::lock_guard lock(mutex_);
    const QString path = ConfigPath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString CProductServices::ReportSwitch()
{
    std::lock_guard lock(mutex_);
    return Value("Report", QStringLiteral("0"));
}

void CProductServices::StatSetProductKey(const QString& key)
{
    std::lock_guard lock(mutex_);
    statProductKey_ = key;
}

void CProductServices::StatSetAppKey(const QString& key)
{
    std::lock_guard lock(mutex_);
    statAppKey_ = key;
}

void CProductServices::StatStart()
{
    std::lock_guard lock(mutex_);
    statStarted_ = true;
}

void CProductServices::StatSetOption(int option)
{
    std::lock_guard lock(mutex_);
    statOption_ = option;
}

// The first argument is not used. Events are written only while Report is "1".
void CProductServices::SendStatEvent(const QString&, const QString& json)
{
    std::lock_guard lock(mutex_);
    if (Value("Report", QStringLiteral("0")) != QStringLiteral("1"))
        return;
    // One event per line: only a JSON object is accepted, and it is written on a single line.
    QByteArray line = json.toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    // Re-serialized only when the text spans lines; otherwise the bytes are kept as sent.
    if (line.contains('\n') || line.contains('\r'))
        line = document.toJson(QJsonDocument::Compact);
    line.append('\n');

    const QString path = StatisticsPath();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // When appending would pass the limit, the current file replaces "<path>.1" and a fresh file
    // is started, so at most two generations exist. A single line over the limit is still written
    // into the fresh file.
    if (info.exists() && info.size() + line.size() > kStatisticsFileLimit) {
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(path, older);
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

QString CProductServices::LatestVersion()
{
    std::lock_guard lock(mutex_);
    return Value("LatestVersion", kDefaultVersion);
}

QString CProductServices::CurrentVersion()
{
    std::lock_guard lock(mutex_);
    return initialized_ && !init_.version.isEmpty() ? init_.version : kDefaultVersion;
}

QString CProductServices::ConfigValue(const QString& key)
{
    std::lock_guard lock(mutex_);
    const QByteArray name = key.toUtf8();
    return Value(name.constData());
}

QString CProductServices::WebsiteAddress()
{
    std::lock_guard lock(mutex_);
    return Value("Website");
}

bool CProductServices::AdsEnabled()
{
    std::lock_guard lock(mutex_);
    return Value("Ads", QStringLiteral("0")) == QStringLiteral("1");
}

// Returns the productNumber of the settings given to Initialize.
QString CProductServices::VersionForm()
{
    std::lock_guard lock(mutex_);
    return init_.productNumber;
}

// Reads at most 256 bytes and keeps the first 32 hex digits (128 of the 256 bits) of a SHA-256
// over a fixed prefix and the id. Returns empty when the file is unreadable or blank.
QString CProductServices::MachineCode()
{
    // A stable identifier of this machine that does not disclose the machine id itself.
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = file.read(256).trimmed();
    if (id.isEmpty())
        return {};
    return QString::fromLatin1(
        QCryptographicHash::hash("NorvaleConv:" + id, QCryptographicHash::Sha256).toHex().left(32));
}

QString CProductServices::SystemInfo()
{
    return QSysInfo::prettyProductName() + QStringLiteral(";") + QSysInfo::kernelVersion() + QStringLiteral(";") +
        QSysInfo::currentCpuArchitecture();
}

QString CProductServices::UserId()
{
    return {};
}

QString CProductServices::SessionId()
{
    return sessionId_;
}

QString CProductServices::MemberType()
{
    return {};
}

// Returns empty when the key or base is empty or the JSON is not an object. For example,
// {"b":2,"a":"x y"} with path "/Index/About?" and base "B/" gives the query "a=x%20y&b=2". The
// signed part is then "/Index/About?a=x%20y&b=2", and the result is
// "B/Index/About?a=x%20y&b=2&sign=<hex>". With no parameters the result ends in "?sign=".
QString CProductServices::BuildSignedAddress(const QString& paramsJson, const QString& path, const QString& base,
                                             const QString& key)
{
    if (key.isEmpty() || base.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(paramsJson.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    QStringList pairs;  // QJsonObject keeps its keys sorted
    const QJsonObject params = document.object();
    for (auto it = params.begin(); it != params.end(); ++it)
        pairs << Encode(it.key()) + u'=' + Encode(JsonText(it.value()));
    const QString query = pairs.join(u'&');

    QString cleanPath = path;
    // Leading slashes collapse to exactly one.
    while (cleanPath.startsWith(u'/'))
        cleanPath.remove(0, 1);
    cleanPath.prepend(u'/');
    // Paths are given as "Index/UserLogin/About?": the parameters follow a single "?", or an "&"
    // when the path already has a query of its own.
    while (cleanPath.endsWith(u'?') || cleanPath.endsWith(u'&'))
        cleanPath.chop(1);
    QString cleanBase = base;
    while (cleanBase.endsWith(u'/'))
        cleanBase.chop(1);

    // The HMAC covers only path and query, not the base; the signature is 64 lowercase hex digits.
    const QString signedPart = cleanPath + (cleanPath.contains(u'?') ? u'&' : u'?') + query;
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signedPart.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256).toHex();
    QString address = cleanBase + signedPart;
    if (!query.isEmpty())
        address += u'&';
    return address + QStringLiteral("sign=") + QString::fromLatin1(signature);
}

// The key is read under the lock; the address is built after it is released.
QString CProductServices::SignedAddress(const QString& paramsJson, const QString& path, const QString& base)
{
    QString key;
    {
        std::lock_guard lock(mutex_);
        key = Value("SignKey");
    }
    return BuildSignedAddress(paramsJson, path, base, key);
}

QString CProductServices::KeyedAddress(const QString& paramsJson, const QString& path, const QString& base,
                                       const QString& key)
{
    return BuildSignedAddress(paramsJson, path, base, key);
}

// CustomerServiceUrl in the config overrides serviceBase. Only http and https addresses are
// opened, and the third argument is not used.
void CProductServices::OpenCustomerService(const QString& productName, const QString& trigger, int,
                                           const QString& serviceBase)
{
    QString base;
    {
        std::lock_guard lock(mutex_);
        base = Value("CustomerServiceUrl", serviceBase);
    }
    const QUrl url(base);
    if (!url.isValid() || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return;
    const QString address = base + (base.contains(u'?') ? u'&' : u'?') + QStringLiteral("product=") +
        Encode(productName) + QStringLiteral("&trigger=") + Encode(trigger);
    // The address is one argument of the opener: no shell is involved.
    QProcess::startDetached(QStringLiteral("xdg-open"), {address});
}

}  // namespace productservices

// One instance is shared by every caller and built on the first call.
extern "C" __attribute__((visibility("default"))) online::IProductServices* NorvaleCreateProductServices()
{
    static productservices::CProductServices services;
    return &services;
}
