#pragma once
// Lists of files handed to norvale-cli (--files-from) and their split into shards (--shard).
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

namespace cli {

using ListEntry = std::function<void(const QByteArray& entry)>;

// The entries of a list, byte for byte: separated by newlines, or by NUL bytes with `nul`.
// Empty entries are dropped; nothing else is trimmed, unquoted or decoded. Fed in pieces as they
// are read, so that a list of millions of files is never held whole.
class FileListSplitter {
public:
    explicit FileListSplitter(bool nul)
        : separator_(nul ? '\0' : '\n')
    {
    }
    void Feed(const QByteArray& bytes, const ListEntry& entry);
    // The last entry, when the list does not end with a separator.
    void Finish(const ListEntry& entry);

private:
    char separator_;
    QByteArray partial_;
};

QList<QByteArray> SplitFileList(const QByteArray& data, bool nul);

// Reads a list from `path` ("-": standard input), entry by entry. False with `error` set when it
// cannot be read.
bool ReadFileList(const QString& path, bool nul, const ListEntry& entry, QString& error);

// A path as bytes turned into text the engine can open again; false when the bytes are not
// valid in the file-name encoding (the text then shows them as escapes, for messages).
bool PathFromBytes(const QByteArray& bytes, QString& path);

// The key a file is sharded by: its path as the list or command line gives it, relative to the
// list, with "." steps and doubled slashes removed, so that the same file keys alike however it
// was written and wherever the list lies.
QByteArray ShardKey(const QByteArray& listed);

// Which of `count` shards a key falls in: the first 8 bytes of its SHA-256, big-endian, modulo
// `count`. The same on every machine and in every order of the list.
int ShardOf(const QByteArray& key, int count);

struct Shard {
    int index = 0;  // 0 .. count - 1
    int count = 1;
};

// "K/N" with 0 <= K < N <= 1000000; false with `error` set otherwise.
bool ParseShard(const QString& text, Shard& shard, QString& error);

}  // namespace cli
