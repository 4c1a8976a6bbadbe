#include "SCtrlEditEx.h"

#include <QFocusEvent>
#include <QRegularExpressionValidator>

namespace widgets {

SCtrlEditEx::SCtrlEditEx(QWidget* parent)
    : QLineEdit(parent)
{
    // editingFinished is not raised for text the validator calls incomplete (an empty box), so
    // the end of editing is taken from the focus and Enter themselves.
    connect(this, &QLineEdit::returnPressed, this, &SCtrlEditEx::editEnd);
}

void SCtrlEditEx::SetDigitsOnly(int maxDigits)
{
    setMaxLength(maxDigits);
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxDigits)), this));
}

int SCtrlEditEx::DecimalValue(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

void SCtrlEditEx::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A popup taking the focus for a moment (a menu, the completer) does not end the editing.
    if (event->reason() != Qt::PopupFocusReason)
        emit editEnd();
}

}  // namespace widgets
