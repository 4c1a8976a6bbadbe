/*
 * Pins the format table and every view built from it: the full table, the output and input lists,
 * the import map keyed by lower-case extension, and the name lookups. It also checks the DPI
 * choices and the CImgParam defaults, including how OutputDir joins the chosen folder and the
 * sub-folder. The last test checks that three more formats are offered after the 54 table outputs
 * while the table and GetOutputFormats stay as they are. The counts and positions are exact, so
 * adding or moving a row in the table breaks these tests by design.
 */
#include "CDpiChoice.h"
#include "CImgFormatInfo.h"
#include "CImgParam.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace engine;

TEST(FormatTable, RowsAndDerivedViews)
{
    const auto& table = FormatTable();
    // There are 90 rows with 90 distinct ids, yet ids 19 and 49 are absent and row 56 has id 91,
    // so an id cannot be used as a row index.
    ASSERT_EQ(table.size(), 90u);
    QSet<int> ids;
    for (const CImgFormatInfo& row : table) {
        // The name of every row is its extension in upper case, for example "png" gives "PNG".
        EXPECT_EQ(row.name, row.ext.toUpper());
        ids.insert(row.id);
    }
    EXPECT_EQ(ids.size(), 90);
    EXPECT_FALSE(ids.contains(19));
    EXPECT_FALSE(ids.contains(49));
    // xpm sits between pdf and pef: the order is neither alphabetical nor by id.
    EXPECT_EQ(table[55].ext, QStringLiteral("pdf"));
    EXPECT_EQ(table[56].ext, QStringLiteral("xpm"));
    EXPECT_EQ(table[56].id, 91);
    EXPECT_EQ(table[57].ext, QStringLiteral("pef"));
    EXPECT_EQ(table.back().ext, QStringLiteral("xcf"));

    const auto outputs = GetOutputFormats();
    // 54 rows can be written. The first six keep a fixed lead order, and the last is XBM.
    ASSERT_EQ(outputs.size(), 54u);
    const char* first[] = {"JPG", "JPEG", "PNG", "BMP", "TIF", "WEBP"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(outputs[i].name, QString::fromLatin1(first[i]));
    EXPECT_EQ(outputs.back().name, QStringLiteral("XBM"));

    // 82 rows can be read, and the import map has one entry for each of them.
    EXPECT_EQ(GetInputFormats().size(), 82u);
    const auto imports = BuildImportExtensionMap();
    EXPECT_EQ(imports.size(), 82u);
    EXPECT_TRUE(imports.count(QStringLiteral("heic")));
    // Keys are lower-case only, so a caller must lower-case an extension before looking it up.
    EXPECT_FALSE(imports.count(QStringLiteral("HEIC")));
    EXPECT_FALSE(imports.count(QStringLiteral("avs")));  // in the table, but neither read nor written
    EXPECT_FALSE(imports.count(QStringLiteral("pdf")));  // written only

    // Output lookup is by exact upper-case name: "png24" finds nothing, and HEIC is not among the
    // 54 outputs.
    EXPECT_EQ(FindOutputFormat(QStringLiteral("PNG24"))->id, 64);
    EXPECT_EQ(FindOutputFormat(QStringLiteral("png24")), nullptr);
    EXPECT_EQ(FindOutputFormat(QStringLiteral("HEIC")), nullptr);
}

// Nine DPI choices. Entry 0 holds the value -1, whose text is the same one CImgParam uses as its
// default dpiText.
TEST(FormatTable, DpiChoices)
{
    const auto choices = GetDpiChoices();
    ASSERT_EQ(choices.size(), 9u);
    EXPECT_EQ(choices[0].value, -1);
    EXPECT_EQ(choices[0].text, QStringLiteral("不调整"));
    EXPECT_EQ(choices[1].text, QStringLiteral("72dpi"));
    EXPECT_EQ(choices[8].value, 1000);
    // FindDpiChoice returns the index of the entry with that value: 300 is at index 5, and a value
    // that is not listed gives -1.
    EXPECT_EQ(FindDpiChoice(300), 5);
    EXPECT_EQ(FindDpiChoice(123), -1);
}

// A new CImgParam starts with JPG, dpi -1, and 100 for both resolution and quality. It writes into
// a folder with the sub-folder turned on, and its thread count comes from DefaultThreadCount.
TEST(ImgParam, DefaultsAndOutputDir)
{
    CImgParam param;
    EXPECT_EQ(param.format, QStringLiteral("JPG"));
    EXPECT_EQ(param.formatId, 32);
    EXPECT_EQ(param.dpi, -1);
    EXPECT_EQ(param.resolution, 100);
    EXPECT_EQ(param.quality, 100);
    EXPECT_EQ(param.outType, engine::OutputMode::Folder);
    EXPECT_TRUE(param.createSubFolder);
    EXPECT_TRUE(param.applyPostReadStep);
    EXPECT_EQ(param.threadCount, CImgParam::DefaultThreadCount());
    EXPECT_FALSE(param.dir.isEmpty());  // the Desktop
    EXPECT_EQ(param.dpiText, QStringLiteral("不调整"));

    // bare asks for the chosen folder without the sub-folder, even when createSubFolder is on.
    struct Case {
        const char* dir;
        bool subFolder;
        bool bare;
        const char* out;
    };
    // A trailing slash is dropped before joining, so "/data/out/" gives "/data/out/Norvale" with
    // no doubled slash. A non-ASCII folder name with a space passes through unchanged.
    const Case cases[] = {
        {"/data/out/", true, false, "/data/out/Norvale"},
        {"/data/out", true, false, "/data/out/Norvale"},
        {"/data/out", true, true, "/data/out"},
        {"/data/out", false, false, "/data/out"},
        {"/data/图 片", true, false, "/data/图 片/Norvale"},
    };
    // One param is reused for every case, and each case sets both fields, so no setting leaks from
    // the case before.
    for (const Case& c : cases) {
        param.SetOutputDir(QString::fromUtf8(c.dir));
        param.createSubFolder = c.subFolder;
        EXPECT_EQ(param.OutputDir(c.bare), QString::fromUtf8(c.out)) << c.dir;
    }
}

// The modern formats follow the 54 in what users are offered, without touching the table or
// the 54-entry list; JXL is imported by its extension too.
TEST(FormatTable, ModernFormatsAreOfferedAfterTheTable)
{
    const auto offered = GetOfferedOutputFormats();
    const auto outputs = GetOutputFormats();
    // The offered list is the 54 outputs in their own order, followed by exactly three more.
    ASSERT_EQ(offered.size(), outputs.size() + 3);
    for (size_t i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(offered[i].name, outputs[i].name);
    const struct {
        const char* name;
        int id;
    } modern[] = {{"AVIF", 4}, {"HEIC", 29}, {"JXL", 92}};
    // The extras come in the order AVIF, HEIC, JXL with ids 4, 29 and 92. Each is found only
    // through the offered lookup and never through FindOutputFormat.
    for (size_t i = 0; i < 3; ++i) {
        const QString name = QString::fromLatin1(modern[i].name);
        EXPECT_EQ(offered[outputs.size() + i].name, name);
        ASSERT_NE(FindOfferedOutputFormat(name), nullptr) << modern[i].name;
        EXPECT_EQ(FindOfferedOutputFormat(name)->id, modern[i].id);
        EXPECT_EQ(FindOutputFormat(name), nullptr) << modern[i].name;
    }
    // The offered lookup also matches exact upper-case names only, and "HIF" is not accepted as
    // another name for HEIC.
    EXPECT_EQ(FindOfferedOutputFormat(QStringLiteral("avif")), nullptr);
    EXPECT_EQ(FindOfferedOutputFormat(QStringLiteral("HIF")), nullptr);

    const auto imports = BuildOfferedImportMap();
    // Exactly one key is added to the import map: "jxl" with id 92. "heic" already comes from the
    // table, with id 29.
    EXPECT_EQ(imports.size(), BuildImportExtensionMap().size() + 1);
    EXPECT_EQ(imports.at(QStringLiteral("jxl")).id, 92);
    EXPECT_EQ(imports.at(QStringLiteral("heic")).id, 29);
    EXPECT_EQ(GetOfferedInputFormats().back().name, QStringLiteral("JXL"));
}
