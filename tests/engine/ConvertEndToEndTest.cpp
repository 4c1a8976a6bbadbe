// Real conversions through the imaging module, on sample files made by others.
#include "CImgAnalyzeTask.h"
#include "CImgConvertTask.h"
#include "OutputPaths.h"
#include "SampleFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace engine;

namespace {

QByteArray Checksum(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class ConvertEndToEndTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString moduleImage = tmp.filePath(QStringLiteral("module-image"));
    QString pics = tmp.filePath(QStringLiteral("pics"));

    void SetUp() override
    {
        QDir().mkpath(moduleImage);
        QDir().mkpath(pics);
        const std::string folder = moduleImage.toStdString();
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
        const QString copy = pics + u'/' + QFileInfo(source).fileName();
        QFile::copy(source, copy);
        return copy;
    }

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
    const Case cases[] = {
        {"heic/example.heic", "PNG24", 1, true, 100, "Norvale/example.png", 1280, 854},
        {"png/rgba.png", "WEBP", 1, true, 50, "Norvale/rgba.webp", 64, 64},
        {"jpg/sample.jpg", "JPEG", 1, false, 100, "sample.jpeg", 290, 442},
        {"jpg/sample.jpg", "JPEG", 1, false, 100, "sample(1).jpeg", 290, 442},
        {"dng/canon_eos_6d.dng", "TIF", 1, true, 50, "Norvale/canon_eos_6d.tif", 612, 408},
    };
    NORVALE_SKIP_WITHOUT_CORPUS();
    for (const Case& c : cases) {
        const QString source = Sample(c.sample);
        ASSERT_FALSE(source.isEmpty());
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
        const CImgTaskResult probed = Probe(result.outputPath);
        EXPECT_EQ(probed.code, kAnalysed) << c.output;
        EXPECT_EQ(probed.width, c.width) << c.output;
        EXPECT_EQ(probed.height, c.height) << c.output;
        EXPECT_EQ(Checksum(source), before) << "the source must never change";
    }
}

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
    std::mutex mutex;
    QSet<QString> outputs;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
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
    EXPECT_EQ(outputs.size(), kFiles);
    const QFileInfoList written = QDir(param.dir).entryInfoList(QDir::Files);
    EXPECT_EQ(written.size(), kFiles);
    for (const QFileInfo& info : written)
        EXPECT_GT(info.size(), 0) << info.fileName().toStdString();
}
