#pragma once
// The busy overlay: a translucent dark layer over the main window with a spinning mark and
// "请稍候，正在努力处理中...", shown while a stop or close waits for running files. It has no
// behaviour of its own beyond swallowing input while shown.
#include <QWidget>

namespace ui {

class SDlgMoDal : public QWidget {
    Q_OBJECT

public:
    explicit SDlgMoDal(QWidget* window);

    // Covers the window's content and takes the keyboard focus.
    void ShowOver();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int spinTimer_ = 0;
    int angle_ = 0;
};

}  // namespace ui
