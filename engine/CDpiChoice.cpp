/*
 * Builds the density list anew on each call, with the no-adjustment entry first at -1, and maps a
 * value to its position.
 */
#include "CDpiChoice.h"
#include "Text.h"

#include <QCoreApplication>

namespace engine {

QString NoDpiAdjustmentText()
{
    return shell::Text::tr("不调整");
}

std::vector<CDpiChoice> GetDpiChoices()
{
    std::vector<CDpiChoice> choices{{-1, NoDpiAdjustmentText()}};
    for (int value : {72, 96, 150, 200, 300, 350, 500, 1000})
        choices.push_back({value, QStringLiteral("%1dpi").arg(value)});
    return choices;
}

int FindDpiChoice(int value)
{
    // Rebuilds the list, so positions match GetDpiChoices: 96 gives 2, and an unlisted 100 gives
    // -1.
    const std::vector<CDpiChoice> choices = GetDpiChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == value)
            return int(i);
    }
    return -1;
}

}  // namespace engine
