#pragma once
// Routes tooltips to STooltip. A window attached here has itself and every descendant widget
// without children of its own (buttons, labels, edit boxes, list views' item areas) show their
// tooltips in STooltip; every other widget keeps Qt's own tooltip. For an item view's item area
// the tool is the item under the mouse, with the item's tooltip. Watches the application's
// events; one per process.
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace ui {

class STooltip;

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
