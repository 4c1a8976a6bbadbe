// Real conversions through the imaging module, on sample files made by others.
#include "CImgAnalyzeTask.h"
#include "CImgConvertTask.h"
#include "OutputPaths.h"
#include "SampleFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace engine;

namespace {

// Hashes the whole file with SHA-256 so a test can tell whether any byte changed. The open result
// is ignored, so a file that cannot be opened reads as nothing and hashes like an empty one.
QByteArray Checksum(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Each test gets its own temporary directory holding a module folder and a pictures folder. SetUp
// creates both and initialises the imaging module before Convert and Probe run the real tasks.
class ConvertEndToEndTest : public ::testing::Test {
protected:
    // Must stay declared before the two paths. Members are built in declaration order, so moving
    // it down would make them call filePath on a directory not yet created.
    QTemporaryDir tmp;
    QString moduleImage = tmp.filePath(QStringLiteral("module-image"));
    QString pics = tmp.filePath(QStringLiteral("pics"));

    void SetUp() override
    {
        QDir().mkpath(moduleImage);
        QDir().mkpath(pics);
        const std::string folder = moduleImage.toStdString();
        // The folder string is kept in a local so its c_str() stays valid through the call. The
        // log path is a temporary that lives until the call returns.
        OnInitMagick(QDir::currentPath().toUtf8().constData(), folder.c_str(), (folder + "/Errorlog.txt").c_str());
    }

    // Copies a sample into the private pictures folder; the sample itself is never touched.
    // Empty, and the test failed naming it, when the sample is missing.
    QString Sample(const char* relative)
    {
        const QString source = QString::fromStdString(norvale::test::CorpusFile(relative));
        if (!QFileInfo(source).isFile()) {
            ADD_FAILURE() << "sample missing: " << source.toStdString();
            return {};
        }
        // The copy keeps the sample's file name. QFile::copy does not overwrite, so asking twice
        // for sample.jpg leaves the first copy and returns the same path.
        const QString copy = pics + u'/' + QFileInfo(source).fileName();
        QFile::copy(source, copy);
        return copy;
    }

    // Runs one real conversion with a fresh task and progress value. The output path is chosen
    // here, before the task runs, and passed in through the result; progress must reach 100
    // whatever the outcome.
    CImgTaskResult Convert(const QString& source, const CImgParam& param)
    {
        CImgTaskResult result;
        result.sourcePath = source;
        result.outputPath = ComputeOutputPath(source, param);
        CImgConvertTask task;
        task.param = param;
        task.progress = MakeProgressValue();
        task.Run(&result);
        EXPECT_EQ(task.progress->load(), 100);
        return result;
    }

    // Reads an image back through the analysis task, so sizes are checked as the module sees them.
    // It uses no fixture state, hence static.
    static CImgTaskResult Probe(const QString& path)
    {
        CImgTaskResult result;
        result.sourcePath = path;
        CImgAnalyzeTask().Run(&result);
        return result;
    }
};

}  // namespace

TEST_F(ConvertEndToEndTest, SamplesConvertToTheExpectedPathsAndSizes)
{
    struct Case {
        const char* sample;
        const char* format;
        int outType;  // as config_img.ini stores it
        bool subFolder;
        int resolution;
        const char* output;  // relative to the pictures folder
        int64_t width, height;
    };
    // The two sample.jpg rows must stay in this order. The first writes sample.jpeg beside the
    // copy, so the second finds that name taken and is expected at sample(1).jpeg.
    const Case cases[] = {
        {"heic/example.heic", "PNG24", 1, true, 100, "Norvale/example.png", 1280, 854},
        {"png/rgba.png", "WEBP", 1, true, 50, "Norvale/rgba.webp", 64, 64},
        {"jpg/sample.jpg", "JPEG", 1, false, 100, "sample.jpeg", 290, 442},
        {"jpg/sample.jpg", "JPEG", 1, false, 100, "sample(1).jpeg", 290, 442},
        {"dng/canon_eos_6d.dng", "TIF", 1, true, 50, "Norvale/canon_eos_6d.tif", 612, 408},
    };
    // Skips the whole test when the sample corpus is absent, since every row needs it.
    NORVALE_SKIP_WITHOUT_CORPUS();
    for (const Case& c : cases) {
        const QString source = Sample(c.sample);
        ASSERT_FALSE(source.isEmpty());
        // Taken before converting so the last check can prove the source is byte for byte
        // unchanged.
        const QByteArray before = Checksum(source);
        CImgParam param;
        param.format = QString::fromLatin1(c.format);
        param.outType = engine::OutputMode(c.outType);
        param.createSubFolder = c.subFolder;
        param.resolution = c.resolution;
        param.quality = 90;
        const CImgTaskResult result = Convert(source, param);
        EXPECT_EQ(result.code, kConverted) << c.sample << ": " << result.errorText.toStdString();
        EXPECT_EQ(result.outputPath, pics + u'/' + QString::fromLatin1(c.output));
        // Probing proves the output is a readable image and gives its dimensions; e.g. the DNG at
        // resolution 50 must come back as 612 by 408.
        const CImgTaskResult probed = Probe(result.outputPath);
        EXPECT_EQ(probed.code, kAnalysed) << c.output;
        EXPECT_EQ(probed.width, c.width) << c.output;
        EXPECT_EQ(probed.height, c.height) << c.output;
        EXPECT_EQ(Checksum(source), before) << "the source must never change";
    }
}

// Checks cleanup on failure. The source is a .png the module cannot decode, and broken.jpg already
// sits where the default JPG output would go, so the path becomes broken(1).jpg. That path must
// not exist afterwards, and broken.jpg keeps its bytes.
TEST_F(ConvertEndToEndTest, FailedConversionLeavesNothingAndKeepsExistingFiles)
{
    const QString broken = pics + QStringLiteral("/broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\nthis is not really a png");
    file.close();
    const QString existing = pics + QStringLiteral("/broken.jpg");
    QFile keep(existing);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("precious");
    keep.close();

    CImgParam param;
    param.outType = engine::OutputMode::BesideSource;
    param.createSubFolder = false;
    const CImgTaskResult result = Convert(broken, param);
    EXPECT_EQ(result.code, kConversionFailed);
    // The module's reason in the interface's words, without the library's.
    EXPECT_EQ(result.errorText, QStringLiteral("文件已损坏，或不是其扩展名所示的 PNG 格式"));
    EXPECT_EQ(result.outputPath, pics + QStringLiteral("/broken(1).jpg"));
    EXPECT_FALSE(QFileInfo::exists(result.outputPath));
    EXPECT_EQ(Checksum(existing), QCryptographicHash::hash("precious", QCryptographicHash::Sha256));
}

// Fifty copies of one file, each named x.png in its own numbered folder, are converted by four
// threads into one shared folder. Each must get its own name and a non-empty file.
TEST_F(ConvertEndToEndTest, ParallelSameTitledConversionsGetDistinctCompleteOutputs)
{
    NORVALE_SKIP_WITHOUT_CORPUS();
    const QString sample = Sample("png/input_256.png");
    ASSERT_FALSE(sample.isEmpty());
    constexpr int kFiles = 50;
    QStringList sources;
    for (int i = 0; i < kFiles; ++i) {
        const QString folder = pics + QStringLiteral("/%1").arg(i);
        QDir().mkpath(folder);
        QFile::copy(sample, folder + QStringLiteral("/x.png"));
        sources.append(folder + QStringLiteral("/x.png"));
    }
    CImgParam param;
    param.outType = engine::OutputMode::Folder;
    param.dir = tmp.filePath(QStringLiteral("out"));
    param.createSubFolder = false;
    // Guards the shared set and the expectations made from the workers; Convert runs unlocked, so
    // the tasks overlap.
    std::mutex mutex;
    QSet<QString> outputs;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            // Thread t takes every fourth index starting at t; e.g. thread 1 gets 1, 5, …, 49, so
            // 0 to 49 are each covered once.
            for (int i = t; i < kFiles; i += 4) {
                const CImgTaskResult result = Convert(sources[i], param);
                std::lock_guard<std::mutex> lock(mutex);
                EXPECT_EQ(result.code, kConverted) << result.errorText.toStdString();
                outputs.insert(result.outputPath);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // Fifty distinct paths and fifty files on disk mean no two tasks shared a name or left extra
    // files.
    EXPECT_EQ(outputs.size(), kFiles);
    const QFileInfoList written = QDir(param.dir).entryInfoList(QDir::Files);
    EXPECT_EQ(written.size(), kFiles);
    for (const QFileInfo& info : written)
        EXPECT_GT(info.size(), 0) << info.fileName().toStdString();
}

// A target size with the real encoders, on a photo-like image made here: each output fits, and
// the next quality up would not have (so an output far below the target is as close as the
// encoder's steps allow). A target that even quality 1 cannot meet fails with the size reached and leaves nothing.
TEST_F(ConvertEndToEndTest, TargetSizeTakesTheHighestQualityThatFits)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert-im6.q16")).isEmpty())
        GTEST_SKIP() << "convert-im6.q16 (imagemagick-6.q16) makes the photo";
    const QString photo = pics + QStringLiteral("/photo.png");
    QProcess make;
    // A fixed seed makes the image the same on every run, so the fitted qualities are
    // reproducible.
    make.start(QStringLiteral("convert-im6.q16"),
               {QStringLiteral("-seed"), QStringLiteral("7"), QStringLiteral("-size"), QStringLiteral("1200x900"),
                QStringLiteral("plasma:fractal"), QStringLiteral("-blur"), QStringLiteral("0x1"),
                QStringLiteral("-attenuate"), QStringLiteral("0.4"), QStringLiteral("+noise"),
                QStringLiteral("Gaussian"), photo});
    ASSERT_TRUE(make.waitForFinished(120000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();

    struct Case {
        const char* format;
        qint64 maxBytes;
    };
    const Case cases[] = {{"JPG", 300000},  {"JPG", 120000}, {"WEBP", 300000}, {"WEBP", 80000},
                          {"AVIF", 300000}, {"AVIF", 60000}, {"JXL", 300000},  {"JXL", 100000}};
    CImgParam param;
    param.outType = engine::OutputMode::Folder;
    param.dir = tmp.filePath(QStringLiteral("out"));
    param.createSubFolder = false;
    // Every conversion here, including the probes in sizeAt, writes the same photo into one
    // folder.
    param.existing = ExistingOutput::Replace;
    // Converts at a fixed quality with no maxBytes set and returns the bytes written.
    const auto sizeAt = [&](const char* format, int quality) {
        CImgParam plain = param;
        plain.format = QString::fromLatin1(format);
        plain.quality = quality;
        const CImgTaskResult result = Convert(photo, plain);
        EXPECT_EQ(result.code, kConverted) << result.errorText.toStdString();
        return result.outputBytes;
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.format) + " " + std::to_string(c.maxBytes);
        CImgParam fitted = param;
        fitted.format = QString::fromLatin1(c.format);
        fitted.maxBytes = c.maxBytes;
        const CImgTaskResult result = Convert(photo, fitted);
        ASSERT_EQ(result.code, kConverted) << what << ": " << result.errorText.toStdString();
        EXPECT_EQ(result.outputBytes, QFileInfo(result.outputPath).size()) << what;
        EXPECT_LE(result.outputBytes, c.maxBytes) << what;
        ASSERT_GE(result.quality, 1) << what;
        // At quality 100 there is no higher step to test. Otherwise, if JPG 120000 settled on 62,
        // quality 63 must exceed 120000 bytes.
        if (result.quality < 100) {
            EXPECT_GT(sizeAt(c.format, result.quality + 1), c.maxBytes) << what << " at quality " << result.quality;
        }
    }

    CImgParam tiny = param;
    tiny.format = QStringLiteral("JPG");
    // The search must fail here; the error text has to name the 2000-byte target, and the output
    // must be gone.
    tiny.maxBytes = 2000;
    const CImgTaskResult result = Convert(photo, tiny);
    EXPECT_EQ(result.code, kConversionFailed);
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("2000"))) << result.errorText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(result.outputPath));
}

