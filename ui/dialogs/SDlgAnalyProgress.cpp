/*
 * Runs an import analysis behind a progress dialog. OnInitDialog starts the run, and a timer polls
 * its position into the bar, file name and counter. done turns early closes into a single cancel
 * request. The run's completion is posted to the GUI thread and ends the dialog through
 * OnAnalysisDone.
 */
#include "SDlgAnalyProgress.h"

#include "CIBLLAnalyBridge.h"
#include "SMgrTooltip.h"
#include "Text.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace ui {

SDlgAnalyProgress::SDlgAnalyProgress(engine::IAnalyInterface& analysis, QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUT:XML_DLG_ANALYPROGRESS"), owner)
    , analysis_(analysis)
{
    setObjectName(QStringLiteral("dlg_analyprogress"));
    SetTitle(shell::Text::tr("正在添加文件"));
    setWindowTitle(shell::Text::tr("提示"));
    setFixedSize(498, 241);
    fileName_ = Find<QLabel>("txt_filename");
    counter_ = Find<QLabel>("txt_analyprogress");
    bar_ = Find<QProgressBar>("progress_analy");
    SMgrTooltip::AttachToInstalled(this);
    refreshTimer_.setInterval(kRefreshPeriodMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &SDlgAnalyProgress::UpdateProgress);
}

SDlgAnalyProgress::~SDlgAnalyProgress() = default;

int SDlgAnalyProgress::ProgressOf(int index, int total, int subProgress)
{
    if (total <= 0)
        return 0;
    // The result is whole files done plus the share of the current file, in integer steps. File 1
    // of 4 at 50% gives 25 + 12 = 37.
    return (subProgress * 100 / total) / 100 + index * 100 / total;
}

QString SDlgAnalyProgress::FileNameOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash < 0 ? QString() : path.mid(slash + 1);
}

QString SDlgAnalyProgress::CounterText(int index, int total)
{
    return QStringLiteral("%1/%2").arg(index).arg(total);
}

void SDlgAnalyProgress::OnInitDialog()
{
    refreshTimer_.start();
    // The completion runs on the analysis thread: it only queues a call, never waits for this
    // dialog, and the call does nothing once the dialog is gone.
    const QPointer<SDlgAnalyProgress> self(this);
    // started_ is set before Start, so any done() from here on cancels the run instead of closing
    // the dialog.
    started_ = true;
    analysis_.Start([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->OnAnalysisDone();
            },
            Qt::QueuedConnection);
    });
    // The position shows at once instead of after the first timer tick.
    UpdateProgress();
}

void SDlgAnalyProgress::UpdateProgress()
{
    QString path;
    const int index = analysis_.GetCurrent(path);
    const int total = analysis_.GetCount();
    const int sub = analysis_.GetSubProgress();
    if (bar_)
        bar_->setValue(std::clamp(ProgressOf(index, total, sub), 0, 100));
    if (fileName_) {
        const QString name = cancelling_ ? shell::Text::tr("正在取消...") : FileNameOf(path);
        fileName_->setText(name);
        fileName_->setToolTip(name);
    }
    if (counter_)
        counter_->setText(CounterText(index, total));
}

void SDlgAnalyProgress::OnAnalysisDone()
{
    // finished_ is set first so that the done() below gets through.
    finished_ = true;
    refreshTimer_.stop();
    UpdateProgress();
    done(widgets::kCodeOk);
}

void SDlgAnalyProgress::done(int code)
{
    // Before the run starts, and after it ends, done closes the dialog as usual.
    if (finished_ || !started_) {
        SDlgBase::done(code);
        return;
    }
    // Further close requests during cancelling do nothing; the dialog stays until OnAnalysisDone.
    if (!cancelling_) {
        cancelling_ = true;
        analysis_.Cancel();
        UpdateProgress();
    }
}

}  // namespace ui
