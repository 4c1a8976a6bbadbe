/*
 * Checks how CIConfigFile reads and writes the image settings file: Bind names the file,
 * LoadFromIni fills the parameters that GetParam returns, and SetParam then SaveToIni writes them
 * back. The fixture writes raw bytes to a file in a temporary folder, and Utf16 turns test text
 * into the byte form saved files take, so files can be compared byte for byte. Load binds and
 * loads a fresh object each time, so every read comes from the file. Cases cover key order,
 * fallbacks for absent, damaged or out-of-range values, 8-bit files, and saves that write only on
 * change.
 */
#include "CIConfigFile.h"
#include "IniDocument.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace engine;

namespace {

class ConfigFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, which is declared first and so is constructed first.
    QString path = dir.filePath(QStringLiteral("config_img.ini"));

    void Write(const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Parses the UTF-8 text and writes it back as UTF-16 bytes beginning with FF FE, the form a
    // saved file takes.
    static QByteArray Utf16(const QString& text) { return shell::IniDocument::FromBytes(text.toUtf8()).ToUtf16Bytes(); }
    QByteArray Read() const
    {
        // Opened without a check, so a file that does not exist reads as empty.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    CImgParam Load()
    {
        CIConfigFile config;
        config.Bind(path);
        config.LoadFromIni();
        return config.GetParam();
    }
};

// Compares each listed field with a default-constructed CImgParam; the resize, metadata and
// time-limit fields are not checked here.
void ExpectDefaults(const CImgParam& param)
{
    const CImgParam defaults;
    EXPECT_EQ(param.format, defaults.format);
    EXPECT_EQ(param.formatId, defaults.formatId);
    EXPECT_EQ(param.dir, defaults.dir);
    EXPECT_EQ(param.dpi, defaults.dpi);
    EXPECT_EQ(param.resolution, defaults.resolution);
    EXPECT_EQ(param.quality, defaults.quality);
    EXPECT_EQ(param.outType, defaults.outType);
    EXPECT_EQ(param.inputDir, defaults.inputDir);
    EXPECT_EQ(param.threadCount, defaults.threadCount);
}

}  // namespace

TEST_F(ConfigFileTest, SaveWritesUnicodeKeysInOrderAndRoundTrips)
{
    CIConfigFile config;
    config.Bind(path);
    EXPECT_EQ(Read(), QByteArray("\xFF\xFE", 2));  // first run: only the byte-order mark
    config.LoadFromIni();
    CImgParam param = config.GetParam();
    param.outType = engine::OutputMode::BesideSource;
    param.dir = QStringLiteral("/home/user/图片 输出/my out");
    param.format = QStringLiteral("PNG24");
    param.dpi = 300;
    param.resolution = 50;
    param.quality = 85;
    param.inputDir = QStringLiteral("/媒体/相机 1");
    param.threadCount = 3;
    param.resizeMode = ResizeMode::Fit;
    param.resizeWidth = 800;
    param.resizeHeight = 600;
    param.noEnlarge = true;
    param.keepTree = true;
    config.SetParam(param);
    ASSERT_TRUE(config.SaveToIni());

    // Keys come in a fixed order and all of them are written; resizeLongSide keeps its default of
    // 1920 though never set, outtype 1 stands for beside the source and resizeMode 2 for Fit.
    EXPECT_EQ(Read(),
              Utf16(QStringLiteral("[IMGPARAM]\nouttype=1\ndir=/home/user/图片 输出/my out\nformat=PNG24\n"
                                   "dpi=300\nresolution=50\nquality=85\ninputdir=/媒体/相机 1\nthread=3\n"
                                   "resizeMode=2\nresizeLongSide=1920\nresizeWidth=800\nresizeHeight=600\n"
                                   "noEnlarge=1\nkeepTree=1\n")));

    const CImgParam loaded = Load();
    EXPECT_EQ(loaded.outType, engine::OutputMode::BesideSource);
    EXPECT_EQ(loaded.dir, param.dir);
    EXPECT_EQ(loaded.format, QStringLiteral("PNG24"));
    // formatId is not in the file; loading derives it from the format name.
    EXPECT_EQ(loaded.formatId, 64);
    EXPECT_EQ(loaded.dpi, 300);
    EXPECT_EQ(loaded.resolution, 50);
    EXPECT_EQ(loaded.quality, 85);
    EXPECT_EQ(loaded.inputDir, param.inputDir);
    EXPECT_EQ(loaded.threadCount, 3);
    EXPECT_EQ(loaded.resizeMode, ResizeMode::Fit);
    EXPECT_EQ(loaded.resizeWidth, 800);
    EXPECT_EQ(loaded.resizeHeight, 600);
    EXPECT_TRUE(loaded.noEnlarge);
    EXPECT_TRUE(loaded.keepTree);
}

// A file from before the size modes, or with values they cannot use, sizes by percentage as before.
TEST_F(ConfigFileTest, SizeModeKeysMissingOrBadGiveTheDefaults)
{
    struct Case {
        const char* ini;
        ResizeMode mode;
        int longSide, width;
        bool noEnlarge, keepTree;
    };
    // Absent keys give Percent and 1920; mode 1 with 1000 is kept; mode 9, long side 0 and width
    // 65536 are rejected while width 65535 with mode 4 is kept; a non-number falls back; noEnlarge
    // and keepTree are read whatever the mode.
    const Case cases[] = {
        {"[IMGPARAM]\nresolution=50\n", ResizeMode::Percent, 1920, 1920, false, false},
        {"[IMGPARAM]\nresizeMode=1\nresizeLongSide=1000\n", ResizeMode::LongSide, 1000, 1920, false, false},
        {"[IMGPARAM]\nresizeMode=9\nresizeLongSide=0\nresizeWidth=65536\n", ResizeMode::Percent, 1920, 1920, false,
         false},
        {"[IMGPARAM]\nresizeMode=-1\nresizeWidth=abc\nnoEnlarge=1\nkeepTree=0\n", ResizeMode::Percent, 1920, 1920, true,
         false},
        {"[IMGPARAM]\nresizeMode=4\nresizeWidth=65535\nkeepTree=1\n", ResizeMode::Height, 1920, 65535, false, true},
    };
    for (const Case& c : cases) {
        Write(Utf16(QString::fromUtf8(c.ini)));
        const CImgParam param = Load();
        EXPECT_EQ(param.resizeMode, c.mode) << c.ini;
        EXPECT_EQ(param.resizeLongSide, c.longSide) << c.ini;
        EXPECT_EQ(param.resizeWidth, c.width) << c.ini;
        EXPECT_EQ(param.noEnlarge, c.noEnlarge) << c.ini;
        EXPECT_EQ(param.keepTree, c.keepTree) << c.ini;
    }
}

TEST_F(ConfigFileTest, LoadRules)
{
    struct Case {
        const char* ini;
        const char* format;
        int formatId;
        int dpi;
    };
    // An unknown or unwritable name, or a section other than IMGPARAM, leaves JPG with id 32; dpi
    // stays -1 unless a value is given.
    const Case cases[] = {
        {"[IMGPARAM]\nformat=png\n", "JPG", 32, -1},   // names are case-sensitive
        {"[IMGPARAM]\nformat=HEIC\n", "JPG", 32, -1},  // readable, not writable
        {"[IMGPARAM]\nformat=PNG24\n", "PNG24", 64, -1}, {"[IMGPARAM]\nformat=XPM\ndpi=-1\n", "XPM", 91, -1},
        {"[IMGPARAM]\ndpi=abc\n", "JPG", 32, 0},  // not a number: 0, not the default
        {"[IMGPARAM]\ndpi=\n", "JPG", 32, -1},    // empty: the default
        {"[OTHER]\nformat=PNG\n", "JPG", 32, -1},
    };
    for (const Case& c : cases) {
        Write(Utf16(QString::fromUtf8(c.ini)));
        const CImgParam param = Load();
        EXPECT_EQ(param.format, QString::fromLatin1(c.format)) << c.ini;
        EXPECT_EQ(param.formatId, c.formatId) << c.ini;
        EXPECT_EQ(param.dpi, c.dpi) << c.ini;
    }
    Write(Utf16(QStringLiteral("[IMGPARAM]\ndir=\nresolution=500\n")));
    const CImgParam param = Load();
    EXPECT_EQ(param.dir, CImgParam().dir);  // an empty dir keeps the Desktop
    EXPECT_EQ(param.resolution, 500);       // stored without range checks

    // Only 1 puts outputs beside their sources; any other number is the chosen folder, for the
    // output paths and the folder check alike.
    const std::pair<const char*, engine::OutputMode> modes[] = {
        {"1", engine::OutputMode::BesideSource}, {"2", engine::OutputMode::Folder}, {"3", engine::OutputMode::Folder},
        {"0", engine::OutputMode::Folder},       {"x", engine::OutputMode::Folder},
    };
    for (const auto& [value, mode] : modes) {
        // outtype is the only key in the file, so each case starts from defaults.
        Write(Utf16(QStringLiteral("[IMGPARAM]\nouttype=%1\n").arg(QLatin1String(value))));
        EXPECT_EQ(Load().outType, mode) << value;
    }
}

TEST_F(ConfigFileTest, DamagedFilesLoadDefaultsAndAreRewrittenAsUnicode)
{
    // 4096 random bytes from a fixed seed, so the damaged case is the same on every run.
    QByteArray random(4096, 0);
    QRandomGenerator generator(42);
    for (char& byte : random)
        byte = char(generator.bounded(256));
    const QByteArray full = Utf16(QStringLiteral("[IMGPARAM]\nouttype=1\ndir=/x\nformat=PNG\n"));
    // An empty file, the UTF-16 text cut at 17 bytes (the mark plus seven and a half characters),
    // random bytes, and the mark plus one stray byte.
    const QByteArray damaged[] = {QByteArray(), full.left(17), random, QByteArray("\xFF\xFE\x00", 3)};
    for (const QByteArray& bytes : damaged) {
        Write(bytes);
        CIConfigFile config;
        config.Bind(path);
        config.LoadFromIni();
        // Random bytes might parse into some values, so only the other cases must give every
        // default.
        if (bytes != random)
            ExpectDefaults(config.GetParam());
        // In each case the format read is not empty, the save succeeds with a byte-order mark, and
        // format and folder survive a reload.
        EXPECT_EQ(config.GetParam().format.isEmpty(), false);
        ASSERT_TRUE(config.SaveToIni());
        const QByteArray saved = Read();
        EXPECT_TRUE(saved.startsWith("\xFF\xFE"));
        const CImgParam reloaded = Load();
        EXPECT_EQ(reloaded.format, config.GetParam().format);
        EXPECT_EQ(reloaded.dir, config.GetParam().dir);
    }
}

TEST_F(ConfigFileTest, EightBitFileIsReadAsLocaleTextAndRewrittenAsUnicode)
{
    // Written in the local 8-bit encoding, with CRLF line ends and no byte-order mark.
    Write(QStringLiteral("[IMGPARAM]\r\nformat=BMP\r\ndir=/tmp/out dir\r\n").toLocal8Bit());
    CIConfigFile config;
    config.Bind(path);
    config.LoadFromIni();
    EXPECT_EQ(config.GetParam().format, QStringLiteral("BMP"));
    EXPECT_EQ(config.GetParam().dir, QStringLiteral("/tmp/out dir"));
    ASSERT_TRUE(config.SaveToIni());
    // Saving turns the file into UTF-16 with the mark, and the format still loads.
    EXPECT_TRUE(Read().startsWith("\xFF\xFE"));
    EXPECT_EQ(Load().format, QStringLiteral("BMP"));
}

TEST_F(ConfigFileTest, UnwritableFolderKeepsDefaultsAndSavesFailQuietly)
{
    CIConfigFile config;
    // The folder does not exist: loading keeps the defaults and saving returns false.
    config.Bind(dir.filePath(QStringLiteral("missing/module-image/config_img.ini")));
    config.LoadFromIni();
    ExpectDefaults(config.GetParam());
    EXPECT_FALSE(config.SaveToIni());

    // A config never bound has no file, so its save returns false.
    CIConfigFile unbound;
    EXPECT_FALSE(unbound.SaveToIni());
}

// A modern output lives under a key of its own: "format" keeps accepting only the 54 (HEIC there
// still falls back to JPG), and a file that never held a modern output gains no key.
TEST_F(ConfigFileTest, ModernOutputsUseTheirOwnKey)
{
    const struct {
        const char* ini;
        const char* format;
        int formatId;
    } cases[] = {
        {"[IMGPARAM]\nformat=PNG24\nmodernformat=AVIF\n", "AVIF", 4},
        {"[IMGPARAM]\nmodernformat=JXL\n", "JXL", 92},
        {"[IMGPARAM]\nformat=HEIC\n", "JPG", 32},
        {"[IMGPARAM]\nformat=PNG24\nmodernformat=heic\n", "PNG24", 64},  // case-sensitive, as "format"
        {"[IMGPARAM]\nformat=PNG24\nmodernformat=PNG\n", "PNG24", 64},   // only modern names count
        {"[IMGPARAM]\nformat=PNG24\nmodernformat=\n", "PNG24", 64},
    };
    for (const auto& c : cases) {
        Write(Utf16(QString::fromUtf8(c.ini)));
        const CImgParam param = Load();
        EXPECT_EQ(param.format, QString::fromLatin1(c.format)) << c.ini;
        EXPECT_EQ(param.formatId, c.formatId) << c.ini;
    }

    Write(Utf16(QStringLiteral("[IMGPARAM]\nformat=PNG\n")));
    CIConfigFile config;
    config.Bind(path);
    config.LoadFromIni();
    CImgParam param = config.GetParam();
    ASSERT_TRUE(config.SaveToIni());
    // mid(2) drops the byte-order mark so the key's own bytes are searched for within the file.
    EXPECT_FALSE(Read().contains(Utf16(QStringLiteral("modernformat")).mid(2)));

    param.format = QStringLiteral("HEIC");
    // The id is set together with the name; both come back from the file.
    param.formatId = 29;
    config.SetParam(param);
    ASSERT_TRUE(config.SaveToIni());
    EXPECT_EQ(Load().format, QStringLiteral("HEIC"));
    EXPECT_EQ(Load().formatId, 29);

    param.format = QStringLiteral("PNG");  // back to one of the 54: the key is cleared
    param.formatId = 62;
    config.SetParam(param);
    ASSERT_TRUE(config.SaveToIni());
    EXPECT_EQ(Load().format, QStringLiteral("PNG"));
}

TEST_F(ConfigFileTest, MetadataChoiceIsStoredOnceChosen)
{
    // Older files lack the key: everything is kept, and saving leaves them without it.
    Write(Utf16(QStringLiteral("[IMGPARAM]\nformat=PNG\n")));
    // With no metadata key the choice is KeepAll.
    EXPECT_EQ(Load().metadata, MetadataChoice::KeepAll);
    const struct {
        const char* value;
        MetadataChoice choice;
    } cases[] = {{"0", MetadataChoice::KeepAll},           {"1", MetadataChoice::NoLocation},
                 {"2", MetadataChoice::ColourProfileOnly}, {"3", MetadataChoice::KeepAll},
                 {"-1", MetadataChoice::KeepAll},          {"x", MetadataChoice::KeepAll}};
    for (const auto& c : cases) {
        Write(Utf16(QStringLiteral("[IMGPARAM]\nmetadata=%1\n").arg(QLatin1String(c.value))));
        EXPECT_EQ(Load().metadata, c.choice) << c.value;
    }

    Write(QByteArray());
    CIConfigFile config;
    config.Bind(path);
    config.LoadFromIni();
    ASSERT_TRUE(config.SaveToIni());
    EXPECT_FALSE(Read().contains(Utf16(QStringLiteral("metadata")))) << "untouched: no new key";
    CImgParam param = config.GetParam();
    param.metadata = MetadataChoice::NoLocation;
    config.SetParam(param);
    ASSERT_TRUE(config.SaveToIni());
    EXPECT_EQ(Load().metadata, MetadataChoice::NoLocation);
    param.metadata = MetadataChoice::KeepAll;  // chosen back: stored, not left at 1
    config.SetParam(param);
    ASSERT_TRUE(config.SaveToIni());
    EXPECT_EQ(Load().metadata, MetadataChoice::KeepAll);
}

TEST_F(ConfigFileTest, TimeLimitIsStoredOnceChosen)
{
    // Absent, damaged or out of range: automatic (0).
    const struct {
        const char* value;
        int seconds;
    } cases[] = {{"0", 0}, {"90", 90}, {"604800", 604800}, {"604801", 0}, {"-5", 0}, {"x", 0}};
    for (const auto& c : cases) {
        Write(Utf16(QStringLiteral("[IMGPARAM]\ntimeLimit=%1\n").arg(QLatin1String(c.value))));
        EXPECT_EQ(Load().timeLimitSeconds, c.seconds) << c.value;
    }
    Write(QByteArray());
    CIConfigFile config;
    config.Bind(path);
    config.LoadFromIni();
    ASSERT_TRUE(config.SaveToIni());
    // A load and save with no change adds no timeLimit key.
    EXPECT_FALSE(Read().contains(Utf16(QStringLiteral("timeLimit")))) << "untouched: no new key";
    CImgParam param = config.GetParam();
    param.timeLimitSeconds = 300;
    config.SetParam(param);
    ASSERT_TRUE(config.SaveToIni());
    EXPECT_EQ(Load().timeLimitSeconds, 300);
    param.timeLimitSeconds = 0;  // back to automatic: stored
    config.SetParam(param);
    ASSERT_TRUE(config.SaveToIni());
    EXPECT_EQ(Load().timeLimitSeconds, 0);
}

// A save writes the file once for all its keys, and not at all when nothing changed: the window
// saves after every import, and must not wait on the disk for settings it already has.
TEST_F(ConfigFileTest, ASaveWritesOnceAndOnlyWhatChanged)
{
    // The file's inode, or 0 when stat fails: a new inode shows the file was replaced, an equal
    // one that it was left alone.
    const auto inode = [this] {
        struct stat info { };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    CIConfigFile config;
    config.Bind(path);
    CImgParam param;
    param.quality = 77;
    config.SetParam(param);
    ASSERT_TRUE(config.SaveToIni());
    const ino_t first = inode();
    // Kept to show that the changed save wrote different bytes.
    const QByteArray written = Read();
    ASSERT_TRUE(config.SaveToIni());
    EXPECT_EQ(inode(), first) << "an unchanged save leaves the file alone";
    param.quality = 78;
    config.SetParam(param);
    ASSERT_TRUE(config.SaveToIni());
    EXPECT_NE(inode(), first) << "a change replaces the file (written beside it, renamed over it)";
    EXPECT_EQ(Load().quality, 78);
    EXPECT_NE(Read(), written);
}
