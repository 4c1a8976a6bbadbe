#pragma once
// Routes tooltips to STooltip. A window attached here has itself and every descendant widget
// without children of its own (buttons, labels, edit boxes, list views' item areas) show their
// tooltips in STooltip; every other widget keeps Qt's own tooltip. For an item view's item area
// the tool is the item under the mouse, with the item's tooltip, or, when the view's delegate is
// an ITipSource, the part of the item it names (a cell, a mark), even in an item area that holds
// widgets of its own. Watches the application's events; one per process.
#include <QList>
#include <QModelIndex>
#include <QRect>
#include <QObject>
#include <QPointer>

class QWidget;

namespace ui {

class STooltip;

// A delegate whose items hold several tools: the one at `pos` (viewport coordinates) in the item
// at `index`, as its rectangle and text; false where there is none.
class ITipSource {
public:
    virtual ~ITipSource() = default;
    virtual bool TipAt(const QModelIndex& index, const QPoint& pos, QRect& rect, QString& text) const = 0;
};

class SMgrTooltip : public QObject {
    Q_OBJECT

public:
    explicit SMgrTooltip(STooltip& tooltip);
    ~SMgrTooltip() override;

    void Attach(QWidget* window);
    // Whether `widget` shows its tooltips in STooltip.
    bool Covers(const QWidget* widget) const;

    // The manager of this process, if one exists.
    static SMgrTooltip* Installed();
    // Attaches `window` to the process's manager, when there is one.
    static void AttachToInstalled(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Track(QWidget* widget, const QPoint& pos);

    STooltip& tooltip_;
    QList<QPointer<QWidget>> windows_;
};

}  // namespace ui
