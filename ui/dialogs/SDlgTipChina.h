#pragma once
// The general message dialog: a title, lines of text, and up to two buttons. An empty button
// text hides that button; a callback on a button may refuse to end the dialog. Ends with 1 (OK),
// 2 (cancel) or 8 (closed by the caption's button or Esc).
#include "SDlgBase.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <functional>

namespace ui {

class SDlgTipChina : public widgets::SDlgBase {
    Q_OBJECT

public:
    // Empty lines are not shown.
    SDlgTipChina(const QString& title, const QString& firstLine, const QString& secondLine, const QString& iconSkin,
                 const QString& okText, const QString& cancelText, QWidget* owner = nullptr);
    // Lines follow with AddLine.
    SDlgTipChina(const QString& title, const QString& okText, const QString& cancelText, QWidget* owner = nullptr);

    void AddLine(const QString& line) { lines_.append(line); }
    const QStringList& Lines() const { return lines_; }
    void SetOkCallback(std::function<bool()> callback) { onOk_ = std::move(callback); }
    void SetCancelCallback(std::function<bool()> callback) { onCancel_ = std::move(callback); }
    // Lines shown without scrolling; -1 shows all.
    void SetVisibleLineCount(int count) { visibleLines_ = count; }
    void SetCentred(bool centred) { centred_ = centred; }
    void SetSelectable(bool selectable) { selectable_ = selectable; }

    static constexpr int kMaxContentWidth = 800;
    static constexpr int kMinWidth = 320;  // at 96 DPI

    // Width of the lines' area for the widest line: wider lines wrap at the maximum.
    static int ContentWidth(int widestLine) { return std::min(widestLine, kMaxContentWidth); }
    static bool Wraps(int widestLine) { return widestLine > kMaxContentWidth; }
    // The dialog's minimum width on a display of `dpi` dots per inch.
    static int MinimumWidth(qreal dpi) { return int(kMinWidth * dpi / 96.0 + 0.5); }
    // Height of the lines' area: the first `visible` line heights (all with -1), with `spacing`
    // between them.
    static int VisibleHeight(const QList<int>& lineHeights, int visible, int spacing);

protected:
    void OnInitDialog() override;

private:
    void Init(const QString& title, const QString& okText, const QString& cancelText);
    QLabel* MakeLine(const QString& text);

    QString iconSkin_;
    QStringList lines_;
    QString okText_;
    QString cancelText_;
    std::function<bool()> onOk_;
    std::function<bool()> onCancel_;
    int visibleLines_ = -1;
    bool centred_ = false;
    bool selectable_ = true;
};

}  // namespace ui
