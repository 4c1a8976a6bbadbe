/*
 * Drives CImgConvertTask, and once CImgAnalyzeTask, against the recording factory. Its converter
 * logs each call as a string such as "Resize(500,300)" and counts converters created and released.
 * Each test sets the converter's reported size, a call to fail at, a hook inside ReadImage or a
 * size per quality. It then runs the task and compares the logged calls, result code, error text
 * and output file with what the parameters demand. Cases build their own factory and task, so
 * earlier calls never leak into the next comparison.
 */
#include "CImgAnalyzeTask.h"
#include "CImgConvertTask.h"
#include "RecordingConverter.h"

#include <QFile>
#include <algorithm>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;
using Calls = std::vector<std::string>;

namespace {

// factory must stay declared before task, which is constructed from it, because members are built
// in declaration order.
class ConvertTaskTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingFactory factory;
    CImgConvertTask task{factory};
    CImgTaskResult result;

    void SetUp() override
    {
        // Odd sizes make rounding visible: half of 1001 by 601 gives Resize(500,300), and double
        // gives 2002 by 1202.
        factory.converter.info.width = 1001;
        factory.converter.info.height = 601;
        result.sourcePath = QStringLiteral("/pics/a.heic");
        result.outputPath = dir.filePath(QStringLiteral("a.jpg"));
        task.progress = MakeProgressValue();
    }
    std::string Out() const { return result.outputPath.toStdString(); }
    bool Run() { return task.Run(&result); }
};

}  // namespace

// Defaults mean JPG at quality 100 with no Resize or SetDensity. Exactly one converter is taken
// and given back, and the recorded stages must match in order.
TEST_F(ConvertTaskTest, DefaultSettingsRunTheFullPipelineWithoutResizeOrDensity)
{
    ASSERT_TRUE(Run());
    EXPECT_EQ(factory.converter.calls,
              (Calls{"ReadImage(/pics/a.heic)", "PostReadStep", "GetImageInfo", "SetFormat(JPG)",
                     "SetQuality(100,JPG,0)", "WriteImage(" + Out() + ")"}));
    EXPECT_EQ(factory.converter.stages, (std::vector<int>{0, 2, 3, 4, 1}));
    EXPECT_EQ(factory.created, 1);
    EXPECT_EQ(factory.released, 1);
    EXPECT_EQ(result.code, kConverted);
    EXPECT_EQ(result.cancelled, 0);
    EXPECT_EQ(task.progress->load(), 100);
    EXPECT_TRUE(QFile::exists(result.outputPath));
}

TEST_F(ConvertTaskTest, SizeAndDensityRules)
{
    struct Case {
        int resolution, width, height, dpi;
        bool postRead;
        Calls middle;  // calls between SetFormat and WriteImage
    };
    // Worked on 1001 by 601. Resolution 50 gives 500 by 300. A width without a height is ignored
    // and the percentage applies. A width and height both set win over resolution. Resolution 200
    // gives 2002 by 1202, and a dpi adds SetDensity after SetQuality. At 100 with no size there is
    // no Resize, and turning applyPostReadStep off drops the post-read call.
    const Case cases[] = {
        {50, -1, -1, -1, true, {"Resize(500,300)", "SetQuality(80,PNG24,0)"}},
        {50, 640, -1, -1, true, {"Resize(500,300)", "SetQuality(80,PNG24,0)"}},  // explicit size needs both
        {100, 640, 480, -1, true, {"Resize(640,480)", "SetQuality(80,PNG24,0)"}},
        {200, -1, -1, 300, true, {"Resize(2002,1202)", "SetQuality(80,PNG24,0)", "SetDensity(300,1)"}},
        {100, -1, -1, 72, false, {"SetQuality(80,PNG24,0)", "SetDensity(72,1)"}},
    };
    for (const Case& c : cases) {
        RecordingFactory fresh;
        fresh.converter.info.width = 1001;
        fresh.converter.info.height = 601;
        CImgConvertTask t(fresh);
        t.param.format = QStringLiteral("PNG24");
        t.param.quality = 80;
        t.param.resolution = c.resolution;
        t.param.width = c.width;
        t.param.height = c.height;
        t.param.dpi = c.dpi;
        t.param.applyPostReadStep = c.postRead;
        CImgTaskResult r;
        r.sourcePath = QStringLiteral("/pics/a.heic");
        r.outputPath = dir.filePath(QStringLiteral("b.png"));
        ASSERT_TRUE(t.Run(&r));
        Calls expected{"ReadImage(/pics/a.heic)"};
        if (c.postRead)
            expected.push_back("PostReadStep");
        expected.push_back("GetImageInfo");
        expected.push_back("SetFormat(PNG24)");
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.push_back("WriteImage(" + r.outputPath.toStdString() + ")");
        EXPECT_EQ(fresh.converter.calls, expected) << "resolution " << c.resolution << " dpi " << c.dpi;
        EXPECT_EQ(r.code, kConverted);
    }
}

