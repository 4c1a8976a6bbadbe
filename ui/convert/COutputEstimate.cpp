#include "COutputEstimate.h"

#include "CEngineBridge.h"
#include "Preset.h"
#include "ResizeTarget.h"
#include "Text.h"

#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

namespace ui {

namespace {

struct Listed {
    QString path;
    engine::PixelSize size;
};

// On the worker: sizes of the listed files, and sample conversions of a few of them.
std::vector<engine::EstimateFile> Measure(const std::vector<Listed>& listed, const engine::CImgParam& param,
                                          engine::IImgConverterFactory& factory, const engine::CancelFlag& cancel)
{
    std::vector<engine::EstimateFile> files;
    QStringList paths;
    for (const Listed& item : listed) {
        engine::EstimateFile file;
        file.path = item.path;
        file.inputBytes = QFileInfo(item.path).size();
        const engine::PixelSize out = engine::ResizeTarget(param, item.size).value_or(item.size);
        const double before = double(item.size.width) * double(item.size.height);
        file.pixelScale = before > 0 ? double(out.width) * double(out.height) / before : 1;
        files.push_back(file);
        paths.append(item.path);
    }
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return files;
    for (int at : engine::SampleChoice(paths, COutputEstimate::kSamples)) {
        if (cancel->load())
            break;
        if (const auto bytes = engine::SampleEncode(files[size_t(at)].path, param, factory, scratch.path(), cancel))
            files[size_t(at)].outputBytes = *bytes;
    }
    return files;
}

}  // namespace

COutputEstimate::COutputEstimate(QLabel* label, CEngineBridge& bridge, QObject* parent)
    : QObject(parent)
    , label_(label)
    , bridge_(bridge)
{
    pause_.setSingleShot(true);
    pause_.setInterval(600);
    connect(&pause_, &QTimer::timeout, this, &COutputEstimate::Start);
    connect(&bridge_, &CEngineBridge::fileConverted, this, &COutputEstimate::OnConverted);
    label_->setObjectName(QStringLiteral("text_output_estimate"));
    label_->clear();
}

COutputEstimate::~COutputEstimate()
{
    StopWorker();
    for (std::thread& worker : retired_)
        worker.join();
}

void COutputEstimate::StopWorker()
{
    if (cancel_)
        cancel_->store(true);
    if (worker_.joinable())
        retired_.push_back(std::move(worker_));
}

QString COutputEstimate::Text(const engine::SizeTotals& totals, bool sampling)
{
    if (!totals.valid)
        return sampling ? shell::Text::tr("正在估算输出大小…") : QString();
    return shell::Text::tr("预计输出：%1").arg(engine::SizeChangeText(totals.inputBytes, totals.outputBytes));
}

void COutputEstimate::Schedule()
{
    engine::CBLLMain& engine = bridge_.Engine();
    QString key = engine::PresetText(engine.Param());
    for (const engine::ImagePtr& item : engine.Files().Rows())
        key += item->path + u'\n';
    if (key == shownKey_ || engine.IsBusy())
        return;
    shownKey_ = key;
    files_.clear();
    pause_.start();
    Show();
}

void COutputEstimate::Start()
{
    engine::CBLLMain& engine = bridge_.Engine();
    StopWorker();
    std::vector<Listed> listed;
    for (const engine::ImagePtr& item : engine.Files().Rows())
        listed.push_back(
            {item->path, {uint32_t(std::max<int64_t>(item->width, 0)), uint32_t(std::max<int64_t>(item->height, 0))}});
    if (listed.empty()) {
        sampling_ = false;
        Show();
        return;
    }
    cancel_ = engine::MakeCancelFlag();
    sampling_ = true;
    const quint64 generation = ++generation_;
    const engine::CImgParam param = engine.Param();
    engine::IImgConverterFactory& factory = engine.Factory();
    worker_ = std::thread([this, listed = std::move(listed), param, &factory, cancel = cancel_, generation] {
        std::vector<engine::EstimateFile> files = Measure(listed, param, factory, cancel);
        if (cancel->load())
            return;
        QMetaObject::invokeMethod(
            this, [this, files = std::move(files), generation]() mutable { Finished(std::move(files), generation); },
            Qt::QueuedConnection);
    });
    Show();
}

void COutputEstimate::Finished(std::vector<engine::EstimateFile> files, quint64 generation)
{
    if (generation != generation_)
        return;  // the list or the settings changed meanwhile
    sampling_ = false;
    files_ = std::move(files);
    Show();
}

void COutputEstimate::OnConverted(const engine::CImgTaskResult& result)
{
    for (engine::EstimateFile& file : files_) {
        if (file.path == result.sourcePath && result.code == engine::kConverted) {
            file.inputBytes = result.inputBytes;
            file.outputBytes = result.outputBytes;
            Show();
            return;
        }
    }
}

void COutputEstimate::Show()
{
    label_->setText(Text(engine::EstimateOutput(files_), sampling_));
}

}  // namespace ui
