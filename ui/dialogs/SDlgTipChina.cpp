/*
 * Builds a message dialog whose text lines become labels only in OnInitDialog, so AddLine,
 * SetCentred, SetSelectable and SetVisibleLineCount take effect only when called before the dialog
 * first runs. OnInitDialog measures the widest line, caps the content width, wraps lines past the
 * cap and sizes a scroll area to the chosen number of lines. The button slots consult the optional
 * callbacks.
 */
#include "SDlgTipChina.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ui {

SDlgTipChina::SDlgTipChina(const QString& title, const QString& firstLine, const QString& secondLine,
                           const QString& iconSkin, const QString& okText, const QString& cancelText, QWidget* owner)
    : SDlgBase(QStringLiteral("LAYOUT:XML_NEW_TIP"), owner)
    , iconSkin_(iconSkin)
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
            // The callback is read at click time, so it may be set after construction; returning
            // false keeps the dialog open.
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

QLabel* SDlgTipChina::MakeLine(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("cls_tip_txt"));
    label->setAlignment((centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    if (selectable_)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the buttons keep the keyboard
    // Plain text: any markup in a line is shown literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

int SDlgTipChina::VisibleHeight(const QList<int>& lineHeights, int visible, int spacing)
{
    // Example: heights 20, 20, 20 with spacing 6 give 46 for visible 2, and 72 for -1 or for any
    // count from 3 up.
    const int count = visible < 0 ? int(lineHeights.size()) : std::min(visible, int(lineHeights.size()));
    int height = 0;
    for (int i = 0; i < count; ++i)
        height += lineHeights[i] + (i > 0 ? spacing : 0);
    return height;
}

void SDlgTipChina::OnInitDialog()
{
    if (auto* icon = Find<QLabel>("img_tip")) {
        // No picture, and no margins for it, without a skin.
        icon->setVisible(!iconSkin_.isEmpty());
        if (!iconSkin_.isEmpty()) {
            // The theme icon of that name wins; the bundled SVG of the same name is the fallback.
            const QIcon fallback(QStringLiteral(":/icons/%1.svg").arg(iconSkin_));
            icon->setPixmap(QIcon::fromTheme(iconSkin_, fallback).pixmap(32, 32));
        }
    }
    auto* content = Find<QWidget>("wnd_tip");
    auto* layout = content ? qobject_cast<QVBoxLayout*>(content->layout()) : nullptr;
    if (layout) {
        if (centred_)
            layout->setAlignment(Qt::AlignHCenter);
        // Without lines the dialog keeps a width with one line of spaces.
        const QStringList lines = lines_.isEmpty() ? QStringList{QString(28, u' ')} : lines_;
        int widest = 0;
        QList<QLabel*> labels;
        for (const QString& text : lines) {
            QLabel* line = MakeLine(text);
            layout->addWidget(line);
            labels.append(line);
            // Polished before measuring so that the style sheet's font is the one measured.
            line->ensurePolished();
            widest = std::max(widest, line->fontMetrics().horizontalAdvance(text));
        }
        layout->addStretch(1);
        // A widest line of 1000 gives 804: the 800 cap plus 4.
        const int contentWidth = ContentWidth(widest) + 4;
        QList<int> heights;
        for (QLabel* label : labels) {
            // Lines wrap only past the cap, and wrapped labels report their height at the capped
            // width.
            label->setWordWrap(Wraps(widest));
            heights.append(label->hasHeightForWidth() ? label->heightForWidth(contentWidth)
                                                      : label->sizeHint().height());
        }
        if (auto* scroll = Find<QScrollArea>("scroll_tip")) {
            scroll->setFixedWidth(contentWidth);
            scroll->setFixedHeight(VisibleHeight(heights, visibleLines_, layout->spacing()));
            // When some lines are hidden the scroll bar appears, so its width is added to keep the
            // lines from narrowing.
            if (visibleLines_ >= 0 && visibleLines_ < labels.size())
                scroll->setFixedWidth(contentWidth + scroll->verticalScrollBar()->sizeHint().width());
        }
    }
    if (auto* ok = Find<QPushButton>("btn_ok")) {
        ok->setText(okText_);
        ok->setVisible(!okText_.isEmpty());
    }
    if (auto* no = Find<QPushButton>("btn_no")) {
        no->setText(cancelText_);
        no->setVisible(!cancelText_.isEmpty());
    }
    // At 144 DPI the minimum width is 480; with no screen, 96 DPI gives 320.
    setMinimumWidth(MinimumWidth(screen() ? screen()->logicalDotsPerInchX() : 96.0));
}

}  // namespace ui
