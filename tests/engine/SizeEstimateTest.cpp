// The output-size estimate: ratios per source type, known sizes, samples to take, the text.
#include "CIConfigFile.h"
#include "RecordingConverter.h"
#include "SizeEstimate.h"

#include <QFile>
#include <cmath>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;

TEST(SizeEstimate, KnownSizesGuideTheRestBySourceType)
{
    // Two JPEGs sampled at a ratio of 0.5, a PNG at 0.1; the others are guessed from their type,
    // or from all samples when none of their type was taken; halving the pixels halves the guess.
    const std::vector<EstimateFile> files = {
        {QStringLiteral("/a.jpg"), 1000, 1, 500}, {QStringLiteral("/b.JPG"), 3000, 1, 1500},
        {QStringLiteral("/c.png"), 1000, 1, 100}, {QStringLiteral("/d.jpg"), 2000, 0.5, -1},
        {QStringLiteral("/e.png"), 5000, 1, -1},  {QStringLiteral("/f.tif"), 5000, 1, -1},
    };
    const SizeTotals totals = EstimateOutput(files);
    ASSERT_TRUE(totals.valid);
    EXPECT_EQ(totals.inputBytes, 17000);
    const qint64 overall = 5000 * 2100 / 5000;  // all samples: 2100 out of 5000
    EXPECT_EQ(totals.outputBytes, 500 + 1500 + 100 + 500 + 500 + overall);
    EXPECT_FALSE(EstimateOutput({{QStringLiteral("/x.jpg"), 10, 1, -1}}).valid);
    // With output pixels known: the geometric mean of the guess by bytes (2000 * 0.5) and the
    // guess by pixels (1000 px at 0.25 bytes a pixel).
    const std::vector<EstimateFile> withPixels = {{QStringLiteral("/a.jpg"), 1000, 1, 500, 2000},
                                                  {QStringLiteral("/b.jpg"), 2000, 1, -1, 1000}};
    EXPECT_EQ(EstimateOutput(withPixels).outputBytes, 500 + qint64(std::sqrt(1000.0 * 250.0)));
    EXPECT_FALSE(EstimateOutput({}).valid);
}

TEST(SizeEstimate, SamplesCoverEachTypeThenSpreadOut)
{
    const QStringList paths{QStringLiteral("/1.jpg"), QStringLiteral("/2.jpg"), QStringLiteral("/3.png"),
                            QStringLiteral("/4.jpg"), QStringLiteral("/5.jpg"), QStringLiteral("/6.jpg")};
    EXPECT_EQ(SampleChoice(paths, 3), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(SampleChoice(paths, 1), (std::vector<int>{0}));
    EXPECT_TRUE(SampleChoice({}, 3).empty());
    EXPECT_EQ(SampleChoice({QStringLiteral("/only.jpg")}, 3), (std::vector<int>{0}));
}

TEST(SizeEstimate, SampleEncodesLeaveNothingBehindAndTheTextShowsTheChange)
{
    QTemporaryDir dir;
    RecordingFactory factory;
    CImgParam param;
    param.format = QStringLiteral("PNG");
    param.namePattern = QStringLiteral("{n}");  // naming plays no part in a sample
    const auto bytes = SampleEncode(QStringLiteral("/pics/a.jpg"), param, factory, dir.path(), MakeCancelFlag());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, 7);  // what the recording converter writes
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    factory.converter.failAt = "WriteImage";
    EXPECT_FALSE(SampleEncode(QStringLiteral("/pics/a.jpg"), param, factory, dir.path(), MakeCancelFlag()));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    EXPECT_EQ(SizeChangeText(2 * 1024 * 1024, 512 * 1024), QStringLiteral("2.00MB → 512.0KB（节省 75%）"));
    EXPECT_EQ(SizeChangeText(100, 150), QStringLiteral("100B → 150B（增大 50%）"));
}

// The output choices live in the settings file, under one key written only once one is chosen.
TEST(SizeEstimate, OutputChoicesSurviveTheSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config_img.ini"));
    CImgParam chosen;
    chosen.existing = ExistingOutput::Skip;
    chosen.namePattern = QStringLiteral("{date:yyyyMMdd}_{n:03}");
    chosen.keepDates = true;
    chosen.maxBytes = 300000;
    chosen.watermark.text = QStringLiteral("© 影像 = #1");
    chosen.watermark.position = 4;
    {
        CIConfigFile config;
        config.Bind(path);
        config.SetParam(chosen);
        ASSERT_TRUE(config.SaveToIni());
    }
    CIConfigFile config;
    config.Bind(path);
    config.LoadFromIni();
    const CImgParam loaded = config.GetParam();
    EXPECT_EQ(loaded.existing, ExistingOutput::Skip);
    EXPECT_EQ(loaded.namePattern, chosen.namePattern);
    EXPECT_TRUE(loaded.keepDates);
    EXPECT_EQ(loaded.maxBytes, 300000);
    EXPECT_EQ(loaded.watermark, chosen.watermark);

    const QString untouched = dir.filePath(QStringLiteral("plain.ini"));
    CIConfigFile plain;
    plain.Bind(untouched);
    ASSERT_TRUE(plain.SaveToIni());
    QFile file(untouched);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
                     .contains(QStringLiteral("outputChoices")));
}
