#include "FileList.h"

#include <gtest/gtest.h>

#include <array>

using namespace cli;

TEST(FileList, EntriesKeepTheirBytes)
{
    const struct {
        QByteArray data;
        bool nul;
        QList<QByteArray> entries;
    } cases[] = {
        {"a.jpg\nb c.png\n", false, {"a.jpg", "b c.png"}},
        {"a.jpg\n\n\nb.png", false, {"a.jpg", "b.png"}},  // no newline at the end
        {" lead.jpg\ntrail.jpg \ncr.jpg\r\n", false, {" lead.jpg", "trail.jpg ", "cr.jpg\r"}},
        {"back\\slash.jpg\n\"quoted\".jpg\n", false, {"back\\slash.jpg", "\"quoted\".jpg"}},
        {QByteArray("bad\xff.jpg\nok.jpg", 15), false, {QByteArray("bad\xff.jpg"), "ok.jpg"}},
        {QByteArray("new\nline.jpg\0plain.jpg\0\0", 24), true, {"new\nline.jpg", "plain.jpg"}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitFileList(c.data, c.nul), c.entries) << c.data.toStdString();
        // The same, read a byte at a time: entries cut across reads come out whole.
        QList<QByteArray> pieces;
        const ListEntry add = [&pieces](const QByteArray& entry) { pieces.append(entry); };
        FileListSplitter splitter(c.nul);
        for (const char byte : c.data)
            splitter.Feed(QByteArray(1, byte), add);
        splitter.Finish(add);
        EXPECT_EQ(pieces, c.entries) << c.data.toStdString();
    }

    QString path;
    EXPECT_TRUE(PathFromBytes("dir/b\xc3\xa4.jpg", path));
    EXPECT_EQ(path, QStringLiteral("dir/bä.jpg"));
    EXPECT_FALSE(PathFromBytes("dir/b\xe4.jpg", path));
    EXPECT_EQ(path, QStringLiteral("dir/b\\xe4.jpg"));  // shown, never opened
}

TEST(FileList, ShardsSplitAListExactlyAndStably)
{
    // Spellings of one file share a key, wherever the list puts its dots and slashes.
    EXPECT_EQ(ShardKey("./photos//2020/./x.png"), QByteArray("photos/2020/x.png"));
    EXPECT_EQ(ShardKey("/srv/./a//b.jpg"), QByteArray("/srv/a/b.jpg"));
    EXPECT_EQ(ShardKey("photos/2020/x.png/"), QByteArray("photos/2020/x.png"));

    // Pinned so that other tools (and a reader of the recipe) can compute the same shards.
    EXPECT_EQ(ShardOf("a.jpg", 4), 2);
    EXPECT_EQ(ShardOf("photos/2020/x.png", 4), 3);
    EXPECT_EQ(ShardOf("photos/2020/x.png", 7), 4);
    EXPECT_EQ(ShardOf("anything", 1), 0);

    // Spread evenly enough that four machines share the work.
    std::array<int, 4> counts{};
    for (int i = 0; i < 1000; ++i)
        ++counts[size_t(ShardOf(QByteArray("images/") + QByteArray::number(i) + ".jpg", 4))];
    for (const int count : counts)
        EXPECT_TRUE(count > 200 && count < 300) << count;

    const struct {
        const char* text;
        bool ok;
        int index, count;
    } shards[] = {
        {"0/1", true, 0, 1},  {"3/4", true, 3, 4}, {"4/4", false, 0, 0}, {"-1/4", false, 0, 0},
        {"1/0", false, 0, 0}, {"1", false, 0, 0},  {"a/b", false, 0, 0}, {"1/2/3", false, 0, 0},
    };
    for (const auto& c : shards) {
        Shard shard;
        QString error;
        EXPECT_EQ(ParseShard(QString::fromLatin1(c.text), shard, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(shard.index, c.index);
            EXPECT_EQ(shard.count, c.count);
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(c.text))) << error.toStdString();
        }
    }
}
