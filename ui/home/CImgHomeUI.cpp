#include "CImgHomeUI.h"

#include "SCtrlPart.h"

#include <QLabel>
#include <QPushButton>

namespace ui {

CImgHomeUI::CImgHomeUI(widgets::SCtrlPart* part)
    : IImgPart(part)
{
    part->SetSource(QStringLiteral("LAYOUT:PAGE_HOME"));
    addFile_ = part->findChild<QPushButton*>(QStringLiteral("btn_add_file"));
    addDir_ = part->findChild<QPushButton*>(QStringLiteral("btn_add_dir"));
    dropArea_ = part->findChild<QPushButton*>(QStringLiteral("btn_Drop_add_file"));
    Q_ASSERT(addFile_ && addDir_ && dropArea_);
    // The two lines sit on the drop area; clicks on them belong to the area.
    for (QLabel* line : dropArea_->findChildren<QLabel*>())
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropArea_->setAccessibleName(dropArea_->findChild<QLabel*>(QStringLiteral("text_drop_tip"))->text());
}

}  // namespace ui