// The size modes work on what GetImageInfo reports after PostReadStep (the upright image).
TEST_F(ConvertTaskTest, SizeModesUseTheReportedSize)
{
    struct Case {
        ResizeMode mode;
        bool noEnlarge;
        Calls resize;
    };
    // On 601 by 1001, a long side of 100 scales by 100/1001, so 601 becomes 60 and 1001 becomes
    // 100. A width of 2000 scales by 2000/601, so 1001 becomes 3331. With noEnlarge that width
    // would grow the image, so no Resize is made. Any Resize falls between SetFormat and
    // SetQuality.
    const Case cases[] = {
        {ResizeMode::LongSide, false, {"Resize(60,100)"}},
        {ResizeMode::Width, false, {"Resize(2000,3331)"}},
        {ResizeMode::Width, true, {}},  // would grow: no call at all
    };
    for (const Case& c : cases) {
        RecordingFactory fresh;
        fresh.converter.info.width = 601;  // a portrait, as a turned photo reports itself
        fresh.converter.info.height = 1001;
        CImgConvertTask t(fresh);
        t.param.resizeMode = c.mode;
        t.param.resizeLongSide = 100;
        t.param.resizeWidth = 2000;
        t.param.noEnlarge = c.noEnlarge;
        CImgTaskResult r;
        r.sourcePath = QStringLiteral("/pics/a.heic");
        r.outputPath = dir.filePath(QStringLiteral("c.jpg"));
        ASSERT_TRUE(t.Run(&r));
        Calls expected{"ReadImage(/pics/a.heic)", "PostReadStep", "GetImageInfo", "SetFormat(JPG)"};
        expected.insert(expected.end(), c.resize.begin(), c.resize.end());
        expected.push_back("SetQuality(100,JPG,0)");
        expected.push_back("WriteImage(" + r.outputPath.toStdString() + ")");
        EXPECT_EQ(fresh.converter.calls, expected) << int(c.mode) << " noEnlarge " << c.noEnlarge;
    }
}

// A file at the output path marks the name as reserved. Cancel before Run already sets progress to
// 100. Run still succeeds, but it makes no converter calls, gives the converter back once, marks
// the result cancelled and removes the reserved file.
TEST_F(ConvertTaskTest, CancelBeforeRunDoesNoImageWork)
{
    QFile(result.outputPath).open(QIODevice::WriteOnly);  // the reservation
    EXPECT_TRUE(task.Cancel());
    EXPECT_EQ(task.progress->load(), 100);
    ASSERT_TRUE(Run());
    EXPECT_TRUE(factory.converter.calls.empty());
    EXPECT_EQ(factory.released, 1);
    EXPECT_EQ(result.cancelled, 1);
    EXPECT_FALSE(QFile::exists(result.outputPath));
}

TEST_F(ConvertTaskTest, CancelDuringReadStopsAfterIt)
{
    QFile(result.outputPath).open(QIODevice::WriteOnly);
    // Cancels from inside ReadImage. The monitor the converter received must report it at once,
    // and the task must stop before PostReadStep.
    factory.converter.duringRead = [this] {
        task.Cancel();
        EXPECT_TRUE(factory.converter.monitors.at(0)->IsCancelled());  // what the module polls
    };
    ASSERT_TRUE(Run());
    EXPECT_EQ(factory.converter.calls, (Calls{"ReadImage(/pics/a.heic)"}));
    EXPECT_EQ(factory.released, 1);
    EXPECT_EQ(result.cancelled, 1);
    EXPECT_FALSE(QFile::exists(result.outputPath));
    EXPECT_EQ(task.progress->load(), 100);
}

