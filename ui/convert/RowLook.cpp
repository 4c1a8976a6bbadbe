/*
 * Turns an item's state, progress and error into what its row shows: the state text, the bar, the
 * process action and the mark. From the same table it also builds the line a screen reader speaks
 * and the shortened name for the name cell. None of the functions keep any state.
 */
#include "RowLook.h"

#include "CIImage.h"
#include "Text.h"

#include <QStringList>

namespace ui {

using shell::Text;

RowLook DescribeRow(int state, int progress, const QString& errorText, bool stopRequested)
{
    // A requested stop changes only converting rows; every other state ignores it.
    if (stopRequested && state == engine::kItemConverting)
        state = engine::kItemCancelling;
    RowLook look;
    switch (state) {
    case engine::kItemConverting:
        // Only converting rows show live progress, clamped to 0..100: 130 shows 100%, and -5 shows
        // 0%.
        look.progress = ClampTo(progress, 0, 100);
        look.text = QStringLiteral("%1%").arg(look.progress);
        look.action = RowAction::Stop;
        look.actionTip = Text::tr("终止转换");
        break;
    case engine::kItemCancelling:
        look.text = Text::tr("正在取消");
        look.action = RowAction::Stop;
        look.actionTip = Text::tr("终止转换");
        look.actionEnabled = false;
        break;
    case engine::kItemFailed:
        look.text = Text::tr("转换失败");
        // A failed row fills its bar in red and carries the error text as its mark's tip.
        look.progress = 100;
        look.failedBar = true;
        look.action = RowAction::Retry;
        look.actionTip = Text::tr("重新转换");
        look.mark = RowMark::Failed;
        look.markTip = errorText;
        break;
    case engine::kItemSucceeded:
        look.text = Text::tr("转换成功");
        look.progress = 100;
        look.action = RowAction::Retry;
        look.actionTip = Text::tr("重新转换");
        look.mark = RowMark::Succeeded;
        break;
    case engine::kItemSkipped:  // its output existed and was kept
        look.text = Text::tr("已跳过");
        look.progress = 100;
        look.action = RowAction::Retry;
        look.actionTip = Text::tr("重新转换");
        break;
    // Every other state, waiting included, looks like a fresh row: 0%, a start action and no mark.
    default:
        look.text = QStringLiteral("0%");
        look.actionTip = Text::tr("开始转换");
        break;
    }
    return look;
}

QString SpokenRow(const QString& name, const QString& sizeText, const QString& dimText, int state, int progress,
                  bool stopRequested)
{
    const RowLook look = DescribeRow(state, progress, QString(), stopRequested);
    QString stateText = look.text;
    // A cancelling row keeps its own text, because its action is disabled.
    if (state == engine::kItemWaiting)
        stateText = Text::tr("等待转换");
    else if (look.action == RowAction::Stop && look.actionEnabled)
        stateText = Text::tr("正在转换");
    QStringList parts{name, sizeText, dimText, stateText, Text::tr("进度 %1%").arg(look.progress)};
    // A null QString compares equal to an empty one, so a missing size or dimensions leaves no
    // empty slot between commas.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

QString ShortenName(const QString& name, const std::function<int(const QString&)>& measure, int cellWidth, int reserve)
{
    // With a 300-pixel cell and the default reserve of 72, the name keeps its full form only if it
    // fits in 228 pixels.
    const int available = cellWidth - reserve;
    if (measure(name) <= available)
        return name;
    // The first dot splits the title from the extension, so a.tar.gz keeps .tar.gz whole.
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        const QString head = name.left(dot);
        const QString tail = name.mid(dot);
        QString best;
        // Widths grow with k, so the first candidate that does not fit ends the search.
        for (qsizetype k = 1; k <= head.size(); ++k) {
            const QString candidate = head.left(k) + QStringLiteral("... ") + tail;
            if (measure(candidate) > available)
                break;
            best = candidate;
        }
        return best;
    }
    // Without a dot, the reserve is ignored and each candidate is measured against the whole cell.
    QString best;
    for (qsizetype k = 1; k <= name.size(); ++k) {
        const QString candidate = name.left(k) + QStringLiteral("...");
        if (measure(candidate) > cellWidth)
            break;
        best = candidate;
    }
    return best;
}

}  // namespace ui
