#pragma once
// The dialog after a batch without failures: "导出成功" and the button "前往导出文件夹", which ends
// it with 1 so the caller opens the output folder; the caption's close button ends it with 8.
#include "SDlgBase.h"

namespace ui {

class SDlgSuccess : public widgets::SDlgBase {
    Q_OBJECT

public:
    explicit SDlgSuccess(QWidget* owner = nullptr);
    // Shows the batch's input and output bytes under the message (none: the line stays empty).
    void SetSizes(qint64 inputBytes, qint64 outputBytes);
};

}  // namespace ui
