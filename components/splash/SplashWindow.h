#pragma once
// The start animation's window: the product name, the program's state text and a progress bar.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace splash {

class SplashWindow : public QWidget {
    Q_OBJECT

public:
    SplashWindow();

    void SetState(const QString& text);
    void SetProgress(int percent);
    QString State() const;
    int Progress() const;

private:
    QLabel* state_;
    QProgressBar* progress_;
};

}  // namespace splash
