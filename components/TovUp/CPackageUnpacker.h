#pragma once
// Unpacks an update package (.tar.gz) into a folder, accepting only plain files and folders that
// stay inside it: absolute names, ".." components, links of any kind and special files refuse the
// whole package. The total size of the files is limited, so a small package cannot fill the disk.
#include <QString>
#include <cstdint>

namespace tovup {

class CPackageUnpacker {
public:
    explicit CPackageUnpacker(int64_t maxBytes = int64_t(4) << 30, int64_t maxEntries = 200000)
        : maxBytes_(maxBytes)
        , maxEntries_(maxEntries)
    {
    }

    // Unpacks into `folder`, which exists. On failure the folder may hold part of the package;
    // the caller removes it.
    bool Unpack(const QString& archivePath, const QString& folder);
    const QString& Error() const { return error_; }

    // The member name made relative to the package's root ("./a//b" -> "a/b"; "." -> ""), or
    // nothing when it is absolute or climbs out with "..".
    static bool CleanMemberName(const QByteArray& name, QByteArray& cleaned);

private:
    bool Fail(const QString& text);

    int64_t maxBytes_;
    int64_t maxEntries_;
    QString error_;
};

}  // namespace tovup
