/*
 * Creates a uniquely named work folder beside the program folder with mkdtemp and holds an
 * exclusive flock on its descriptor for the object's life. The destructor removes the folder
 * before it releases the lock. RemoveStale takes the same lock without waiting, so it deletes only
 * folders that nobody holds.
 */
#include "UpdateWorkFolder.h"

#include "DebugOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace online {

namespace {

const QString kSuffix = QStringLiteral(".update-");
constexpr int kRandomChars = 6;  // mkdtemp's XXXXXX

// An open, locked folder descriptor, or -1 when the folder cannot be opened or someone holds it.
int LockFolder(const QString& path, bool wait)
{
    const QByteArray local = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link in the folder's place. O_CLOEXEC closes the descriptor,
    // and so drops the lock, in programs this process executes.
    const int fd = ::open(local.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

UpdateWorkFolder::UpdateWorkFolder(const QString& programFolder)
{
    // For "/opt/app" the pattern is "/opt/app.update-XXXXXX". mkdtemp replaces the six X in place,
    // which is why the pattern is a writable byte array.
    QByteArray pattern = QFile::encodeName(programFolder + kSuffix + QString(kRandomChars, u'X'));
    if (!::mkdtemp(pattern.data())) {
        error_ = QStringLiteral("cannot create a folder beside %1: %2")
                     .arg(programFolder, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    path_ = QFile::decodeName(pattern);
    fd_ = LockFolder(path_, true);
    if (fd_ < 0) {
        error_ = QStringLiteral("cannot lock %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        // The folder is removed here because the destructor skips removal when fd_ is negative.
        QDir(path_).removeRecursively();
    }
}

UpdateWorkFolder::~UpdateWorkFolder()
{
    if (fd_ < 0)
        return;
    // The lock is still held while the folder is deleted, so another process's RemoveStale cannot
    // lock it meanwhile.
    if (!QDir(path_).removeRecursively())
        shell::DebugOutput(QStringLiteral("could not remove %1 completely\n").arg(path_));
    ::close(fd_);
}

int UpdateWorkFolder::RemoveStale(const QString& programFolder)
{
    const QFileInfo program(programFolder);
    const QDir parent = program.dir();
    const QString prefix = program.fileName() + kSuffix;
    int removed = 0;
    for (const QString& name : parent.entryList({prefix + QStringLiteral("*")},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        // Only names with exactly six characters after the prefix are taken: "app.update-ab12Cd"
        // is, "app.update-old" is not.
        if (name.size() != prefix.size() + kRandomChars)
            continue;
        const QString path = parent.filePath(name);
        const int fd = LockFolder(path, false);
        if (fd < 0)
            continue;  // an updater works in it, or it is not ours to open
        if (QDir(path).removeRecursively())
            ++removed;
        else
            shell::DebugOutput(QStringLiteral("could not remove the left-over update folder %1\n").arg(path));
        ::close(fd);
    }
    return removed;
}

}  // namespace online
