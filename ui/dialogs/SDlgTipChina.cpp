#include "SDlgTipChina.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

SDlgTipChina::SDlgTipChina(const QString& title, const QString& firstLine, const QString& secondLine,
                           const QString& iconSkin, const QString& okText, const QString& cancelText, QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUT:XML_NEW_TIP"), owner), iconSkin_(iconSkin)
{
    for (const QString& line : {firstLine, secondLine}) {
        if (!line.isEmpty())
            lines_.append(line);
    }
    Init(title, okText, cancelText);
}

SDlgTipChina::SDlgTipChina(const QString& title, const QString& okText, const QString& cancelText, QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUT:XML_NEW_TIP"), owner)
{
    Init(title, okText, cancelText);
}

void SDlgTipChina::Init(const QString& title, const QString& okText, const QString& cancelText)
{
    setObjectName(QStringLiteral("dlg_tip"));
    SetTitle(title);
    okText_ = okText;
    cancelText_ = cancelText;
    if (auto* ok = Find<QPushButton>("btn_ok")) {
        connect(ok, &QPushButton::clicked, this, [this] {
            if (!onOk_ || onOk_())
                EndDialog(widgets::kCodeOk);
        });
    }
    if (auto* no = Find<QPushButton>("btn_no")) {
        connect(no, &QPushButton::clicked, this, [this] {
            if (!onCancel_ || onCancel_())
                EndDialog(widgets::kCodeCancel);
        });
    }
}

QWidget* SDlgTipChina::MakeLine(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("cls_tip_txt"));
    label->setAlignment((centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    if (selectable_)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the buttons keep the keyboard
    label->setTextFormat(Qt::PlainText);
    return label;
}

void SDlgTipChina::OnInitDialog()
{
    auto* icon = Find<QLabel>("img_tip");
    if (icon) {
        icon->setVisible(!iconSkin_.isEmpty());
        if (!iconSkin_.isEmpty())
            icon->setPixmap(QIcon::fromTheme(iconSkin_).pixmap(32, 32));
    }
    auto* content = Find<QWidget>("wnd_tip");
    auto* layout = content ? qobject_cast<QVBoxLayout*>(content->layout()) : nullptr;
    if (!layout)
        return;
    // Without lines the dialog keeps a width with one line of spaces.
    const QStringList lines = lines_.isEmpty() ? QStringList{QString(28, u' ')} : lines_;
    int widest = 0;
    int visibleHeight = 0;
    const QFontMetrics metrics(font());
    for (int i = 0; i < lines.size(); ++i) {
        QWidget* line = MakeLine(lines[i]);
        layout->addWidget(line);
        widest = std::max(widest, metrics.horizontalAdvance(lines[i]));
        if (visibleLines_ < 0 || i < visibleLines_)
            visibleHeight += line->sizeHint().height() + layout->spacing();
    }
    layout->addStretch(1);
    const bool wraps = widest > kMaxContentWidth;
    const int contentWidth = std::min(widest, kMaxContentWidth) + 4;
    for (QLabel* label : content->findChildren<QLabel*>())
        label->setWordWrap(wraps);
    if (auto* scroll = Find<QScrollArea>("scroll_tip")) {
        scroll->setMinimumWidth(contentWidth);
        if (wraps)
            scroll->setMaximumWidth(contentWidth);
        const int fullHeight = content->hasHeightForWidth() ? content->heightForWidth(contentWidth)
                                                           : content->sizeHint().height();
        scroll->setFixedHeight(visibleLines_ >= 0 ? std::min(visibleHeight, fullHeight) : fullHeight);
    }
    if (auto* ok = Find<QPushButton>("btn_ok")) {
        ok->setText(okText_);
        ok->setVisible(!okText_.isEmpty());
    }
    if (auto* no = Find<QPushButton>("btn_no")) {
        no->setText(cancelText_);
        no->setVisible(!cancelText_.isEmpty());
    }
    const qreal dpi = screen() ? screen()->logicalDotsPerInchX() : 96.0;
    setMinimumWidth(int(kMinWidth * dpi / 96.0));
}

}  // namespace ui
