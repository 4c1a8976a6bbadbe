/*
 * Computes the output-size estimate away from the UI thread. Schedule builds a key from the preset
 * text and the listed paths and, when the key changed and the engine is idle, restarts a 600 ms
 * single-shot timer. Start then runs MeasureOutputs on a worker whose results come back to the UI
 * thread by queued calls and are kept only if their generation is still current. Cancelled workers
 * move to retired_ and are joined in the destructor; conversion results overwrite the matching
 * file's sizes.
 */
#include "COutputEstimate.h"

#include "CEngineBridge.h"
#include "Preset.h"
#include "Text.h"

#include <QLabel>

namespace ui {

COutputEstimate::COutputEstimate(QLabel* label, CEngineBridge& bridge, QObject* parent)
    : QObject(parent)
    , label_(label)
    , bridge_(bridge)
{
    // Schedule restarts this timer, so a burst of changes leads to a single Start, 600 ms after
    // the last one.
    pause_.setSingleShot(true);
    pause_.setInterval(600);
    connect(&pause_, &QTimer::timeout, this, &COutputEstimate::Start);
    connect(&bridge_, &CEngineBridge::fileConverted, this, &COutputEstimate::OnConverted);
    // A batch takes over: sampling stops and the guesses stand until real sizes replace them.
    connect(&bridge_, &CEngineBridge::convertingChanged, this, [this](bool converting) {
        if (converting)
            pause_.stop();
        // Bumping the generation makes any result still coming from the cancelled worker be
        // discarded in Finished.
        if (converting && worker_.joinable()) {
            StopWorker();
            ++generation_;
            sampling_ = false;
            Show();
        }
    });
    label_->setObjectName(QStringLiteral("text_output_estimate"));
    label_->clear();
}

COutputEstimate::~COutputEstimate()
{
    StopWorker();
    for (std::thread& worker : retired_)
        worker.join();
}

// The worker is only told to stop, never joined here, so the UI thread does not wait; the thread
// stays in retired_ until the destructor.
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
    // An unchanged key or a running batch leaves the current estimate in place.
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
    if (engine.IsBusy())
        return;
    StopWorker();
    std::vector<engine::ListedFile> listed;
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
        const auto publish = [&](const std::vector<engine::EstimateFile>& files, bool done) {
            // The queued call runs Finished on this object's thread, carrying the generation this
            // worker was started with.
            QMetaObject::invokeMethod(
                this, [this, files, done, generation]() mutable { Finished(std::move(files), done, generation); },
                Qt::QueuedConnection);
        };
        engine::MeasureOutputs(listed, param, factory, cancel, engine::SampleCounts{}, publish);
    });
    Show();
}

void COutputEstimate::Finished(std::vector<engine::EstimateFile> files, bool done, quint64 generation)
{
    if (generation != generation_)
        return;  // the list or the settings changed meanwhile
    // done false means partial results: the label keeps saying that sampling goes on.
    sampling_ = !done;
    files_ = std::move(files);
    Show();
}

void COutputEstimate::OnConverted(const engine::CImgTaskResult& result)
{
    for (engine::EstimateFile& file : files_) {
        // Only a successful conversion of a file that is in the estimate replaces its sizes; other
        // results change nothing.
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
