/*
 * A frameless dialog with its own caption (title and close button) above a body filled from a
 * named layout. UseOwnCaption can swap in a caption taken from the layout; the event filter on the
 * current caption drags the window. RunModal calls OnInitDialog once, sizes and centres the
 * dialog, and then runs exec, or the process-wide hook when one is set.
 */
#include "SDlgBase.h"

#include "LayoutRegistry.h"
#include "Text.h"
#include "WindowSystem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace widgets {

namespace {

SDlgBase::ModalHook& Hook()
{
    // A function-local static, so the hook exists on first use; while it is empty, RunModal runs
    // exec.
    static SDlgBase::ModalHook hook;
    return hook;
}

}  // namespace

void SDlgBase::SetModalHook(ModalHook hook)
{
    Hook() = std::move(hook);
}

SDlgBase::SDlgBase(const QString& layoutName, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("dlg_base"));
    // Without a compositor, paintEvent draws a one-pixel border, which sits in the one-pixel
    // layout margins set below.
    framed_ = !HasCompositor();
    setWindowTitle(shell::Text::tr("提示"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    caption_ = new QWidget(this);
    caption_->setObjectName(QStringLiteral("dlg_caption"));
    caption_->setAttribute(Qt::WA_StyledBackground);
    caption_->setFixedHeight(40);
    auto* captionLayout = new QHBoxLayout(caption_);
    captionLayout->setContentsMargins(16, 0, 8, 0);
    title_ = new QLabel(caption_);
    title_->setObjectName(QStringLiteral("title_name"));
    captionLayout->addWidget(title_, 1);
    auto* close = new QPushButton(caption_);
    close->setObjectName(QStringLiteral("btn_close"));
    close->setToolTip(shell::Text::tr("关闭"));
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close"), QIcon(QStringLiteral(":/icons/close.svg"))));
    close->setAccessibleName(close->toolTip());
    close->setFocusPolicy(Qt::TabFocus);
    close->setAutoDefault(false);
    close->setFlat(true);
    captionLayout->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this] { done(kCodeClosed); });
    caption_->installEventFilter(this);
    outer->addWidget(caption_);

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("dlg_body"));
    // The result is not checked: for an unknown name the body stays empty.
    LayoutRegistry::Build(layoutName, body_);
    outer->addWidget(body_, 1);
}

void SDlgBase::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (!framed_)
        return;
    QPainter painter(this);
    painter.setPen(QColor(0xC5, 0xCC, 0xD8));
    // Shrinking by one keeps the right and bottom lines inside: for a 300x200 dialog the rectangle
    // spans 0..299 and 0..199.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SDlgBase::UseOwnCaption(QWidget* caption)
{
    if (!caption || caption == caption_)
        return;
    // The title text is saved before the old caption, which owns title_, is deleted.
    const QString title = title_->text();
    delete caption_;
    caption_ = caption;
    caption_->installEventFilter(this);
    title_ = caption_->findChild<QLabel*>(QStringLiteral("title_name"));
    if (!title_) {  // a caption without a title: the title only names the window
        title_ = new QLabel(caption_);
        title_->hide();
    }
    title_->setText(title);
    if (auto* close = caption_->findChild<QPushButton*>(QStringLiteral("btn_close")))
        connect(close, &QPushButton::clicked, this, [this] { done(kCodeClosed); });
}

void SDlgBase::SetTitle(const QString& title)
{
    title_->setText(title);
    setWindowTitle(title);
}

void SDlgBase::OnCommand(int id)
{
    // Only the three closing codes end the dialog; any other id is ignored here.
    if (id == kCodeOk || id == kCodeCancel || id == kCodeClosed)
        done(id);
}

int SDlgBase::RunModal(QWidget* owner)
{
    if (owner && owner != parentWidget())
        setParent(owner, windowFlags());
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    adjustSize();
    // The dialog is centred on the owner's window, else on the screen's free area. For an area
    // centred at (960,540) and a 400x300 dialog whose rect centre is (199,149), it moves to
    // (761,391).
    const QRect area = owner ? owner->window()->frameGeometry()
                             : (screen() ? screen()->availableGeometry() : QRect(0, 0, width(), height()));
    move(area.center() - rect().center());
    if (Hook())
        return Hook()(*this);
    return exec();
}

bool SDlgBase::eventFilter(QObject* watched, QEvent* event)
{
    // The caption moves the dialog, through the window system where it can.
    if (watched == caption_ && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The offset is the cursor's distance from the window's top-left corner. When the
            // window system takes over the move, it is cleared so that MouseMove does nothing.
            dragOffset_ = mouse->globalPosition().toPoint() - pos();
            if (windowHandle() && windowHandle()->startSystemMove())
                dragOffset_ = {};
            return true;
        }
    } else if (watched == caption_ && event->type() == QEvent::MouseMove && !dragOffset_.isNull()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton)
            move(mouse->globalPosition().toPoint() - dragOffset_);
        return true;
    } else if (watched == caption_ && event->type() == QEvent::MouseButtonRelease) {
        dragOffset_ = {};
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace widgets
