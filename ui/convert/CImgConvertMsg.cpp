/*
 * Wires page 1's controls to the engine and to the conversion settings. The constructor starts
 * imaging and installs the default folder picker and file shower. OnInit fills the combo boxes,
 * creates the choices bar, the output estimate, the drop target and the row action bar, and then
 * Connect attaches every handler. Each handler writes one field of settings_ and calls Refresh,
 * which redraws the controls with their signals blocked, so an edit and its redraw do not feed
 * back into each other. Progress ticks poll the file list, repaint cancelling rows and update the
 * total progress.
 */
#include "CImgConvertMsg.h"

#include "CDpiChoice.h"
#include "CChoicesBar.h"
#include "CEngineBridge.h"
#include "COutputEstimate.h"
#include "CFileDropTarget.h"
#include "CIAdapterList.h"
#include "CFileRowDelegate.h"
#include "CShowInFolder.h"
#include "DebugOutput.h"
#include "KeyboardAccess.h"
#include "ResizeChoice.h"
#include "SComboBoxEx.h"
#include "SComboSearch.h"
#include "SCtrlEditEx.h"
#include "SCtrlPart.h"
#include "SMCListViewEx.h"
#include "Text.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

namespace ui {

using shell::Text;

CImgConvertMsg::CImgConvertMsg(widgets::SCtrlPart* part, CEngineBridge& bridge)
    : CImgConvertUI(part, bridge)
{
    bridge_.Engine().StartImaging();
    // The picker and the shower are std::function members so SetFolderPicker and SetFileShower can
    // replace them; the default picker opens a folder dialog parented to the bridge's dialog
    // owner.
    pickFolder_ = [this](const QString& startIn) {
        return QFileDialog::getExistingDirectory(bridge_.DialogOwner(), Text::tr("选择输出目录"), startIn);
    };
    showFile_ = [](const QString& path) { ShowInFolder(path); };
}

CImgConvertMsg::~CImgConvertMsg() = default;

void CImgConvertMsg::OnInit()
{
    // OnInit can be called again; the flag keeps the combo items, the helper objects and the
    // connections from being added a second time.
    if (initialised_)
        return;
    {
        // Signals are blocked while the list is built, so adding items and choosing index 0 emit
        // no selection signal.
        const QSignalBlocker mute(format_);
        for (const engine::CImgFormatInfo& format : engine::GetOfferedOutputFormats())
            format_->addItem(format.name, format.id);
        // Index 0 is only provisional: the first Refresh, with firstRefresh_ still set, selects
        // the item whose name equals settings_->format.
        format_->setCurrentIndex(0);
    }
    {
        const QSignalBlocker mute(dpi_);
        for (const engine::CDpiChoice& choice : engine::GetDpiChoices())
            dpi_->addItem(choice.text, choice.value);
        dpi_->setCurrentIndex(0);
    }
    {
        // OnOutputFolderChosen matches these two fixed entries by their text, and ShowOutputFolder
        // may insert the custom folder path above them as item 0, so the box holds two or three
        // items.
        const QSignalBlocker mute(outDir_);
        outDir_->addItem(Text::tr("与源文件目录相同"));
        outDir_->addItem(Text::tr("自定义目录"));
    }
    {
        const QSignalBlocker mute(resizeMode_);
        resizeMode_->addItems(ResizeModeNames());
    }
    resizeMode_->setToolTip(Text::tr("按比例缩放，或让长边、宽度、高度成为指定像素，或放进指定的框内（保持比例）"));
    noEnlarge_->setToolTip(Text::tr("小于目标尺寸的图片保持原尺寸"));
    keepTree_->setToolTip(Text::tr("在输出目录中按原文件夹结构保存添加的文件夹中的图片"));
    resolutionEdit_->SetDigitsOnly(3);
    qualityEdit_->SetDigitsOnly(3);

    // The callback runs after the choices bar has applied a choice; setting firstRefresh_ makes
    // the next Refresh reselect the format box from settings_->format.
    choices_ = new CChoicesBar(part_, bridge_, [this] {
        firstRefresh_ = true;  // a preset may bring another format
        Refresh();
    });
    // The estimate of the output size goes beside the total progress.
    estimateLabel_ = new QLabel(part_);
    // Without a "layout_progress" strip the label is not placed in any layout, but it still exists
    // for COutputEstimate to write to.
    if (auto* progress = part_->findChild<QHBoxLayout*>(QStringLiteral("layout_progress")))
        progress->addWidget(estimateLabel_);
    estimate_ = new COutputEstimate(estimateLabel_, bridge_, part_);
    // The drop target sits on the list's viewport, and each drop is passed on to OnDrop, which
    // ignores it while the engine is busy.
    drop_ = new widgets::CFileDropTarget(list_->viewport(), [this](const QStringList& paths) { OnDrop(paths); });
    list_->setAccessibleName(Text::tr("文件列表"));
    list_->SetAnnouncedRole(CIAdapterList::StateRole);  // screen readers hear when a file's state changes
    // Clicks on a row's buttons come back as the row index and the button, which OnRowAction
    // resolves to a file path.
    actions_ = new CRowActionBar(list_, delegate_,
                                 [this](int row, CRowActionBar::Button button) { OnRowAction(row, button); });

    // Tooltips of the tip icons; icon-only buttons are named by their tooltip for screen readers.
    const QIcon tipIcon = QIcon::fromTheme(QStringLiteral("help-about"), QIcon(QStringLiteral(":/icons/tip.svg")));
    resolutionTip_->setToolTip(Text::tr("该设置可以修改分辨率") + u'\n' +
                               Text::tr("目前仅支持矢量图，如SVG、PSD等清晰") + u'\n' +
                               Text::tr("放大（可超过100%）。"));
    qualityTip_->setToolTip(Text::tr("输出格式为jpg时有效"));
    dpiTip_->setToolTip(Text::tr("输出格式本身没有DPI属性") + u'\n' + Text::tr("则修改不会生效"));
    for (QToolButton* tip : {resolutionTip_, qualityTip_, dpiTip_})
        tip->setIcon(tipIcon);
    resolutionUp_->setToolTip(Text::tr("增加分辨率"));
    resolutionDown_->setToolTip(Text::tr("减少分辨率"));
    qualityUp_->setToolTip(Text::tr("提高图片质量"));
    qualityDown_->setToolTip(Text::tr("降低图片质量"));
    openDir_->setIcon(CFileRowDelegate::OpenIcon());
    openDir_->setToolTip(Text::tr("打开输出目录"));
    // This runs after every tooltip above has been set, because icon-only buttons take their
    // accessible names from their tooltips.
    widgets::NameIconButtons(part_);
    widgets::MakeKeyboardFriendly(part_);

    // Connect comes after the controls are filled, so filling them triggers no handler;
    // initialised_ is set last, and Refresh does nothing until then.
    Connect();
    initialised_ = true;
}

void CImgConvertMsg::Connect()
{
    engine::CBLLMain& engine = bridge_.Engine();
    QObject* context = part_;
    // part_ is the context of every connection, so Qt drops them all when the part is destroyed;
    // the engine is captured by reference and must outlive the part.
    QObject::connect(addFile_, &QPushButton::clicked, context, [&engine] { engine.AddFiles(); });
    QObject::connect(addDir_, &QPushButton::clicked, context, [&engine] { engine.AddFolder(); });
    QObject::connect(clearFiles_, &QPushButton::clicked, context, [&engine] { engine.ClearAll(); });
    QObject::connect(format_, &widgets::SComboSearch::searchSelChanged, context, [this](int i) { OnFormatChosen(i); });
    QToolButton* clear = format_->ClearButton();
    QObject::connect(clear, &QToolButton::clicked, context, [this] {
        format_->SetSearchText(QString());
        format_->lineEdit()->setFocus();  // to type the next name
    });
    QObject::connect(format_, &widgets::SComboSearch::searchTextChanged, context,
                     [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });

    // The member pointer lets one wiring serve both resolution and quality: slider, edit and step
    // buttons all write the same settings field, and Refresh then clamps it to 1..max and redraws
    // slider and edit together.
    const auto numberHandlers = [this, context](QSlider* slider, widgets::SCtrlEditEx* edit, QWidget* frame,
                                                QToolButton* up, QToolButton* down, int engine::CImgParam::*field) {
        QObject::connect(slider, &QSlider::valueChanged, context, [this, field](int value) {
            settings_->*field = value;
            Refresh();
        });
        QObject::connect(edit, &widgets::SCtrlEditEx::editEnd, context, [this, edit, field] {
            // No range check here: ShowNumber in Refresh clamps the stored value, so typing 0 for
            // quality stores 1 and the edit shows 1.
            settings_->*field = widgets::SCtrlEditEx::DecimalValue(edit->text());
            Refresh();
        });
        QObject::connect(up, &QToolButton::clicked, context, [this, field] { Step(settings_->*field, 1); });
        QObject::connect(down, &QToolButton::clicked, context, [this, field] { Step(settings_->*field, -1); });
        widgets::FocusOnClick(frame, edit);
    };
    numberHandlers(resolutionBar_, resolutionEdit_, resolutionFrame_, resolutionUp_, resolutionDown_,
                   &engine::CImgParam::resolution);
    numberHandlers(qualityBar_, qualityEdit_, qualityFrame_, qualityUp_, qualityDown_, &engine::CImgParam::quality);

    // An index outside Percent..Height leaves resizeMode unchanged, and Refresh then puts the
    // combo back on the stored mode in ShowResize.
    QObject::connect(resizeMode_, &widgets::SComboBoxEx::selChanged, context, [this](int index) {
        if (index >= int(engine::ResizeMode::Percent) && index <= int(engine::ResizeMode::Height))
            settings_->resizeMode = engine::ResizeMode(index);
        Refresh();
    });
    // Field 0 is the first spin box and field 1 the second; SetResizeField stores the value in the
    // setting that this field stands for.
    for (int field : {0, 1}) {
        QSpinBox* box = field == 0 ? resizeFirst_ : resizeSecond_;
        box->setKeyboardTracking(false);  // a number counts once typed, not at each digit
        QObject::connect(box, &QSpinBox::valueChanged, context, [this, field](int value) {
            SetResizeField(*settings_, field, value);
            Refresh();
        });
    }
    QObject::connect(noEnlarge_, &QCheckBox::toggled, context, [this](bool on) {
        settings_->noEnlarge = on;
        Refresh();
    });
    QObject::connect(keepTree_, &QCheckBox::toggled, context, [this](bool on) {
        settings_->keepTree = on;
        Refresh();
    });
    // The choices are fetched again so the index matches the order in which OnInit added them; an
    // index of -1 or past the end is ignored.
    QObject::connect(dpi_, &widgets::SComboBoxEx::selChanged, context, [this](int index) {
        const std::vector<engine::CDpiChoice> choices = engine::GetDpiChoices();
        if (index < 0 || index >= int(choices.size()))
            return;
        settings_->dpi = choices[size_t(index)].value;
        settings_->dpiText = choices[size_t(index)].text;
        Refresh();
    });
    QObject::connect(outDir_, &widgets::SComboBoxEx::selChanged, context,
                     [this](int index) { OnOutputFolderChosen(index); });
    QObject::connect(openDir_, &QToolButton::clicked, context, [&engine] { engine.OpenOutputFolder(); });
    QObject::connect(batch_, &QPushButton::clicked, context, [this, &engine] {
        engine.StartStopBatch();
        model_->SyncStopRequested();  // a stop shows the running rows cancelling at once
    });
}

// `value` refers to a settings field, so the step changes the setting itself; Refresh then clamps
// it, e.g. a step up from 200 resolution stores 201 and ShowNumber pulls it back to 200.
void CImgConvertMsg::Step(int& value, int delta)
{
    value += delta;
    Refresh();
}

void CImgConvertMsg::OnFormatChosen(int index)
{
    const std::vector<engine::CImgFormatInfo> outputs = engine::GetOfferedOutputFormats();
    // The check on settings_ is needed because format signals can arrive before settings exist.
    if (!settings_ || index < 0 || index >= int(outputs.size()))
        return;
    settings_->format = outputs[size_t(index)].name;
    settings_->formatId = outputs[size_t(index)].id;
    shell::DebugOutput(QStringLiteral("output format %1\n").arg(settings_->format));
    Refresh();
}

// The selection is told apart by item text, so choosing the custom path at item 0 matches neither
// branch and only redraws, keeping Folder mode.
void CImgConvertMsg::OnOutputFolderChosen(int index)
{
    const QString text = outDir_->itemText(index);
    if (text == Text::tr("与源文件目录相同")) {
        settings_->outType = engine::OutputMode::BesideSource;
    } else if (text == Text::tr("自定义目录")) {
        QString current = settings_->OutputDir();
        // Trailing slashes are removed so QFileInfo sees the folder itself: "/out/img/" becomes
        // "/out/img", whose absolutePath "/out" is where the dialog opens; the size check keeps
        // "/" intact.
        while (current.size() > 1 && current.endsWith(u'/'))
            current.chop(1);
        const QString startIn = QFileInfo(current).isDir() ? QFileInfo(current).absolutePath() : QString();
        QString chosen = pickFolder_ ? pickFolder_(startIn) : QString();
        // A cancelled dialog returns empty and leaves the mode as it was; Refresh then sets index
        // 0 again, so the box shows the earlier choice instead of "自定义目录".
        if (!chosen.isEmpty()) {
            // Only one trailing slash is removed from the chosen path, and the path is stored with
            // forward separators.
            if (chosen.size() > 1 && chosen.endsWith(u'/'))
                chosen.chop(1);
            settings_->SetOutputDir(QDir::fromNativeSeparators(chosen));
            settings_->outType = engine::OutputMode::Folder;
        }
    }
    Refresh();
}

void CImgConvertMsg::OnProgressTick()
{
    engine::CBLLMain& engine = bridge_.Engine();
    // Row progress is polled first, then stop-requested rows are repainted, then the totals, so
    // the total reflects the rows just polled.
    engine.Files().PollProgress();  // only the rows whose progress moved repaint
    model_->SyncStopRequested();
    UpdateTotalProgress();
}

void CImgConvertMsg::OnDrop(const QStringList& paths)
{
    engine::CBLLMain& engine = bridge_.Engine();
    // While the engine is busy the dropped paths are discarded, not kept for later.
    if (engine.IsBusyWithTip())
        return;
    engine.DropPaths(paths);
}

void CImgConvertMsg::OnRowAction(int row, CRowActionBar::Button button)
{
    // ItemAt yields null for a row that no longer exists, so a click on a vanished row does
    // nothing.
    const engine::ImagePtr item = model_->ItemAt(row);
    if (!item)
        return;
    const QString path = item->path;  // the row may go while a dialog runs
    engine::CBLLMain& engine = bridge_.Engine();
    switch (button) {
    case CRowActionBar::Process:
        engine.StartStopRow(path);
        break;
    case CRowActionBar::Open:
        showFile_(path);
        break;
    case CRowActionBar::Remove:
        engine.RemoveFile(path);
        break;
    }
}

}  // namespace ui
