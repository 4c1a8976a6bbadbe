/*
 * Edits worker count, output subfolder and metadata handling in a CImgParam held by reference.
 * OnInitDialog copies the stored values into the controls. Confirm, reached from the OK button or
 * command 1, writes them back; cancel writes nothing.
 */
#include "SDlgCmnSet.h"

#include "Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <thread>

namespace ui {

SDlgCmnSet::SDlgCmnSet(engine::CImgParam& settings, QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUT:XML_CMNSET"), owner)
    , settings_(settings)
    , hardwareThreads_(int(std::thread::hardware_concurrency()))
{
    setObjectName(QStringLiteral("dlg_cmnset"));
    SetTitle(shell::Text::tr("通用设置"));
    setMinimumSize(392, 246);
    if (auto* ok = Find<QPushButton>("btn_ok"))
        connect(ok, &QPushButton::clicked, this, &SDlgCmnSet::Confirm);
    if (auto* no = Find<QPushButton>("btn_no"))
        connect(no, &QPushButton::clicked, this, [this] { EndDialog(widgets::kCodeCancel); });
}

void SDlgCmnSet::OnInitDialog()
{
    if (auto* workers = Find<QComboBox>("cbx_s_thread")) {
        // Blocking signals keeps the setup values from reaching any change handlers attached to
        // these controls.
        const QSignalBlocker muted(workers);
        const int choices = WorkerChoices(hardwareThreads_);
        for (int i = 1; i <= choices; ++i)
            workers->addItem(QString::number(i));
        // A stored 12 on an 8-thread machine shows index 7, the item "8"; a stored 0 shows "1".
        workers->setCurrentIndex(WorkerIndex(settings_.threadCount, choices));
    }
    if (auto* folder = Find<QCheckBox>("check_create_dir")) {
        const QSignalBlocker muted(folder);
        folder->setChecked(settings_.createSubFolder);
    }
    if (auto* metadata = Find<QComboBox>("cbx_s_metadata")) {  // items in MetadataChoice order
        const QSignalBlocker muted(metadata);
        // The combo's item index is used directly as the MetadataChoice value, so the items must
        // stay in enum order.
        metadata->setCurrentIndex(int(settings_.metadata));
    }
}

void SDlgCmnSet::OnCommand(int id)
{
    if (id == widgets::kCodeOk)
        Confirm();
    else
        SDlgBase::OnCommand(id);
}

void SDlgCmnSet::Confirm()
{
    EndDialog(widgets::kCodeOk);
    if (auto* folder = Find<QCheckBox>("check_create_dir"))
        settings_.createSubFolder = folder->isChecked();
    if (auto* workers = Find<QComboBox>("cbx_s_thread"))
        settings_.threadCount = workers->currentIndex() + 1;
    // currentIndex is -1 when nothing is selected, and the guard then leaves the stored choice
    // unchanged.
    if (auto* metadata = Find<QComboBox>("cbx_s_metadata"); metadata && metadata->currentIndex() >= 0)
        settings_.metadata = engine::MetadataChoice(metadata->currentIndex());
}

}  // namespace ui
