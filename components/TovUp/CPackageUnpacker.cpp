/*
 * Unpacks a gzip-compressed tar package into an existing folder through libarchive, reading
 * entries with one archive handle and writing them to disk with a second. Each member name is
 * first reduced by CleanMemberName to a path relative to the package root. Its type, the member
 * count and the running file size are then checked against the limits held in the object. Only
 * after that is the member renamed under the target folder and written. A refusal stops at once
 * through Fail, which keeps the reason for Error(); members already written stay on disk, and the
 * unique_ptr deleters free both handles on every return.
 */
#include "CPackageUnpacker.h"

#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace tovup {

namespace {

// Frees a read handle; archive_read_free also closes it, so the early returns in Unpack need no
// separate close.
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
// Frees the disk-writer handle, closing it first when it is still open.
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// The library's description of the last failure on `a`.
QString ArchiveError(archive* a)
{
    // libarchive may have no message for a failure, so a null pointer becomes a fixed text instead
    // of an empty QString.
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

}  // namespace

// Returns false so callers can write `return Fail(...)` in one step; error_ keeps only the latest
// reason.
bool CPackageUnpacker::Fail(const QString& text)
{
    error_ = text;
    return false;
}

bool CPackageUnpacker::CleanMemberName(const QByteArray& name, QByteArray& cleaned)
{
    cleaned.clear();
    // An empty name has nowhere to go and a leading slash would make it absolute; both are refused
    // rather than cleaned.
    if (name.isEmpty() || name.startsWith('/'))
        return false;
    QList<QByteArray> kept;
    for (const QByteArray& part : name.split('/')) {
        // Empty parts from doubled or trailing slashes are dropped, and so are "." parts:
        // "./a//b/" becomes "a/b".
        if (part.isEmpty() || part == ".")
            continue;
        // Any ".." refuses the name, even one that would stay inside such as "a/../b", so no depth
        // has to be tracked.
        if (part == "..")
            return false;
        kept.append(part);
    }
    // A name made only of "." and slashes leaves nothing kept and gives "" with true; Unpack
    // treats that as the root.
    cleaned = kept.join('/');
    return true;
}

bool CPackageUnpacker::Unpack(const QString& archivePath, const QString& folder)
{
    // Clears the reason left by an earlier call, so Error() reports only this run.
    error_.clear();
    std::unique_ptr<archive, ReaderDeleter> in(archive_read_new());
    std::unique_ptr<archive, WriterDeleter> out(archive_write_disk_new());
    if (!in || !out)
        return Fail(QStringLiteral("cannot start libarchive"));
    // Only the gzip filter and the tar format are enabled, so other compressions and archive
    // formats fail at the first header.
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // Our own checks below come first; these are libarchive's second line of defence.
    archive_write_disk_set_options(out.get(),
                                   ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                       ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    const QByteArray path = QFile::encodeName(archivePath);
    // 64 * 1024 is the block size libarchive reads the package file with.
    if (archive_read_open_filename(in.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
        return Fail(QStringLiteral("cannot open package %1: %2").arg(archivePath, ArchiveError(in.get())));

    const QByteArray root = QFile::encodeName(folder);
    int64_t total = 0;
    int64_t entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN still gives a usable header, so only results below it stop the run and
        // warnings pass without a message.
        if (status < ARCHIVE_WARN)
            return Fail(QStringLiteral("damaged package %1: %2").arg(archivePath, ArchiveError(in.get())));

        // A header without a path becomes an empty name, which CleanMemberName then refuses.
        const QByteArray name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        const QString shown = QString::fromLocal8Bit(name);
        // The count rises before any other check, so refused members count too; with the default
        // of 200000, the 200001st header fails.
        if (++entries > maxEntries_)
            return Fail(QStringLiteral("package has more than %1 members").arg(maxEntries_));
        QByteArray cleaned;
        if (!CleanMemberName(name, cleaned))
            return Fail(QStringLiteral("member \"%1\" points outside the package").arg(shown));
        const mode_t type = archive_entry_filetype(entry);
        // A hard link is stored with the regular-file type plus a link target, so the target test
        // is what refuses it; symbolic links and devices fail the type test below.
        const bool isFile = type == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
        if (!isFile && type != AE_IFDIR)
            return Fail(QStringLiteral("member \"%1\" is not a plain file or folder").arg(shown));
        // "./" cleans to "" and is skipped as the folder itself, whereas a file named "." would
        // land on the folder and is refused.
        if (cleaned.isEmpty()) {
            if (isFile)
                return Fail(QStringLiteral("member \"%1\" has no name").arg(shown));
            continue;  // the package's root: the folder itself
        }
        if (isFile) {
            // The size comes from the header before any data is written. With maxBytes 4 GiB,
            // files of 3 GiB and 2 GiB fail at the second header, before its bytes reach the disk.
            total += archive_entry_size(entry);
            if (archive_entry_size(entry) < 0 || total > maxBytes_)
                return Fail(QStringLiteral("package unpacks to more than %1 bytes").arg(maxBytes_));
        }

        // No set-id or world-writable files; folders stay writable so a failed update can be removed.
        const mode_t perm = archive_entry_perm(entry) & 0755;
        // The 0755 mask removes set-id, sticky and group/other write bits: 04777 becomes 0755 and
        // 0600 stays 0600. Folders also get owner rwx, so their contents can be deleted later.
        archive_entry_set_perm(entry, isFile ? perm : (perm | 0700));
        // Every member is placed under the folder; for example "a/b" unpacked into "/tmp/w"
        // becomes "/tmp/w/a/b".
        archive_entry_set_pathname(entry, (root + '/' + cleaned).constData());
        // Writing the header creates the file or folder on disk, and warnings are tolerated here
        // just as they are when reading.
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return Fail(QStringLiteral("cannot create \"%1\": %2").arg(shown, ArchiveError(out.get())));
        if (isFile) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read;
            // Each block carries its own offset, so sparse regions of a member are written at the
            // right place instead of being appended.
            while ((read = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
                    return Fail(QStringLiteral("cannot write \"%1\": %2").arg(shown, ArchiveError(out.get())));
            }
            // The loop ends on any code other than OK, and only EOF means the member's data was
            // read to the end.
            if (read != ARCHIVE_EOF)
                return Fail(QStringLiteral("damaged member \"%1\": %2").arg(shown, ArchiveError(in.get())));
        }
        // Finishing the entry completes what the header started, for folders as well as files,
        // before the next header is read.
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return Fail(QStringLiteral("cannot finish \"%1\": %2").arg(shown, ArchiveError(out.get())));
    }
    // libarchive applies some folder metadata, such as times, only at close, so a failure here
    // still fails the unpack.
    if (archive_write_close(out.get()) < ARCHIVE_WARN)
        return Fail(QStringLiteral("cannot finish unpacking: %1").arg(ArchiveError(out.get())));
    return true;
}

}  // namespace tovup
