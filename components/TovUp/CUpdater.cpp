#include "CUpdater.h"

#include "CCurlHttpFileMgr.h"
#include "CCurlHttpQuery.h"
#include "CPackageUnpacker.h"
#include "ParentWait.h"
#include "ServiceSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>

namespace tovup {

void Log(const QString& text)
{
    std::fprintf(stderr, "TovUp: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

namespace {

// A GET whose body may not exceed a limit and whose HTTP status must be a success.
class CLimitedQuery : public online::CCurlHttpQuery {
public:
    CLimitedQuery(const std::string& url, int64_t limit)
        : CCurlHttpQuery(url, 15000, 60000)
        , limit_(limit)
    {
    }
    long status() const { return status_; }
    bool tooLarge() const { return tooLarge_; }

protected:
    size_t onWrite(const char* data, size_t size, size_t count) override
    {
        if (int64_t(responseBody().size() + size * count) > limit_) {
            tooLarge_ = true;
            return 0;  // libcurl stops the transfer
        }
        return CCurlHttpQuery::onWrite(data, size, count);
    }
    bool onPerformEnd(int code) override
    {
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status_);
        return code != CURLE_OK || (status_ >= 200 && status_ < 300);
    }

private:
    int64_t limit_;
    long status_ = 0;
    bool tooLarge_ = false;
};

// Waits for the one download of the manager and keeps it within the size limit.
class CDownloadWatch : public online::CCurlHttpFileMgrInterface2 {
public:
    explicit CDownloadWatch(int64_t limit)
        : limit_(limit)
    {
    }
    std::future<bool> finished() { return done_.get_future(); }
    bool tooLarge() const { return tooLarge_; }

    int onFileProgress(online::CCurlHttpFileMgr*, online::CCurlHttpFile*, int64_t downloaded, int64_t total) override
    {
        if (total > limit_ || downloaded > limit_)
            tooLarge_ = true;
        return tooLarge_ ? 1 : 0;
    }
    void onFileFinished(online::CCurlHttpFileMgr*, online::CCurlHttpFile*, bool result) override
    {
        done_.set_value(result);
    }
    bool onFileRetry(online::CCurlHttpFileMgr*, online::CCurlHttpFile*, int64_t attempt) override
    {
        Log(QStringLiteral("download failed, attempt %1 of 3").arg(attempt + 1));
        return tooLarge_;  // a package over the limit stays over it
    }

private:
    int64_t limit_;
    std::atomic<bool> tooLarge_{false};
    std::promise<bool> done_;
};

// Removes the update's work folder however the run ends.
class CFolderRemover {
public:
    explicit CFolderRemover(QString folder)
        : folder_(std::move(folder))
    {
    }
    ~CFolderRemover()
    {
        if (!QDir(folder_).removeRecursively())
            Log(QStringLiteral("could not remove %1 completely").arg(folder_));
    }

private:
    QString folder_;
};

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

CUpdater::CUpdater(UpdaterOptions options)
    : options_(std::move(options))
{
}

bool CUpdater::Fail(const QString& text)
{
    error_ = text;
    return false;
}

CUpdater::Result CUpdater::Run()
{
    if (!QFileInfo(options_.appFile).isAbsolute()) {
        Log(QStringLiteral("the program file is not an absolute path: %1").arg(options_.appFile));
        return BadArguments;
    }
    if (options_.parentPid > 0) {
        Log(QStringLiteral("waiting for process %1 to end").arg(options_.parentPid));
        if (!WaitForProcessEnd(options_.parentPid, options_.parentWaitMs)) {
            Log(QStringLiteral("process %1 still runs after %2 s; nothing was changed")
                    .arg(options_.parentPid)
                    .arg(options_.parentWaitMs / 1000));
            return ProgramStillRunning;
        }
    }
    const bool updated = Update();
    if (updated)
        Log(QStringLiteral("updated %1").arg(programFolder_));
    else
        Log(QStringLiteral("update failed: %1; the installed version stays").arg(error_));
    StartProgram();
    return updated ? Updated : UpdateFailed;
}

bool CUpdater::ParseDescription(const QByteArray& json, const QString& baseAddress, UpdateDescription& description,
                                QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject()) {
        error = QStringLiteral("update.json is not a JSON object: %1").arg(parseError.errorString());
        return false;
    }
    const QJsonObject object = document.object();
    description.version = object.value(QStringLiteral("version")).toString();
    const QString package = object.value(QStringLiteral("package")).toString();
    const QString sha = object.value(QStringLiteral("sha256")).toString();
    if (description.version.isEmpty() || package.isEmpty()) {
        error = QStringLiteral("update.json lacks \"version\" or \"package\"");
        return false;
    }
    description.sha256 = QByteArray::fromHex(sha.toLatin1());
    if (sha.size() != 64 || description.sha256.size() != 32 || description.sha256.toHex() != sha.toLower().toLatin1()) {
        error = QStringLiteral("update.json has no valid \"sha256\": \"%1\"").arg(sha);
        return false;
    }
    const QUrl resolved = QUrl(baseAddress).resolved(QUrl(package));
    description.packageUrl = resolved.toString(QUrl::FullyEncoded);
    if (!resolved.isValid() || !online::IsWebAddress(description.packageUrl)) {
        error = QStringLiteral("the package address is not http or https: %1").arg(package);
        return false;
    }
    return true;
}

bool CUpdater::FetchDescription(UpdateDescription& description)
{
    const QString base = options_.baseAddress;
    if (!online::IsWebAddress(base))
        return Fail(QStringLiteral("the base address is not http or https: %1").arg(base));
    const QString address =
        base + (base.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("update.json");
    CLimitedQuery query(address.toStdString(), options_.maxDescriptionBytes);
    if (!query.perform()) {
        if (query.tooLarge())
            return Fail(QStringLiteral("%1 is larger than %2 bytes").arg(address).arg(options_.maxDescriptionBytes));
        if (query.status() >= 300)
            return Fail(QStringLiteral("%1 answered HTTP %2").arg(address).arg(query.status()));
        return Fail(QStringLiteral("cannot fetch %1: %2 %3").arg(address, query.getErr(), query.getMsg()));
    }
    QString error;
    if (!ParseDescription(QByteArray::fromStdString(query.responseBody()), base, description, error))
        return Fail(error);
    return true;
}

bool CUpdater::Download(const QString& url, const QString& target)
{
    CDownloadWatch watch(options_.maxPackageBytes);
    std::future<bool> finished = watch.finished();
    online::CCurlHttpFileMgr manager;
    manager.setObserver(&watch);
    manager.setRetryCount(2);
    manager.setTimeouts(15000, 60 * 60 * 1000);
    const std::shared_ptr<online::CCurlHttpFile> file = manager.addTo(url.toStdString(), target, 0);
    if (!file || !manager.start())
        return Fail(QStringLiteral("cannot start the download of %1: %2").arg(url, manager.lastError()));
    const bool ok = finished.get();
    manager.stop();
    if (watch.tooLarge())
        return Fail(QStringLiteral("the package %1 is larger than %2 bytes").arg(url).arg(options_.maxPackageBytes));
    if (!ok)
        return Fail(QStringLiteral("cannot download %1: %2 %3").arg(url, file->getErr(), file->getMsg()));
    return true;
}

bool CUpdater::CheckSha256(const QString& path, const QByteArray& expected)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return Fail(QStringLiteral("cannot read the package %1: %2").arg(path, file.errorString()));
    if (hash.result() != expected)
        return Fail(QStringLiteral("the package's SHA-256 is %1, the description says %2")
                        .arg(QString::fromLatin1(hash.result().toHex()), QString::fromLatin1(expected.toHex())));
    return true;
}

bool CUpdater::Update()
{
    programFolder_ = QFileInfo(QFileInfo(options_.appFile).absolutePath()).canonicalFilePath();
    if (programFolder_.isEmpty() || programFolder_ == QStringLiteral("/"))
        return Fail(QStringLiteral("the program folder of %1 cannot be updated").arg(options_.appFile));

    UpdateDescription description;
    if (!FetchDescription(description))
        return false;
    Log(QStringLiteral("version %1 is offered: %2").arg(description.version, description.packageUrl));

    // Beside the program folder, so the new folder can take its place in one rename.
    QByteArray pattern = QFile::encodeName(programFolder_ + QStringLiteral(".update-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return Fail(QStringLiteral("cannot create a folder beside %1: %2").arg(programFolder_, SystemError(errno)));
    const QString work = QFile::decodeName(pattern);
    CFolderRemover remover(work);

    const QString package = work + QStringLiteral("/package.tar.gz");
    return Download(description.packageUrl, package) && CheckSha256(package, description.sha256) &&
        Install(work, package);
}

bool CUpdater::Install(const QString& workFolder, const QString& packagePath)
{
    struct stat old { };
    const QByteArray programFolder = QFile::encodeName(programFolder_);
    if (::stat(programFolder.constData(), &old) != 0)
        return Fail(QStringLiteral("cannot read %1: %2").arg(programFolder_, SystemError(errno)));
    const QString newFolder = workFolder + QStringLiteral("/new");
    const QByteArray newPath = QFile::encodeName(newFolder);
    if (::mkdir(newPath.constData(), 0700) != 0 || ::chmod(newPath.constData(), old.st_mode & 07777) != 0)
        return Fail(QStringLiteral("cannot create %1: %2").arg(newFolder, SystemError(errno)));

    CPackageUnpacker unpacker(options_.maxUnpackedBytes);
    if (!unpacker.Unpack(packagePath, newFolder))
        return Fail(QStringLiteral("refused the package: %1").arg(unpacker.Error()));

    const QString name = QFileInfo(options_.appFile).fileName();
    struct stat program { };
    const QByteArray programPath = QFile::encodeName(newFolder + u'/' + name);
    if (::lstat(programPath.constData(), &program) != 0 || !S_ISREG(program.st_mode) || !(program.st_mode & S_IXUSR))
        return Fail(QStringLiteral("the package holds no executable program file %1").arg(name));
    return Exchange(newFolder, programFolder_);
}

bool CUpdater::Exchange(const QString& newFolder, const QString& programFolder)
{
    const QByteArray from = QFile::encodeName(newFolder);
    const QByteArray to = QFile::encodeName(programFolder);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS)
        return Fail(QStringLiteral("cannot exchange %1 and %2: %3").arg(newFolder, programFolder, SystemError(code)));

    // A file system without exchange: two renames, the second undone by a third when it fails.
    const QByteArray aside = QFile::encodeName(newFolder + QStringLiteral(".old"));
    if (::rename(to.constData(), aside.constData()) != 0)
        return Fail(QStringLiteral("cannot move %1 aside: %2").arg(programFolder, SystemError(errno)));
    if (::rename(from.constData(), to.constData()) != 0) {
        const int moveCode = errno;
        ::rename(aside.constData(), to.constData());
        return Fail(QStringLiteral("cannot move %1 in: %2").arg(newFolder, SystemError(moveCode)));
    }
    return true;
}

bool CUpdater::StartProgram()
{
    const QString folder = QFileInfo(options_.appFile).absolutePath();
    if (QProcess::startDetached(options_.appFile, {}, folder)) {
        Log(QStringLiteral("started %1").arg(options_.appFile));
        return true;
    }
    Log(QStringLiteral("cannot start %1").arg(options_.appFile));
    return false;
}

}  // namespace tovup
