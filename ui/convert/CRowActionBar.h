#pragma once
// The three action buttons of one row as real buttons (start/stop/retry, open location, remove):
// laid over the row the mouse is on, or else the list's current row, exactly where the delegate
// draws that row's buttons. So three widgets serve any number of rows, and keyboard users and
// screen readers find named buttons: Tab from the list reaches them, arrows move the current row.
// The same actions have keys on the current row: Space starts or stops it, Delete removes it,
// Enter opens its location, and the menu key or Shift+F10 (or a right click) offers all three.
#include <QPersistentModelIndex>
#include <QWidget>
#include <array>
#include <functional>

class QKeyEvent;
class QMenu;
class QToolButton;

namespace widgets {
class SMCListViewEx;
}

namespace ui {

class CFileRowDelegate;

class CRowActionBar : public QObject {
    Q_OBJECT

public:
    enum Button { Process = 0, Open = 1, Remove = 2 };
    using Handler = std::function<void(int row, Button button)>;

    CRowActionBar(widgets::SMCListViewEx* view, CFileRowDelegate* delegate, Handler handler);

    // The row the buttons serve, or -1.
    int Row() const { return row_.isValid() ? row_.row() : -1; }
    void SetRow(int row);
    QToolButton* ButtonAt(Button button) const { return buttons_[button]; }
    // Pops up the actions of `row` at `globalPos` (not waiting for a choice); null for no row.
    QMenu* ShowMenu(int row, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    void Restyle();
    bool OnKey(QKeyEvent* event);
    void Run(int row, Button button);

    widgets::SMCListViewEx* view_;
    CFileRowDelegate* delegate_;
    Handler handler_;
    std::array<QToolButton*, 3> buttons_{};
    QPersistentModelIndex row_;
};

}  // namespace ui
