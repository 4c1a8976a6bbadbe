#pragma once
// The size choice beside the resolution slider: the modes offered, and for each mode which
// controls show and which settings its number fields edit.
#include "CImgParam.h"

#include <QStringList>

namespace ui {

struct ResizeFields {
    bool percent = true;  // the slider with its edit and buttons
    int count = 0;        // number fields shown: 0, 1, or 2 (width x height)
    int first = 0;        // their values
    int second = 0;
};

// The mode names, in the order of engine::ResizeMode.
QStringList ResizeModeNames();
ResizeFields ResizeFieldsFor(const engine::CImgParam& param);
// Stores `value` typed into number field `field` (0 or 1) in the setting the mode shows there,
// clamped to 1..kMaxSide. A field the mode does not show changes nothing.
void SetResizeField(engine::CImgParam& param, int field, int value);

}  // namespace ui
