// Presets: every choice survives the file, and a file that is not a sound preset changes nothing.
#include "Preset.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace engine;

namespace {

// Sets every preset choice to a value of its own, including a folder with " = " in it, a pattern
// with "#" and non-ASCII watermark text, so the round trip must survive the separator, the comment
// marker and UTF-8.
CImgParam Everything()
{
    CImgParam p;
    p.format = QStringLiteral("WEBP");
    // formatId comes from the offered-format table so that it agrees with format;
    // ExpectSameChoices compares it on its own.
    p.formatId = FindOfferedOutputFormat(p.format)->id;
    p.quality = 77;
    p.resizeMode = ResizeMode::Fit;
    p.resolution = 40;
    p.resizeLongSide = 800;
    p.resizeWidth = 1024;
    p.resizeHeight = 768;
    p.noEnlarge = true;
    p.dpi = 300;
    p.metadata = MetadataChoice::NoLocation;
    p.outType = OutputMode::Folder;
    p.dir = QStringLiteral("/home/me/Pictures/out = here");
    p.createSubFolder = false;
    p.keepTree = true;
    p.existing = ExistingOutput::Replace;
    p.namePattern = QStringLiteral("{date:yyyyMMdd}_{n:03} #1");
    p.keepDates = true;
    p.maxBytes = 300000;
    p.watermark.text = QStringLiteral("© 影像");
    p.watermark.position = 2;
    p.watermark.marginPct = 5;
    p.watermark.opacityPct = 60;
    p.watermark.sizePct = 25;
    return p;
}

// The preset text stands for every choice it writes; formatId is compared directly as well.
void ExpectSameChoices(const CImgParam& a, const CImgParam& b)
{
    EXPECT_EQ(PresetText(a), PresetText(b));
    EXPECT_EQ(a.formatId, b.formatId);
}

}  // namespace

TEST(Preset, EveryChoiceSurvivesSavingAndLoading)
{
    const CImgParam saved = Everything();
    // Saving writes real files, so the test runs only with Qt's standard-path test mode on, which
    // points the preset folder at a test location.
    ASSERT_TRUE(QStandardPaths::isTestModeEnabled());
    QString error;
    ASSERT_TRUE(SavePreset(QStringLiteral("web small"), saved, error)) << error.toStdString();
    EXPECT_TRUE(PresetPath(QStringLiteral("web small")).startsWith(PresetFolder()));
    EXPECT_TRUE(PresetNames().contains(QStringLiteral("web small")));
    CImgParam loaded;
    ASSERT_TRUE(LoadPreset(QStringLiteral("web small"), loaded, error)) << error.toStdString();
    ExpectSameChoices(loaded, saved);
    // These fields hold the "=", "#" and non-ASCII characters, so they are also compared one by
    // one.
    EXPECT_EQ(loaded.dir, saved.dir);
    EXPECT_EQ(loaded.namePattern, saved.namePattern);
    EXPECT_EQ(loaded.watermark, saved.watermark);

    // After a rename only the new name is listed; renaming onto a name that is already taken must
    // fail.
    ASSERT_TRUE(RenamePreset(QStringLiteral("web small"), QStringLiteral("web"), error)) << error.toStdString();
    EXPECT_FALSE(PresetNames().contains(QStringLiteral("web small")));
    ASSERT_TRUE(SavePreset(QStringLiteral("other"), CImgParam(), error));
    EXPECT_FALSE(RenamePreset(QStringLiteral("web"), QStringLiteral("other"), error)) << "never over another";
    ASSERT_TRUE(DeletePreset(QStringLiteral("web"), error));
    ASSERT_TRUE(DeletePreset(QStringLiteral("other"), error));
    // This holds only if the preset folder held nothing but these two presets.
    EXPECT_TRUE(PresetNames().isEmpty());
    EXPECT_FALSE(LoadPreset(QStringLiteral("web"), loaded, error));
    // A failed load names the preset it could not find.
    EXPECT_TRUE(error.contains(QStringLiteral("web")));
}

