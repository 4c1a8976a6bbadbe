#pragma once
// A combo box whose drop-down is a plain list box. It reports only the user's choices
// (selChanged), so a page filling or selecting it from code never hears itself.
#include <QComboBox>

namespace widgets {

class SComboBoxEx : public QComboBox {
    Q_OBJECT

public:
    explicit SComboBoxEx(QWidget* parent = nullptr);

signals:
    void selChanged(int index);
};

}  // namespace widgets
