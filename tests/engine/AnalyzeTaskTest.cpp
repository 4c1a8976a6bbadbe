/*
 * Tests the image analysis task and the import check. The size and dimension texts are checked
 * first. A probe runs through a recording converter factory whose canned info, error text and
 * reason either fill the result or produce a worded failure. Cancellation reaches the module
 * through the load-stage monitor. CheckImport's outcomes are checked against a sink that knows the
 * listed paths and collects import errors.
 */
#include "CImgAnalyzeTask.h"
#include "RecordingConverter.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace engine;

TEST(AnalyzeTask, SizeAndDimensionTexts)
{
    struct Case {
        uint32_t bytes;
        const char* text;
    };
    // Units step by 1024 and the digits are truncated, not rounded. 1048575/1024 = 1023.999 gives
    // "1023.99KB", 2500000/1048576 = 2.384 gives "2.38MB", and 4294967295 bytes stays "3.99GB"
    // instead of becoming 4.00.
    const Case cases[] = {{0, "0.00B"},           {1023, "1023.00B"},  {1024, "1.00KB"},    {1536, "1.50KB"},
                          {1048575, "1023.99KB"}, {1572864, "1.50MB"}, {2500000, "2.38MB"}, {4294967295u, "3.99GB"}};
    for (const Case& c : cases)
        EXPECT_EQ(SizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    EXPECT_EQ(DimText(3000, 2000), QStringLiteral("3000*2000"));
}

TEST(AnalyzeTask, ProbeFillsTheResultOrFails)
{
    RecordingFactory factory;
    factory.converter.info.width = 3000;
    factory.converter.info.height = 2000;
    factory.converter.info.fileSize = 2500000;
    CImgAnalyzeTask task(factory);
    CImgTaskResult result;
    result.sourcePath = QStringLiteral("/pics/图 1.heic");
    EXPECT_EQ(task.Run(&result), AnalysisOutcome::Probed);
    EXPECT_EQ(factory.converter.calls, std::vector<std::string>{"ProbeImage(/pics/图 1.heic)"});
    EXPECT_EQ(result.code, kAnalysed);
    EXPECT_EQ(result.sizeText, QStringLiteral("2.38MB"));
    EXPECT_EQ(result.dimText, QStringLiteral("3000*2000"));
    EXPECT_EQ(result.width, 3000);
    // The converter is handed back to the factory after the probe.
    EXPECT_EQ(factory.released, 1);

    factory.converter.info.failed = 1;
    factory.converter.errorText = "cannot read 'broken.png': not a PNG file";
    CImgTaskResult failed;
    failed.sourcePath = QStringLiteral("/pics/broken.png");
    // A failed probe leaves the size text empty. With no reason set, the converter's own error
    // text becomes the result's error text.
    EXPECT_EQ(task.Run(&failed), AnalysisOutcome::Failed);
    EXPECT_EQ(failed.code, kAnalysisFailed);
    EXPECT_TRUE(failed.sizeText.isEmpty());
    EXPECT_EQ(failed.errorText, QStringLiteral("cannot read 'broken.png': not a PNG file"));

    CImgTaskResult empty;
    EXPECT_EQ(task.Run(&empty), AnalysisOutcome::Failed);
    // An empty source path fails before any converter is made, so the creation count stays at 2.
    EXPECT_EQ(factory.created, 2);  // no converter for an empty path
}

// The module's reason worded in the interface's source language; the library's own words never
// show. Without a reason (a converter that gives none) its text stands.
TEST(AnalyzeTask, AFailureIsWordedFromTheModulesReason)
{
    struct Case {
        const char* reason;
        const char* words;
    };
    // A reason is a kind word on the first line, followed by key=value lines. The wording uses the
    // format, width, height, budget and seconds values, but never the library value. An unknown
    // kind gets a generic sentence, and an empty reason leaves the converter's text.
    const Case cases[] = {
        {"damaged\nformat=PNG\nlibrary=improper image header `x' @ error/png.c/ReadPNGImage/4115",
         "文件已损坏，或不是其扩展名所示的 PNG 格式"},
        {"too-large\nwidth=100000\nheight=100000", "图片为 100000 × 100000 像素，超出了可处理的大小"},
        {"budget\nbudget=2.0 GiB\nwidth=50000\nheight=40000",
         "图片为 50000 × 40000 像素，所需内存超出了每个文件可用的 2.0 GiB"},
        {"unsupported\nformat=XYZ", "不支持 XYZ 格式"},
        {"timeout\nseconds=60", "处理超过 60 秒，已停止"},
        {"open\nlibrary=No such file or directory", "无法打开该文件"},
        {"something-new\nlibrary=whatever", "图像模块无法处理该文件"},
        {"", "cannot read 'broken.png': not a PNG file"},
    };
    // One factory serves every case. Only its reason changes between runs.
    RecordingFactory factory;
    factory.converter.info.failed = 1;
    factory.converter.errorText = "cannot read 'broken.png': not a PNG file";
    CImgAnalyzeTask task(factory);
    for (const Case& c : cases) {
        factory.reason = QString::fromUtf8(c.reason);
        CImgTaskResult failed;
        failed.sourcePath = QStringLiteral("/pics/broken.png");
        EXPECT_EQ(task.Run(&failed), AnalysisOutcome::Failed);
        EXPECT_EQ(failed.errorText, QString::fromUtf8(c.words)) << c.reason;
    }
}

// The module hears of a cancellation through a load monitor, as a conversion's stages do.
TEST(AnalyzeTask, ACancelledProbeIsToldThroughItsMonitor)
{
    RecordingFactory factory;
    std::atomic<int> cancelled{0};
    CImgAnalyzeTask task(factory, &cancelled);
    factory.converter.info.failed = 1;
    CImgTaskResult result;
    result.sourcePath = QStringLiteral("/pics/slow.psd");
    // The monitor lives only while the probe runs: it is asked from inside the probe.
    bool seen = true;
    // The callback runs inside the probe and reads the newest monitor. seen starts true, so the
    // first false result proves the callback actually ran.
    factory.converter.duringProbe = [&] { seen = factory.converter.monitors.back()->IsCancelled(); };
    task.Run(&result);
    // One probe opens exactly one monitor, for the load stage.
    ASSERT_EQ(factory.converter.stages, std::vector<int>{kStageLoad});
    EXPECT_FALSE(seen);
    cancelled = 1;  // as the user's Cancel does while the probe runs
    task.Run(&result);
    EXPECT_TRUE(seen);
}

namespace {
class Sink : public IImportSink {
public:
    QStringList listed;
    std::vector<std::pair<int, QString>> errors;
    bool IsListed(const QString& path) const override { return listed.contains(path); }
    void AddImportError(int code, const QString& text) override { errors.emplace_back(code, text); }
};
}  // namespace

TEST(AnalyzeTask, ImportChecks)
{
    struct Case {
        const char* path;
        ImportCheck result;
    };
    // Only extensions the table marks as readable are accepted. Names without a dot in the file
    // name, and paths whose only dot is in a folder name, are refused as unsupported. The listed
    // path is refused as already listed.
    const Case cases[] = {
        {"/pics/a.HEIC", ImportCheck::Accepted},  // extensions compare in lower case
        {"/pics/a.jpg", ImportCheck::Accepted},
        {"/pics/a.avs", ImportCheck::UnsupportedFormat},      // in the table, but not readable
        {"/pics/a.pdf", ImportCheck::UnsupportedFormat},      // written only
        {"/pics/README", ImportCheck::UnsupportedFormat},     // no extension
        {"/my.folder/file", ImportCheck::UnsupportedFormat},  // the "extension" is folder/file
        {"/pics/listed.png", ImportCheck::AlreadyListed},     // already in the list
    };
    for (const Case& c : cases) {
        Sink sink;
        sink.listed = {QStringLiteral("/pics/listed.png")};
        const QString path = QString::fromUtf8(c.path);
        // Every refusal reports exactly one error, carrying its code and the path exactly as
        // given.
        EXPECT_EQ(CheckImport(path, sink), c.result) << c.path;
        if (c.result == ImportCheck::Accepted) {
            EXPECT_TRUE(sink.errors.empty());
        } else {
            ASSERT_EQ(sink.errors.size(), 1u);
            EXPECT_EQ(sink.errors[0].first,
                      c.result == ImportCheck::AlreadyListed ? kErrAlreadyListed : kErrUnsupportedFormat);
            EXPECT_EQ(sink.errors[0].second, path);
        }
    }
}
