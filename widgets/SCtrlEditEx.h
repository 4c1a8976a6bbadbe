#pragma once
// An edit box that tells when editing has ended (focus left or Enter) with editEnd. As a numeric
// box (SetDigitsOnly) it takes at most `maxDigits` decimal digits.
#include <QLineEdit>

namespace widgets {

class SCtrlEditEx : public QLineEdit {
    Q_OBJECT

public:
    explicit SCtrlEditEx(QWidget* parent = nullptr);

    void SetDigitsOnly(int maxDigits);
    // The decimal value of `text`; 0 for empty or non-numeric text.
    static int DecimalValue(const QString& text);

signals:
    void editEnd();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace widgets
