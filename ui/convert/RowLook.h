#pragma once
// How one file row looks in each item state, and the name shortening of its name cell: plain
// functions, so the list's delegate, its action buttons and the tests share one table.
#include <QString>
#include <functional>

namespace ui {

enum class RowAction { Start, Stop, Retry };
enum class RowMark { None, Failed, Succeeded };

struct RowLook {
    QString text;            // the state cell's text
    int progress = 0;        // the bar, 0..100
    bool failedBar = false;  // drawn red
    RowAction action = RowAction::Start;
    QString actionTip;  // the process button's tooltip
    bool actionEnabled = true;
    RowMark mark = RowMark::None;
    QString markTip;  // the mark's tooltip: the error text of a failed row
};

// `state` is the item state (0 waiting .. 4 succeeded); while a stop is requested, converting
// rows look like cancelling ones.
RowLook DescribeRow(int state, int progress, const QString& errorText, bool stopRequested);

// The row as a screen reader reads it: name, size, dimensions, state and progress, comma-separated.
QString SpokenRow(const QString& name, const QString& sizeText, const QString& dimText, int state, int progress,
                  bool stopRequested);

// The name as the name cell shows it in `cellWidth` pixels measured by `measure`: unchanged when
// it fits `cellWidth - reserve`; else the longest head of the title, "... " and the extension
// ("IMG_2024... .heic"), empty when not even one character fits; a name without a dot is cut
// at its end to fit the whole cell with "...".
QString ShortenName(const QString& name, const std::function<int(const QString&)>& measure, int cellWidth,
                    int reserve = 72);

// `value` brought into lo..hi.
inline int ClampTo(int value, int lo, int hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

}  // namespace ui
