/*
 * Maps each resize mode to the CImgParam members behind its number fields, through one table of
 * member pointers. The same table serves reading the fields out and writing typed values back.
 */
#include "ResizeChoice.h"

#include "Text.h"

#include <algorithm>

namespace ui {

using engine::ResizeMode;

namespace {

// The setting behind each number field of a mode; null where the mode has no such field.
std::pair<int engine::CImgParam::*, int engine::CImgParam::*> FieldSettings(ResizeMode mode)
{
    using P = engine::CImgParam;
    switch (mode) {
    case ResizeMode::LongSide:
        return {&P::resizeLongSide, nullptr};
    case ResizeMode::Fit:
        return {&P::resizeWidth, &P::resizeHeight};
    case ResizeMode::Width:
        return {&P::resizeWidth, nullptr};
    case ResizeMode::Height:
        return {&P::resizeHeight, nullptr};
    case ResizeMode::Percent:
        // Percent has no number fields, only the slider, so both pointers stay null.
        break;
    }
    return {nullptr, nullptr};
}

}  // namespace

QStringList ResizeModeNames()
{
    return {shell::Text::tr("按比例"), shell::Text::tr("长边"), shell::Text::tr("适应框内"), shell::Text::tr("宽度"),
            shell::Text::tr("高度")};
}

ResizeFields ResizeFieldsFor(const engine::CImgParam& param)
{
    const auto [first, second] = FieldSettings(param.resizeMode);
    ResizeFields fields;
    // Percent is recognised by a null first field. Fit gives count 2 with width and height;
    // LongSide gives count 1 with second set to 0.
    fields.percent = first == nullptr;
    fields.count = (first ? 1 : 0) + (second ? 1 : 0);
    fields.first = first ? param.*first : 0;
    fields.second = second ? param.*second : 0;
    return fields;
}

void SetResizeField(engine::CImgParam& param, int field, int value)
{
    const auto [first, second] = FieldSettings(param.resizeMode);
    // Field 1 in a one-field mode, or any field number other than 0 or 1, finds no setting, so
    // nothing is stored. Typing 0 in Width mode stores 1.
    int engine::CImgParam::*setting = field == 0 ? first : field == 1 ? second : nullptr;
    if (setting)
        param.*setting = std::clamp(value, 1, engine::CImgParam::kMaxSide);
}

}  // namespace ui
