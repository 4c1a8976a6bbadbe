/*
 * Builds a fixed-size, frameless, stay-on-top window holding a title label, a stretch, a state
 * label and a thin progress bar. One style sheet styles them through their object names. The
 * setters and getters pass straight through to the two stored widgets.
 */
#include "SplashWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace splash {

SplashWindow::SplashWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("norvale_splash"));
    setWindowTitle(QStringLiteral("Norvale"));
    setFixedSize(360, 150);
    // The selectors match the object names set on the window and the labels, so renaming any of
    // those names drops its style.
    setStyleSheet(QStringLiteral("#norvale_splash { background: #ffffff; border: 1px solid #d9dee8; }"
                                 "QLabel#splash_title { font-size: 22px; font-weight: 600; color: #1f2430; }"
                                 "QLabel#splash_state { color: #51607a; }"));
    auto* title = new QLabel(QStringLiteral("Norvale"), this);
    title->setObjectName(QStringLiteral("splash_title"));
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("splash_state"));
    progress_ = new QProgressBar(this);
    // The range matches the percentages callers give; a value outside 0..100 leaves the bar
    // unchanged.
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(title);
    // The stretch pushes the state text and the bar to the bottom, below the title.
    layout->addStretch();
    layout->addWidget(state_);
    layout->addWidget(progress_);
}

void SplashWindow::SetState(const QString& text)
{
    state_->setText(text);
}

void SplashWindow::SetProgress(int percent)
{
    progress_->setValue(percent);
}

QString SplashWindow::State() const
{
    return state_->text();
}

int SplashWindow::Progress() const
{
    return progress_->value();
}

}  // namespace splash
