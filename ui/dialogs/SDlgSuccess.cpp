/*
 * Shows a fixed-size success message with its icon. OK ends the dialog with kCodeOk, and SetSizes
 * fills the size line from SizeChangeText.
 */
#include "SDlgSuccess.h"

#include "SizeEstimate.h"
#include "Text.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace ui {

SDlgSuccess::SDlgSuccess(QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUT:XML_SUCCESS"), owner)
{
    setObjectName(QStringLiteral("dlg_success"));
    SetTitle(QString());
    setWindowTitle(shell::Text::tr("提示"));
    setFixedSize(498, 268);
    if (auto* image = Find<QLabel>("img_success"))
        image->setPixmap(QIcon(QStringLiteral(":/icons/success.svg")).pixmap(56, 56));
    if (auto* ok = Find<QPushButton>("btn_ok"))
        connect(ok, &QPushButton::clicked, this, [this] { EndDialog(widgets::kCodeOk); });
}

void SDlgSuccess::SetSizes(qint64 inputBytes, qint64 outputBytes)
{
    if (auto* sizes = Find<QLabel>("txt_sizes"))
        sizes->setText(inputBytes > 0 ? engine::SizeChangeText(inputBytes, outputBytes) : QString());
}

}  // namespace ui
