/*
 * Builds and updates page 1's view. The constructor loads the layout, looks up every named control
 * with Need, sets up the five list columns, and attaches the list model and the row delegate.
 * Refresh copies settings_ into the controls (clamped numbers, combo indexes, resize fields,
 * output folder) with their signals blocked, then lets the output estimate reschedule. SetRunning
 * and UpdateTotalProgress keep the batch button, the total bar, the counters and the time label in
 * step with the engine.
 */
#include "CImgConvertUI.h"

#include "CDpiChoice.h"
#include "CEngineBridge.h"
#include "CFileRowDelegate.h"
#include "COutputEstimate.h"
#include "CIAdapterList.h"
#include "CImgFormatInfo.h"
#include "RowLook.h"
#include "SComboBoxEx.h"
#include "SComboSearch.h"
#include "SCtrlEditEx.h"
#include "SCtrlPart.h"
#include "SMCListViewEx.h"
#include "ResizeChoice.h"
#include "Text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

namespace ui {

using shell::Text;

namespace {

// Finds a child by object name; Q_ASSERT_X stops debug builds and names the missing control, while
// release builds return the null as it is.
template <typename T> T* Need(widgets::SCtrlPart* part, const char* name)
{
    T* found = part->findChild<T*>(QLatin1String(name));
    Q_ASSERT_X(found, "page layout", name);
    return found;
}

}  // namespace

CImgConvertUI::CImgConvertUI(widgets::SCtrlPart* part, CEngineBridge& bridge)
    : IImgPart(part)
    , bridge_(bridge)
{
    // The layout is loaded before FindControls because every control looked up there comes from
    // it.
    part->SetSource(QStringLiteral("LAYOUT:PAGE_IMGCONVERT"));
    FindControls();

    // Five columns, matching CIAdapterList::kColumnCount; the header height is the model's
    // constant.
    list_->SetColumns({{Text::tr("文件名称"), 296, true},
                       {Text::tr("大小"), 172},
                       {Text::tr("尺寸（px）"), 172},
                       {Text::tr("状态"), 178},
                       {Text::tr("操作"), 137}},
                      CIAdapterList::kHeaderHeight);
    model_ = new CIAdapterList(list_);
    list_->setModel(model_);
    delegate_ = new CFileRowDelegate(list_);
    list_->setItemDelegate(delegate_);
}

CImgConvertUI::~CImgConvertUI() = default;

void CImgConvertUI::FindControls()
{
    widgets::SCtrlPart* p = part_;
    addFile_ = Need<QPushButton>(p, "btn_add_file");
    addDir_ = Need<QPushButton>(p, "btn_add_dir");
    clearFiles_ = Need<QPushButton>(p, "btn_clear_file");
    fileCount_ = Need<QLabel>(p, "text_file_num");
    list_ = Need<widgets::SMCListViewEx>(p, "list_convert_view");
    totalBar_ = Need<QProgressBar>(p, "pgrs_convert_all");
    totalPercent_ = Need<QLabel>(p, "pgrs_convert_all_num");
    doneQueued_ = Need<QLabel>(p, "tx_convert_all_file");
    // The time label is created here and hidden; it is placed right after doneQueued_ in the
    // progress strip, and if doneQueued_ is not in that strip, indexOf gives -1, so the label goes
    // first.
    timing_ = new QLabel(p);
    timing_->setObjectName(QStringLiteral("tx_convert_time"));
    timing_->hide();
    if (auto* strip = p->findChild<QHBoxLayout*>(QStringLiteral("layout_progress")))
        strip->insertWidget(strip->indexOf(doneQueued_) + 1, timing_);
    format_ = Need<widgets::SComboSearch>(p, "cbx_s_format");
    resolutionBar_ = Need<QSlider>(p, "sbar_resolution");
    resolutionEdit_ = Need<widgets::SCtrlEditEx>(p, "edit_resolution");
    resolutionFrame_ = Need<QWidget>(p, "edit_resolution_fox");
    resolutionUp_ = Need<QToolButton>(p, "btn_resolution_up");
    resolutionDown_ = Need<QToolButton>(p, "btn_resolution_down");
    resolutionTip_ = Need<QToolButton>(p, "tip_resolution");
    qualityBar_ = Need<QSlider>(p, "sbar_quality");
    qualityEdit_ = Need<widgets::SCtrlEditEx>(p, "edit_quality");
    qualityFrame_ = Need<QWidget>(p, "edit_quality_fox");
    qualityUp_ = Need<QToolButton>(p, "btn_quality_up");
    qualityDown_ = Need<QToolButton>(p, "btn_quality_down");
    qualityTip_ = Need<QToolButton>(p, "tip_quality");
    dpi_ = Need<widgets::SComboBoxEx>(p, "cbx_s_Dpi");
    dpiTip_ = Need<QToolButton>(p, "tip_Dpi");
    outDir_ = Need<widgets::SComboBoxEx>(p, "cbx_s_outdir");
    openDir_ = Need<QToolButton>(p, "btn_oepn_dir");
    batch_ = Need<QPushButton>(p, "btn_batch_start");
    resizeMode_ = Need<widgets::SComboBoxEx>(p, "cbx_s_resize_mode");
    resizeSizes_ = Need<QWidget>(p, "resize_size_part");
    resizeFirst_ = Need<QSpinBox>(p, "edit_resize_first");
    resizeBy_ = Need<QLabel>(p, "text_resize_by");
    resizeSecond_ = Need<QSpinBox>(p, "edit_resize_second");
    noEnlarge_ = Need<QCheckBox>(p, "chk_no_enlarge");
    keepTree_ = Need<QCheckBox>(p, "chk_keep_tree");
    // The button's name ends with one space; a form cannot carry that, so it is given here.
    batch_->setObjectName(QStringLiteral("btn_batch_start "));
}

void CImgConvertUI::SetRows(engine::CIAdapterData& rows)
{
    model_->SetRows(&rows);
}

// The clock starts only when running turns from false to true, and batchMs_ is taken only when it
// turns back; repeating the same state changes nothing but the button text.
void CImgConvertUI::SetRunning(bool running)
{
    batch_->setText(running ? Text::tr("停止转换") : Text::tr("开始转换"));
    if (running && !running_)
        batchClock_.start();
    else if (!running && running_)
        batchMs_ = batchClock_.elapsed();
    running_ = running;
    UpdateTotalProgress();
}

// Negative input counts as 0; 65000 ms gives "1:05" and 3723000 ms gives "1:02:03".
QString CImgConvertUI::DurationText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString CImgConvertUI::TimingText(qint64 elapsedMs, int hundredths, bool running)
{
    if (!running)
        return Text::tr("用时 %1").arg(DurationText(elapsedMs));
    QString text = Text::tr("已用时 %1").arg(DurationText(elapsedMs));
    // The estimate needs at least 1 % done, less than 100 %, and 3 s elapsed: at 30000 ms and 2500
    // hundredths, remaining = 30000 * 7500 / 2500 = 90000 ms, and adding 999 makes any partial
    // second count as a whole one, so "1:30".
    if (hundredths >= 100 && hundredths < 10000 && elapsedMs >= 3000) {
        const qint64 remaining = elapsedMs * (10000 - hundredths) / hundredths;
        text += Text::tr("，预计剩余 %1").arg(DurationText(remaining + 999));  // rounded up
    }
    return text;
}

void CImgConvertUI::UpdateTotalProgress()
{
    const engine::CBLLMain& engine = bridge_.Engine();
    // The batch progress is in hundredths of a percent, so 5050 shows "50%" beside the bar.
    const int total = engine.BatchProgress();
    totalBar_->setValue(total);
    totalPercent_->setText(QStringLiteral("%1%").arg(total / 100));
    const QString counts = QStringLiteral("%1/%2").arg(engine.FinishedCount()).arg(engine.QueuedCount());
    doneQueued_->setText(counts);
    doneQueued_->setVisible(counts != QLatin1String("0/0"));
    if (running_)
        timing_->setText(TimingText(batchClock_.elapsed(), total, true));
    else if (batchMs_ >= 0)
        timing_->setText(TimingText(batchMs_, total, false));
    // isVisibleTo(part_) asks whether the counters would be visible within the part, so the time
    // label follows them even while the page itself is hidden.
    timing_->setVisible((running_ || batchMs_ >= 0) && doneQueued_->isVisibleTo(part_));
}

void CImgConvertUI::Refresh()
{
    // Nothing is shown until the settings exist and OnInit has finished.
    if (!settings_ || !initialised_)
        return;
    fileCount_->setText(Text::tr("源图片文件（%1个）").arg(bridge_.Engine().Files().GetCount()));
    if (firstRefresh_) {
        const QSignalBlocker mute(format_);
        // Clearing the selection first leaves the box empty when no offered format has the stored
        // name; if several match, the last one stays selected.
        format_->setCurrentIndex(-1);
        const std::vector<engine::CImgFormatInfo> outputs = engine::GetOfferedOutputFormats();
        for (size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i].name == settings_->format)
                format_->setCurrentIndex(int(i));
        firstRefresh_ = false;
    }
    // ShowNumber writes the clamped value back into settings_, so later steps and the estimate see
    // the corrected number.
    ShowNumber(settings_->resolution, kResolutionMax, resolutionBar_, resolutionEdit_, resolutionUp_, resolutionDown_);
    ShowResize();
    ShowNumber(settings_->quality, kQualityMax, qualityBar_, qualityEdit_, qualityUp_, qualityDown_);
    {
        const QSignalBlocker mute(dpi_);
        dpi_->setCurrentIndex(engine::FindDpiChoice(settings_->dpi));
    }
    ShowOutputFolder();
    if (estimate_)
        estimate_->Schedule();
}

