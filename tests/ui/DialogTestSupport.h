#pragma once
// Runs a dialog's real modal loop while a test acts on it from inside the loop.
#include "SDlgBase.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>

// Runs `dialog` modally; `act` runs inside its loop once it is up. Returns the end code.
inline int RunActing(widgets::SDlgBase& dialog, std::function<void(widgets::SDlgBase&)> act)
{
    widgets::SDlgBase::SetModalHook([&act](widgets::SDlgBase& shown) {
        QTimer::singleShot(0, &shown, [&act, &shown] { act(shown); });
        return shown.exec();
    });
    const int code = dialog.RunModal(nullptr);
    widgets::SDlgBase::SetModalHook(nullptr);
    return code;
}

inline void Click(widgets::SDlgBase& dialog, const char* button)
{
    if (auto* found = dialog.Find<QPushButton>(button))
        found->click();
}

inline void PressEscape(QWidget& widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
}
