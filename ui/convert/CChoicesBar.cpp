/*
 * Builds two toolbar controls on the conversion page: a preset menu button and an output-choices
 * button, both acting on the engine reached through the bridge. The preset menu is rebuilt each
 * time it is about to show, so it lists whatever engine::PresetNames returns at that moment.
 * Applying a preset or accepting the choices dialog saves the engine's settings and then runs the
 * `changed` callback. Saving, renaming and deleting presets leave the current settings alone and
 * report failures in one tip. Names are asked through a replaceable asker.
 */
#include "CChoicesBar.h"

#include "CEngineBridge.h"
#include "Preset.h"
#include "SDlgOutputChoices.h"
#include "Text.h"

#include <QBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace ui {

using shell::Text;

CChoicesBar::CChoicesBar(QWidget* page, CEngineBridge& bridge, std::function<void()> changed)
    : QObject(page)
    , bridge_(bridge)
    , changed_(std::move(changed))
{
    // The default asker trims the answer, so a name made only of spaces comes back empty, and the
    // callers treat an empty answer as cancelled.
    ask_ = [this](const QString& title, const QString& label, const QString& initial) {
        return QInputDialog::getText(bridge_.DialogOwner(), title, label, QLineEdit::Normal, initial).trimmed();
    };
    presets_ = new QToolButton(page);
    presets_->setObjectName(QStringLiteral("btn_presets"));
    presets_->setText(Text::tr("预设"));
    presets_->setToolTip(Text::tr("应用、保存、重命名或删除预设"));
    // InstantPopup opens the menu on any click of the button; the button has no action of its own.
    presets_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(presets_);
    presets_->setMenu(menu);
    // FillMenu runs on every aboutToShow, so presets saved, renamed or deleted since the last
    // opening appear without a separate refresh.
    connect(menu, &QMenu::aboutToShow, this, &CChoicesBar::FillMenu);
    choices_ = new QPushButton(Text::tr("输出选项"), page);
    choices_->setObjectName(QStringLiteral("btn_output_choices"));
    choices_->setToolTip(Text::tr("同名文件、命名规则、文件时间、目标大小和水印"));
    connect(choices_, &QPushButton::clicked, this, &CChoicesBar::OpenChoices);

    // Beside the add buttons, so that the option row below keeps its room.
    auto* toolbar = page->findChild<QHBoxLayout*>(QStringLiteral("layout_toolbar"));
    auto* add = page->findChild<QWidget*>(QStringLiteral("btn_add_file"));
    // When the page has no "layout_toolbar" or no "btn_add_file", the two controls are still
    // created but are placed in no layout.
    const int at = toolbar && add ? toolbar->indexOf(add) : -1;
    if (at >= 0) {
        // Both go in at the same index, and presets_ goes in second, so the order becomes presets,
        // choices, then the add button.
        toolbar->insertWidget(at, choices_);
        toolbar->insertWidget(at, presets_);
    }
}

void CChoicesBar::FillMenu()
{
    QMenu* menu = presets_->menu();
    // Clearing first keeps the entries of earlier openings from piling up.
    menu->clear();
    const QStringList names = engine::PresetNames();
    for (const QString& name : names)
        menu->addAction(name, this, [this, name] { ApplyPreset(name); });
    if (names.isEmpty())
        menu->addAction(Text::tr("（还没有预设）"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(Text::tr("将当前设置保存为预设…"), this, &CChoicesBar::SavePreset);
    // With no presets the rename and delete submenus are left out, leaving the disabled
    // placeholder and the save entry.
    if (names.isEmpty())
        return;
    QMenu* rename = menu->addMenu(Text::tr("重命名预设"));
    QMenu* remove = menu->addMenu(Text::tr("删除预设"));
    for (const QString& name : names) {
        rename->addAction(name, this, [this, name] { RenamePreset(name); });
        remove->addAction(name, this, [this, name] { DeletePreset(name); });
    }
}

void CChoicesBar::Tell(const QString& text)
{
    bridge_.ShowTip(Text::tr("提示"), text, Text::tr("确定"), QString());
}

void CChoicesBar::ApplyPreset(const QString& name)
{
    engine::CBLLMain& engine = bridge_.Engine();
    // While IsBusyWithTip reports true, the preset is neither loaded nor applied, and no tip is
    // shown.
    if (engine.IsBusyWithTip())
        return;
    engine::CImgParam param = engine.Param();
    QString error;
    if (!engine::LoadPreset(name, param, error)) {
        Tell(error);  // nothing of it applied
        return;
    }
    // Order matters: the parameters are assigned, then persisted, then changed_ runs, so the
    // callback sees settings that are already saved.
    engine.Param() = param;
    engine.SaveSettings();
    changed_();
}

void CChoicesBar::SavePreset()
{
    const QString name = ask_(Text::tr("保存预设"), Text::tr("预设名称"), QString());
    if (name.isEmpty())
        return;
    QString error;
    // The engine's current parameters are saved under the name; the preset functions fill `error`
    // when they fail.
    if (!engine::SavePreset(name, bridge_.Engine().Param(), error))
        Tell(error);
}

void CChoicesBar::RenamePreset(const QString& name)
{
    const QString to = ask_(Text::tr("重命名预设"), Text::tr("新名称"), name);
    QString error;
    // An empty answer or the unchanged name skips the call, so neither produces an error tip.
    if (!to.isEmpty() && to != name && !engine::RenamePreset(name, to, error))
        Tell(error);
}

void CChoicesBar::DeletePreset(const QString& name)
{
    // Only kDialogOk goes on to delete; any other result keeps the preset.
    if (bridge_.ShowTip(Text::tr("提示"), Text::tr("是否删除预设“%1”？").arg(name), Text::tr("确定"),
                        Text::tr("取消")) != engine::kDialogOk)
        return;
    QString error;
    if (!engine::DeletePreset(name, error))
        Tell(error);
}

void CChoicesBar::OpenChoices()
{
    engine::CBLLMain& engine = bridge_.Engine();
    if (engine.IsBusyWithTip())
        return;
    QList<SDlgOutputChoices::ListedFile> files;
    // At most the first three rows of the list are handed to the dialog, each with its path and
    // its pixel size cast to int.
    for (const engine::ImagePtr& item : engine.Files().Rows()) {
        files.append({item->path, int(item->width), int(item->height)});
        if (files.size() == 3)
            break;
    }
    SDlgOutputChoices dialog(engine.Param(), files, bridge_.DialogOwner());
    // Settings are saved and changed_ runs only when the dialog ends with kCodeOk.
    if (dialog.RunModal(bridge_.DialogOwner()) != widgets::kCodeOk)
        return;
    engine.SaveSettings();
    changed_();
}

}  // namespace ui
