#pragma once
// A part window: a region of a window that loads the layout named by its source and hands the
// messages its window forwards to a handler.
#include "ISCtrlPartHandler.h"

#include <QWidget>

namespace widgets {

class SCtrlPart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString src READ Source WRITE SetSource)

public:
    explicit SCtrlPart(QWidget* parent = nullptr);

    QString Source() const { return source_; }
    // Loads the named layout into the part (once; a second source is ignored). False for an unknown name.
    bool SetSource(const QString& layoutName);

    // The handler is not owned; it must outlive its attachment (attach null to detach).
    void SetHandler(ISCtrlPartHandler* handler) { handler_ = handler; }
    ISCtrlPartHandler* Handler() const { return handler_; }

    // Passes WM_INITDIALOG, WM_COMMAND, WM_USER and above, WM_COPYDATA and WM_TIMER to the
    // handler; true when it handled the message.
    bool Dispatch(unsigned message, uintptr_t wParam, intptr_t lParam, intptr_t& result);

private:
    QString source_;
    ISCtrlPartHandler* handler_ = nullptr;
};

}  // namespace widgets