TEST_F(ConvertTaskTest, FailuresStopThePipelineTakeTheTextAndRemoveTheOutput)
{
    struct Case {
        const char* failAt;
        size_t callsBeforeError;
    };
    // The count is the failing call's position: ReadImage first, SetFormat fourth after
    // PostReadStep and GetImageInfo, SetQuality fifth, WriteImage sixth. Exactly one
    // GetLastErrorText follows, its text becomes the result's error unchanged, and the output is
    // removed.
    const Case cases[] = {{"ReadImage", 1}, {"SetFormat", 4}, {"SetQuality", 5}, {"WriteImage", 6}};
    for (const Case& c : cases) {
        RecordingFactory fresh;
        fresh.converter.failAt = c.failAt;
        fresh.converter.errorText = "无法写入: disk full";
        CImgConvertTask t(fresh);
        CImgTaskResult r;
        r.sourcePath = QStringLiteral("/pics/a.heic");
        r.outputPath = dir.filePath(QStringLiteral("fail.jpg"));
        ASSERT_TRUE(t.Run(&r));
        ASSERT_EQ(fresh.converter.calls.size(), c.callsBeforeError + 1) << c.failAt;
        EXPECT_EQ(fresh.converter.calls.back(), "GetLastErrorText");
        EXPECT_EQ(r.errorText, QStringLiteral("无法写入: disk full"));
        EXPECT_EQ(r.code, kConversionFailed);
        EXPECT_EQ(r.cancelled, 0);
        EXPECT_FALSE(QFile::exists(r.outputPath)) << c.failAt;
        EXPECT_EQ(fresh.released, 1);
    }
}

// An empty source fails before any converter call, yet the converter is still given back once. A
// null result makes Run return false, the only false in these tests.
TEST_F(ConvertTaskTest, EmptySourceFailsWithoutImageWork)
{
    result.sourcePath.clear();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(factory.converter.calls.empty());
    EXPECT_EQ(result.code, kConversionFailed);
    EXPECT_EQ(factory.released, 1);
    EXPECT_FALSE(task.Run(nullptr));
}

// With the factory exhausted there is no converter, so both tasks fail with the same fixed reason
// text and nothing is released.
TEST_F(ConvertTaskTest, NoConverterFromTheModuleFailsTheFileWithAReason)
{
    factory.exhausted = true;
    ASSERT_TRUE(Run());
    EXPECT_EQ(result.code, kConversionFailed);
    EXPECT_EQ(result.errorText, QStringLiteral("图像模块无法创建转换器"));
    EXPECT_FALSE(QFile::exists(result.outputPath));

    CImgAnalyzeTask analysis(factory);
    CImgTaskResult probed;
    probed.sourcePath = QStringLiteral("/pics/a.heic");
    EXPECT_EQ(analysis.Run(&probed), AnalysisOutcome::Failed);
    EXPECT_EQ(probed.code, kAnalysisFailed);
    EXPECT_EQ(probed.errorText, QStringLiteral("图像模块无法创建转换器"));
    EXPECT_EQ(factory.released, 0) << "nothing to give back";
}

