#pragma once
// The density choices offered for output files.
#include <QString>
#include <vector>

namespace engine {

struct CDpiChoice {
    int value = -1;  // pixels per inch; -1 = leave the density unchanged
    QString text;
};

// -1 "不调整" (translated in context "text"), then 72, 96, 150, 200, 300, 350, 500, 1000 dpi.
std::vector<CDpiChoice> GetDpiChoices();
// Position of the choice with `value`, or -1.
int FindDpiChoice(int value);
// The translation of "不调整" (no adjustment) in context "text".
QString NoDpiAdjustmentText();

}  // namespace engine
