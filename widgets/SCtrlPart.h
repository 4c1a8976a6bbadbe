#pragma once
// A part window: a region of a window that loads the layout named by its source and has a
// handler wire up its controls.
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

    // Has the handler (if any) initialise the part.
    void Init();

private:
    QString source_;
    ISCtrlPartHandler* handler_ = nullptr;
};

}  // namespace widgets