TEST(Preset, DamagedOrForeignFilesAreRefusedWithTheirLineAndChangeNothing)
{
    // Each case gives the file text, the line the error must cite, and a word it must mention.
    struct Case {
        const char* text;
        int line;
        const char* mentions;
    };
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\n", 1, "norvale-preset 1"},
        {"[IMGPARAM]\nformat=PNG\n", 1, "norvale-preset 1"},
        {"", 1, "norvale-preset 1"},
        {"# comment\n\nnorvale-preset 1\nformat = PNG\nquality = 101\n", 5, "101"},
        {"norvale-preset 1\nformat = PNG\ncolour = blue\n", 3, "colour"},
        {"norvale-preset 1\nquality = 50\nquality = 60\n", 3, "quality"},
        {"norvale-preset 1\nformat = XYZ\n", 2, "XYZ"},
        {"norvale-preset 1\nresize = bigger\n", 2, "bigger"},
        {"norvale-preset 1\noutput-folder = relative/path\n", 2, "relative/path"},
        {"norvale-preset 1\nquality 50\n", 2, "="},
        {"norvale-preset 1\nexisting = overwrite\n", 2, "overwrite"},
        {"norvale-preset 2\nformat = PNG\n", 1, "norvale-preset 1"},
        {"norvale-preset 1\nformat = PNG\nname-pattern = a\x01z\n", 3, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from the full set, so any choice applied before the failing line would
        // show.
        CImgParam param = Everything();
        QString error;
        EXPECT_FALSE(ParsePreset(QByteArray(c.text), QStringLiteral("/p/bad.preset"), param, error)) << c.text;
        EXPECT_TRUE(error.contains(QStringLiteral("/p/bad.preset"))) << error.toStdString();
        // The leading space keeps a line number from matching inside a longer number: " 3" is not
        // found in " 13".
        EXPECT_TRUE(error.contains(QStringLiteral(" %1").arg(c.line))) << c.text << " -> " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.mentions))) << c.line << " -> " << error.toStdString();
        ExpectSameChoices(param, Everything());  // never half-applied
    }
    // Not UTF-8 at all.
    CImgParam param = Everything();
    QString error;
    // Only the value bytes are bad here, so the whole file must still be refused and leave every
    // choice as it was.
    EXPECT_FALSE(
        ParsePreset(QByteArray("norvale-preset 1\nname-pattern = \xff\xfe\n"), QStringLiteral("x"), param, error));
    ExpectSameChoices(param, Everything());
}

TEST(Preset, AShortPresetChangesOnlyWhatItNamesAndNamesAreChecked)
{
    CImgParam param = Everything();
    QString error;
    // CRLF line ends, a comment line, lowercase "png" and "quality=90" without spaces are all
    // accepted; format is stored as "PNG".
    ASSERT_TRUE(ParsePreset("norvale-preset 1\r\n# only two\r\nformat = png\r\nquality=90\r\n", QStringLiteral("x"),
                            param, error))
        << error.toStdString();
    EXPECT_EQ(param.format, QStringLiteral("PNG"));
    EXPECT_EQ(param.quality, 90);
    // A key the file does not name keeps the value it had before.
    EXPECT_EQ(param.namePattern, Everything().namePattern);

    // Refused: an empty name, a blank name, a slash, a leading dot and a tab.
    for (const char* bad : {"", " ", "a/b", ".hidden", "tab\there"})
        EXPECT_FALSE(PresetNameProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
    // Non-ASCII letters, spaces and parentheses are allowed.
    EXPECT_TRUE(PresetNameProblem(QStringLiteral("网页 small (2)")).isEmpty());
    EXPECT_FALSE(SavePreset(QStringLiteral("../escape"), param, error));
    // A refused name must also leave no file outside the preset folder.
    EXPECT_FALSE(QFile::exists(PresetFolder() + QStringLiteral("/../escape.preset")));
}