void CImgConvertUI::ShowNumber(int& value, int max, QSlider* slider, widgets::SCtrlEditEx* edit, QToolButton* up,
                               QToolButton* down)
{
    // Clamped in place: a resolution of 250 becomes 200 and 0 becomes 1; the up button is disabled
    // at max and the down button at 1.
    value = ClampTo(value, 1, max);
    const QSignalBlocker muteSlider(slider);
    const QSignalBlocker muteEdit(edit);
    slider->setValue(value);
    edit->setText(QString::number(value));
    up->setEnabled(value != max);
    down->setEnabled(value != 1);
}

void CImgConvertUI::ShowOutputFolder()
{
    const QSignalBlocker mute(outDir_);
    // A third item means a custom path was inserted at 0 by the previous call; it is removed and
    // put back only in Folder mode, so index 0 is always the current choice.
    if (outDir_->count() > 2)
        outDir_->removeItem(0);
    const bool ownFolder = settings_->outType == engine::OutputMode::Folder;
    if (ownFolder)
        outDir_->insertItem(0, settings_->OutputDir());
    outDir_->setCurrentIndex(0);
    outDir_->setToolTip(outDir_->currentText());
    openDir_->setVisible(ownFolder);
    const QSignalBlocker muteTree(keepTree_);
    keepTree_->setChecked(settings_->keepTree);
    keepTree_->setEnabled(ownFolder);  // beside the sources every file stays in its own folder anyway
}

void CImgConvertUI::ShowResize()
{
    const ResizeFields fields = ResizeFieldsFor(*settings_);
    const QSignalBlocker muteMode(resizeMode_);
    const QSignalBlocker muteFirst(resizeFirst_);
    const QSignalBlocker muteSecond(resizeSecond_);
    const QSignalBlocker muteEnlarge(noEnlarge_);
    resizeMode_->setCurrentIndex(int(settings_->resizeMode));
    // The resolution slider and its edit serve as the percent field, so they are shown only for
    // modes with a percent.
    for (QWidget* control :
         std::initializer_list<QWidget*>{resolutionBar_, resolutionFrame_, resolutionUp_, resolutionDown_})
        control->setVisible(fields.percent);
    // fields.count decides the number fields: none hides the group, one shows only the first box,
    // two also show the "by" label and the second box.
    resizeSizes_->setVisible(fields.count > 0);
    resizeFirst_->setValue(fields.first);
    resizeBy_->setVisible(fields.count > 1);
    resizeSecond_->setVisible(fields.count > 1);
    resizeSecond_->setValue(fields.second);
    noEnlarge_->setChecked(settings_->noEnlarge);
}

}  // namespace ui
