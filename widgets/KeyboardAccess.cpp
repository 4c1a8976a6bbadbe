/*
 * Installs small event filters. One filter, shared by a page, clicks an enabled button on Return
 * or Enter. A FocusTaker, owned by the frame, moves the focus to the edit box on a mouse press.
 */
#include "KeyboardAccess.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace widgets {

namespace {

class EnterClicksFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* button = qobject_cast<QAbstractButton*>(watched);
            // Both main Return and keypad Enter count; for a disabled button the key is passed on.
            if (button && button->isEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

class FocusTaker : public QObject {
public:
    FocusTaker(QWidget* frame, QWidget* edit)
        : QObject(frame)
        , edit_(edit)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            edit_->setFocus(Qt::MouseFocusReason);
        // Returns false, so the frame still receives the press.
        return false;
    }

private:
    QWidget* edit_;
};

}  // namespace

void MakeKeyboardFriendly(QWidget* page)
{
    // One filter per call, owned by the page; only buttons that exist at this moment get it.
    auto* filter = new EnterClicksFocusedButton(page);
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->installEventFilter(filter);
    }
}

void NameIconButtons(QWidget* root)
{
    // Buttons that already have an accessible name or show text are left alone; an empty tooltip
    // gives an empty name.
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->accessibleName().isEmpty() && button->text().isEmpty())
            button->setAccessibleName(button->toolTip());
}

void FocusOnClick(QWidget* frame, QWidget* edit)
{
    frame->installEventFilter(new FocusTaker(frame, edit));
}

}  // namespace widgets
