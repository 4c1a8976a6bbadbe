/*
 * Uses a QListView as the drop-down and forwards QComboBox::activated, which fires only for user
 * choices, as selChanged.
 */
#include "SComboBoxEx.h"

#include <QListView>

namespace widgets {

SComboBoxEx::SComboBoxEx(QWidget* parent)
    : QComboBox(parent)
{
    setView(new QListView(this));
    connect(this, qOverload<int>(&QComboBox::activated), this, &SComboBoxEx::selChanged);
}

}  // namespace widgets