TEST_F(ConvertTaskTest, MetadataChoiceReachesTheConverterBeforeTheWrite)
{
    struct Case {
        MetadataChoice choice;
        const char* call;  // empty: the converter is not asked, as before the choice existed
    };
    // KeepAll makes no SetMetadataMode call at all. The other two choices must issue it right
    // before WriteImage, and when it fails the file fails with GetLastErrorText as the last call.
    for (const Case& c : {Case{MetadataChoice::KeepAll, ""}, Case{MetadataChoice::NoLocation, "SetMetadataMode(1)"},
                          Case{MetadataChoice::ColourProfileOnly, "SetMetadataMode(2)"}}) {
        for (bool fails : {false, true}) {
            RecordingFactory fresh;
            if (fails)
                fresh.converter.failAt = "SetMetadataMode";
            CImgConvertTask t(fresh);
            t.param.metadata = c.choice;
            CImgTaskResult r;
            r.sourcePath = QStringLiteral("/pics/a.heic");
            r.outputPath = dir.filePath(QStringLiteral("m.jpg"));
            ASSERT_TRUE(t.Run(&r));
            const Calls& calls = fresh.converter.calls;
            const auto asked = std::find(calls.begin(), calls.end(), std::string(c.call));
            if (!*c.call) {
                EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                        [](const std::string& s) { return s.rfind("SetMetadataMode", 0) == 0; }),
                          0);
                EXPECT_EQ(r.code, kConverted);
            } else if (fails) {
                ASSERT_NE(asked, calls.end());
                EXPECT_EQ(calls.back(), "GetLastErrorText") << "the file fails with the module's reason";
                EXPECT_EQ(r.code, kConversionFailed);
            } else {
                ASSERT_NE(asked, calls.end()) << c.call;
                EXPECT_EQ(*(asked + 1), "WriteImage(" + r.outputPath.toStdString() + ")");
                EXPECT_EQ(r.code, kConverted);
            }
        }
    }
}

// A target size: the highest quality whose output fits, found in few encodes, then the one real
// write; a file that cannot fit fails with the size it reached. Other formats ignore it.
TEST_F(ConvertTaskTest, TargetSizeFindsTheHighestQualityThatFits)
{
    struct Case {
        const char* format;
        int quality;
        qint64 maxBytes;
        int expected;  // quality of the final write; 0: the file fails
    };
    // The converter reports 100 bytes per quality step. JPG: 5000 fits at 50 exactly. WEBP: 10000
    // at 100 is under 100000, so 100 stays. AVIF: starting from 80, 2000 at 20 fits but 2100 at 21
    // does not. JXL: 99 is below the 100 bytes of quality 1, so the file fails naming 100. PNG
    // ignores the target and writes at 100.
    const Case cases[] = {
        {"JPG", 100, 5000, 50}, {"WEBP", 100, 100000, 100}, {"AVIF", 80, 2030, 20},
        {"JXL", 100, 99, 0},    {"PNG", 100, 10, 100},
    };
    for (const Case& c : cases) {
        RecordingFactory fresh;
        fresh.converter.bytesAtQuality = [](int quality) { return 100 * quality; };
        CImgConvertTask t(fresh);
        t.param.format = QString::fromLatin1(c.format);
        t.param.quality = c.quality;
        t.param.maxBytes = c.maxBytes;
        t.param.watermark.text = QStringLiteral("mark");
        CImgTaskResult r;
        r.sourcePath = QStringLiteral("/pics/a.heic");
        r.outputPath = dir.filePath(QStringLiteral("t.out"));
        ASSERT_TRUE(t.Run(&r));
        const Calls& calls = fresh.converter.calls;
        const auto writes = std::count_if(calls.begin(), calls.end(),
                                          [](const std::string& s) { return s.rfind("WriteImage", 0) == 0; });
        // At most nine writes, probes plus the final one; stepping down one at a time from 100 to
        // 50 would need 51.
        EXPECT_LE(writes, 9) << c.format;
        // The watermark is still applied when a target size is set; its call must come before the
        // last recorded call.
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "SetWatermark(mark,8)") < calls.end() - 1, true) << c.format;
        if (c.expected == 0) {
            EXPECT_EQ(r.code, kConversionFailed) << c.format;
            EXPECT_TRUE(r.errorText.contains(QStringLiteral("100"))) << r.errorText.toStdString();
            EXPECT_FALSE(QFile::exists(r.outputPath));
            continue;
        }
        EXPECT_EQ(r.code, kConverted) << c.format;
        // The real write must come last, and the converter's final quality and the reported bytes
        // must be the chosen step, e.g. 50 and 5000 for JPG.
        EXPECT_EQ(calls.back(), "WriteImage(" + r.outputPath.toStdString() + ")") << c.format;
        EXPECT_EQ(fresh.converter.quality, c.expected) << c.format;
        EXPECT_EQ(r.outputBytes, 100 * c.expected) << c.format;
    }
}