// The module's estimate of an output's size, without writing it: exact for a small image (encoded
// whole), close for a large one (tiles), on the direct route (JPEG) and ImageMagick's and our own
// encoders alike.
TEST_F(ConvertEndToEndTest, EstimatesComeCloseToTheRealOutputAndWriteNothing)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert-im6.q16")).isEmpty())
        GTEST_SKIP() << "convert-im6.q16 (imagemagick-6.q16) makes the photos";
    // Draws a seeded image of the given size and saves it as JPEG at quality 90. It uses EXPECT
    // rather than ASSERT because gtest's fatal assertions only work in functions returning void,
    // and this lambda returns the path.
    const auto photo = [&](const QString& name, const char* size) {
        QProcess make;
        make.start(QStringLiteral("convert-im6.q16"),
                   {QStringLiteral("-seed"), QStringLiteral("3"), QStringLiteral("-size"), QLatin1String(size),
                    QStringLiteral("plasma:fractal"), QStringLiteral("-blur"), QStringLiteral("0x2"),
                    QStringLiteral("-quality"), QStringLiteral("90"), pics + u'/' + name});
        EXPECT_TRUE(make.waitForFinished(120000) && make.exitCode() == 0) << make.readAllStandardError().toStdString();
        return pics + u'/' + name;
    };
    const QString large = photo(QStringLiteral("large.jpg"), "2400x1600"),
                  small = photo(QStringLiteral("small.jpg"), "400x300");
    CImgParam param;
    param.outType = engine::OutputMode::Folder;
    param.dir = tmp.filePath(QStringLiteral("out"));
    param.createSubFolder = false;
    param.quality = 80;
    for (const char* format : {"JPG", "PNG", "WEBP", "AVIF", "TIF"}) {
        param.format = QString::fromLatin1(format);
        for (const QString& source : {small, large}) {
            CImgConvertTask estimate;
            estimate.param = param;
            estimate.estimateOnly = true;
            CImgTaskResult guess;
            guess.sourcePath = source;
            ASSERT_TRUE(estimate.Run(&guess));
            ASSERT_EQ(guess.code, kConverted) << format << ": " << guess.errorText.toStdString();
            // This holds only because each real output is removed at the end of the iteration.
            EXPECT_TRUE(QDir(param.dir).isEmpty()) << format << ": the estimate wrote a file";
            const CImgTaskResult real = Convert(source, param);
            ASSERT_EQ(real.code, kConverted) << real.errorText.toStdString();
            // Relative error of the estimate; e.g. 110000 guessed for 100000 written gives 0.10,
            // within the 0.15 allowed for the large photo.
            const double error = double(guess.outputBytes - real.outputBytes) / double(real.outputBytes);
            if (source == small) {
                EXPECT_EQ(guess.outputBytes, real.outputBytes) << format;
            } else {
                EXPECT_LT(std::abs(error), 0.15) << format << ": " << guess.outputBytes << " for " << real.outputBytes;
            }
            // Keeps the folder empty for the next estimate check and the name free for the next
            // format.
            QFile::remove(real.outputPath);
        }
    }
}
