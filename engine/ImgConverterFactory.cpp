/*
 * Forwards the factory interface to the imaging module's C functions through one function-local
 * static ModuleFactory. Start initialises the module once per process, and BatchFinished ends a
 * batch. Both clear the module's temporary files in the folder given to Start.
 */
#include "ImgConverterFactory.h"

#include "AppFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <mutex>

namespace engine {

namespace {

class ModuleFactory : public IImgConverterFactory {
public:
    IImgConvert* Create() override { return CrceateImgConvert(); }
    void Release(IImgConvert* converter) override { ReleaseImgConvert(converter); }
    bool SetMetadataMode(IImgConvert& converter, int mode) override { return QuillSetMetadataMode(&converter, mode); }
    bool SetWatermark(IImgConvert& converter, const WatermarkChoice& mark) override
    {
        // The text goes over as UTF-8, and the image path in the local file-name encoding.
        return QuillSetWatermark(&converter, mark.text.toUtf8().constData(),
                                 QFile::encodeName(mark.imagePath).constData(), mark.position, mark.marginPct,
                                 mark.opacityPct, mark.sizePct);
    }
    std::optional<qint64> EstimateBytes(IImgConvert& converter) override
    {
        uint64_t bytes = 0;
        if (!QuillEstimateOutputBytes(&converter, &bytes))
            return std::nullopt;
        // The module counts in unsigned 64 bits, so values above INT64_MAX are clamped to it.
        return qint64(std::min<uint64_t>(bytes, INT64_MAX));
    }
    QString LastErrorReason(IImgConvert& converter) override
    {
        return QString::fromUtf8(QuillGetLastErrorReason(&converter));
    }

    void Start(const QString& moduleImageFolder) override
    {
        // call_once makes every later Start do nothing, whatever folder it passes. The module's
        // error log goes to Errorlog.txt in the first folder given.
        std::call_once(started_, [&] {
            folder_ = moduleImageFolder;
            const QByteArray program = shell::AppFolders::ProgramFolder().toUtf8();
            const QByteArray images = folder_.toUtf8();
            const QByteArray errorLog = (folder_ + QStringLiteral("/Errorlog.txt")).toUtf8();
            OnInitMagick(program.constData(), images.constData(), errorLog.constData());
            shell::AppFolders::CleanMagickTempFiles(folder_);
        });
    }

    void BatchFinished() override
    {
        OnOverMagick();
        shell::AppFolders::CleanMagickTempFiles(folder_);
    }

private:
    std::once_flag started_;
    QString folder_;
};

}  // namespace

IImgConverterFactory& ModuleConverterFactory()
{
    static ModuleFactory factory;
    return factory;
}

}  // namespace engine
