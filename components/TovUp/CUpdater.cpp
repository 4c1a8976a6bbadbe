/*
 * Carries out one update run. Run waits for the parent process and calls Update, which fetches and
 * verifies the signed description, downloads the package into a work folder, checks its hash and
 * installs it. Each step returns bool and fails through Fail, which stores a failure kind and a
 * message in the object; the last Fail call decides what Run logs and records. Install unpacks
 * into a new folder, exchanges it with the program folder, starts the program and waits for its
 * start-up report, exchanging the folders back when none comes. After any failure the installed
 * program is started again, with the outcome recorded for it.
 */
#include "CUpdater.h"

#include "CPackageUnpacker.h"
#include "CStartAnimationPipe.h"
#include "CUpdateTransfer.h"
#include "ParentWait.h"
#include "ReleaseSignature.h"
#include "ServiceSettings.h"
#include "StartupHandshake.h"
#include "UpdateWorkFolder.h"
#include "UpdaterCommandLine.h"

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
#include <sys/stat.h>

namespace tovup {

// Flushed at once, so each line is out before the updater moves on or exits.
void Log(const QString& text)
{
    std::fprintf(stderr, "TovUp: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

namespace {

QString SystemError(int code)
{
    // strerror's text is in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

CUpdater::CUpdater(UpdaterOptions options)
    : options_(std::move(options))
{
}

bool CUpdater::Fail(Failure failure, const QString& text)
{
    failure_ = failure;
    error_ = text;
    return false;
}

CUpdater::Result CUpdater::Run()
{
    // Refused before anything else, because both the program folder and the restart are derived
    // from this path.
    if (!QFileInfo(options_.appFile).isAbsolute()) {
        Log(QStringLiteral("the program file is not an absolute path: %1").arg(options_.appFile));
        return BadArguments;
    }
    if (options_.parentPid > 0) {
        Log(QStringLiteral("waiting for process %1 to end").arg(options_.parentPid));
        // Nothing has been touched yet, so a program that keeps running ends the run without
        // recording an outcome or starting anything.
        if (!WaitForProcessEnd(options_.parentPid, options_.parentWaitMs)) {
            Log(QStringLiteral("process %1 still runs after %2 s; nothing was changed")
                    .arg(options_.parentPid)
                    .arg(options_.parentWaitMs / 1000));
            return ProgramStillRunning;
        }
    }
    if (Update()) {
        Log(QStringLiteral("updated %1 to version %2").arg(programFolder_, offered_));
        return Updated;
    }
    Log(QStringLiteral("update failed: %1; the installed version stays").arg(error_));
    // Failure::None is mapped to Other, so a failed run is not recorded as a success.
    Record({failure_ == Failure::None ? Failure::Other : failure_, offered_, error_});
    // The installed version is started again here; after a successful update, StartConfirmed has
    // already started the new program.
    StartProgram();
    return UpdateFailed;
}

// A record that cannot be written is only logged; the result of the run stands either way.
void CUpdater::Record(const online::UpdateOutcome& outcome)
{
    // Written before the program starts, which takes it at the end of its start-up.
    if (!online::WriteUpdateOutcome(outcome, options_.outcomePath))
        Log(QStringLiteral("cannot record the outcome in %1").arg(options_.outcomePath));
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
    // toString gives an empty string for a missing or non-string value, so a numeric version such
    // as 367 counts as absent.
    description.version = object.value(QStringLiteral("version")).toString();
    const QString package = object.value(QStringLiteral("package")).toString();
    const QString sha = object.value(QStringLiteral("sha256")).toString();
    if (description.version.isEmpty() || package.isEmpty()) {
        error = QStringLiteral("update.json lacks \"version\" or \"package\"");
        return false;
    }
    description.sha256 = QByteArray::fromHex(sha.toLatin1());
    // fromHex skips characters that are not hex, so the round trip through toHex is what rejects
    // such input. Comparing against toLower accepts upper-case digits.
    if (sha.size() != 64 || description.sha256.size() != 32 || description.sha256.toHex() != sha.toLower().toLatin1()) {
        error = QStringLiteral("update.json has no valid \"sha256\": \"%1\"").arg(sha);
        return false;
    }
    const QUrl resolved = QUrl(baseAddress).resolved(QUrl(package));
    description.packageUrl = resolved.toString(QUrl::FullyEncoded);
    if (!resolved.isValid() || !online::IsHttpsAddress(description.packageUrl)) {
        error = QStringLiteral("the package address is not https: %1").arg(package);
        return false;
    }
    return true;
}

bool CUpdater::FetchDescription(UpdateDescription& description)
{
    const QString base = options_.baseAddress;
    // An empty base and a missing key are recorded as NoSource and an http base as Insecure, so
    // the record tells a missing setting from a wrong one.
    if (base.isEmpty())
        return Fail(Failure::NoSource, QStringLiteral("no base address to fetch updates from"));
    if (!online::IsHttpsAddress(base))
        return Fail(Failure::Insecure, QStringLiteral("the base address is not https: %1").arg(base));
    if (options_.trust.publicKeys.isEmpty())
        return Fail(Failure::NoSource,
                    QStringLiteral("this build has no public key to check releases with (NORVALE_UPDATE_KEYS)"));
    const QString address =
        base + (base.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("update.json");
    CUpdateTransfer document(address, options_.trust.caBundle, options_.maxDescriptionBytes);
    if (!document.Fetch())
        return Fail(Failure::Download, document.Error());
    // The signature is fetched from the same address plus ".sig" and limited to 4096 bytes, well
    // above the base64 of a 64-byte signature.
    CUpdateTransfer signature(address + QStringLiteral(".sig"), options_.trust.caBundle, 4096);
    if (!signature.Fetch())
        return Fail(Failure::Signature, signature.Error());

    // Nothing of the document is read before its signature is known to be good.
    const QByteArray bytes = QByteArray::fromStdString(document.responseBody());
    QString error;
    if (!VerifyReleaseSignature(bytes, QByteArray::fromStdString(signature.responseBody()), options_.trust.publicKeys,
                                error))
        return Fail(Failure::Signature, error);
    // ParseDescription sets packageUrl only after version, package and hash have passed, so a
    // non-empty URL here means the address failed the https check.
    if (!ParseDescription(bytes, base, description, error))
        return Fail(description.packageUrl.isEmpty() ? Failure::Other : Failure::Insecure, error);
    // Set before the version check, so a refused version still appears in the logged and recorded
    // outcome.
    offered_ = description.version;
    return CheckVersion(description.version);
}

bool CUpdater::CheckVersion(const QString& version)
{
    // An unparsable number and an older or equal one are both Version failures; the
    // announced-version check then refuses any newer release the user was not offered.
    const std::optional<int> order = online::CompareReleaseNumbers(version, options_.runningVersion);
    if (!order)
        return Fail(Failure::Version, QStringLiteral("version \"%1\" is not a release number").arg(version));
    if (*order <= 0)
        return Fail(Failure::Version,
                    QStringLiteral("version %1 is not newer than the installed version %2")
                        .arg(version, options_.runningVersion));
    if (version != options_.announcedVersion)
        return Fail(Failure::Version,
                    QStringLiteral("version %1 is not the version %2 the program announced")
                        .arg(version, options_.announcedVersion));
    return true;
}

bool CUpdater::Download(const QString& url, const QString& target)
{
    // The QFile closes when Download returns; by then Fetch has flushed it.
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(Failure::Other, QStringLiteral("cannot create %1: %2").arg(target, file.errorString()));
    CUpdateTransfer transfer(url, options_.trust.caBundle, options_.maxPackageBytes, &file);
    if (!transfer.Fetch())
        return Fail(Failure::Download, transfer.Error());
    return true;
}

bool CUpdater::CheckSha256(const QString& path, const QByteArray& expected)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the file to its end, and a read failure is reported through the file's
    // errorString.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return Fail(Failure::Other, QStringLiteral("cannot read the package %1: %2").arg(path, file.errorString()));
    // Compared as the raw 32 bytes that ParseDescription decoded.
    if (hash.result() != expected)
        return Fail(Failure::Package,
                    QStringLiteral("the package's SHA-256 is %1, the description says %2")
                        .arg(QString::fromLatin1(hash.result().toHex()), QString::fromLatin1(expected.toHex())));
    return true;
}

bool CUpdater::Update()
{
    // canonicalFilePath resolves symbolic links and gives an empty string for a missing folder, so
    // the folder that gets exchanged is the real one; the root folder is refused.
    programFolder_ = QFileInfo(QFileInfo(options_.appFile).absolutePath()).canonicalFilePath();
    if (programFolder_.isEmpty() || programFolder_ == QStringLiteral("/"))
        return Fail(Failure::Other, QStringLiteral("the program folder of %1 cannot be updated").arg(options_.appFile));
    // Work folders left by earlier updates are removed before anything new is created beside the
    // program.
    const int stale = online::UpdateWorkFolder::RemoveStale(programFolder_);
    if (stale > 0)
        Log(QStringLiteral("removed %1 folder(s) left by an earlier update").arg(stale));

    UpdateDescription description;
    if (!FetchDescription(description))
        return false;
    Log(QStringLiteral("version %1 is offered: %2").arg(description.version, description.packageUrl));

    // Download, the hash check and Install all use this one folder, in that order, and && stops at
    // the first failure.
    const online::UpdateWorkFolder work(programFolder_);
    if (!work.IsValid())
        return Fail(Failure::Other, work.Error());
    const QString package = work.Path() + QStringLiteral("/package.tar.gz");
    return Download(description.packageUrl, package) && CheckSha256(package, description.sha256) &&
        Install(work.Path(), package);
}

bool CUpdater::Install(const QString& workFolder, const QString& packagePath)
{
    struct stat old { };
    const QByteArray programFolder = QFile::encodeName(programFolder_);
    // The program folder's mode is read so the new folder carries the same permission bits once it
    // is swapped in.
    if (::stat(programFolder.constData(), &old) != 0)
        return Fail(Failure::Other, QStringLiteral("cannot read %1: %2").arg(programFolder_, SystemError(errno)));
    const QString newFolder = workFolder + QStringLiteral("/new");
    const QByteArray newPath = QFile::encodeName(newFolder);
    // mkdir's 0700 keeps the folder private while it fills. chmod then copies the old mode, e.g.
    // 0755, because mkdir's mode is reduced by the umask.
    if (::mkdir(newPath.constData(), 0700) != 0 || ::chmod(newPath.constData(), old.st_mode & 07777) != 0)
        return Fail(Failure::Other, QStringLiteral("cannot create %1: %2").arg(newFolder, SystemError(errno)));

    CPackageUnpacker unpacker(options_.maxUnpackedBytes);
    if (!unpacker.Unpack(packagePath, newFolder))
        return Fail(Failure::Package, QStringLiteral("refused the package: %1").arg(unpacker.Error()));

    const QString name = QFileInfo(options_.appFile).fileName();
    struct stat program { };
    const QByteArray programPath = QFile::encodeName(newFolder + u'/' + name);
    // lstat is used so that a symbolic link named like the program is not followed. The file must
    // be a regular file that its owner can execute.
    if (::lstat(programPath.constData(), &program) != 0 || !S_ISREG(program.st_mode) || !(program.st_mode & S_IXUSR))
        return Fail(Failure::Package, QStringLiteral("the package holds no executable program file %1").arg(name));
    // After this the old version sits in newFolder.
    if (!Exchange(newFolder, programFolder_))
        return false;
    if (StartConfirmed())
        return true;

    // The new version does not start: the old one goes back, the new one goes with the work folder.
    const QString why = error_;
    // A second exchange reverses the first, putting the old version back and moving the new one
    // into newFolder. `why` is kept because Exchange overwrites error_.
    if (!Exchange(newFolder, programFolder_))
        return Fail(Failure::Startup, why + QStringLiteral("; and the old version cannot be put back: ") + error_);
    return Fail(Failure::Startup, why + QStringLiteral("; the old version was put back"));
}

bool CUpdater::Exchange(const QString& newFolder, const QString& programFolder)
{
    // Afterwards the program folder holds what `newFolder` held and the other way round.
    const QByteArray from = QFile::encodeName(newFolder);
    const QByteArray to = QFile::encodeName(programFolder);
    // RENAME_EXCHANGE swaps both names in one step, so there is never a moment without a program
    // folder.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    const int code = errno;
    // EINVAL and ENOSYS mean the file system or kernel lacks exchange; any other error stops with
    // nothing moved.
    if (code != EINVAL && code != ENOSYS)
        return Fail(Failure::Other,
                    QStringLiteral("cannot exchange %1 and %2: %3").arg(newFolder, programFolder, SystemError(code)));

    // A file system without exchange: three renames, each failure undoing the ones before.
    const QByteArray aside = QFile::encodeName(newFolder + QStringLiteral(".old"));
    // The aside name lies beside newFolder in the work folder, e.g. "<work>/new.old".
    if (::rename(to.constData(), aside.constData()) != 0)
        return Fail(Failure::Other, QStringLiteral("cannot move %1 aside: %2").arg(programFolder, SystemError(errno)));
    if (::rename(from.constData(), to.constData()) != 0) {
        const int moveCode = errno;
        ::rename(aside.constData(), to.constData());
        return Fail(Failure::Other, QStringLiteral("cannot move %1 in: %2").arg(newFolder, SystemError(moveCode)));
    }
    ::rename(aside.constData(), from.constData());
    // The old version ends up in newFolder, as the one-step exchange leaves it, so the reverse
    // exchange in Install works the same way on either path.
    return true;
}

bool CUpdater::StartConfirmed()
{
    // A program that takes this record has completed its start-up: it reported that first.
    Record({Failure::None, offered_, QString()});
    // Blocks until the program confirms its start-up through the start-animation pipe or
    // startupWaitMs has passed.
    const StartupReport report =
        StartAndAwaitStartup(options_.appFile, shell::CStartAnimationPipe::DefaultPath(), options_.startupWaitMs);
    if (report.confirmed) {
        Log(QStringLiteral("started %1").arg(options_.appFile));
        return true;
    }
    return Fail(Failure::Startup, report.error);
}

bool CUpdater::StartProgram()
{
    const QString folder = QFileInfo(options_.appFile).absolutePath();
    // Started detached, with no arguments and the program folder as its working directory, so it
    // outlives the updater.
    if (QProcess::startDetached(options_.appFile, {}, folder)) {
        Log(QStringLiteral("started %1").arg(options_.appFile));
        return true;
    }
    Log(QStringLiteral("cannot start %1").arg(options_.appFile));
    return false;
}

}  // namespace tovup
