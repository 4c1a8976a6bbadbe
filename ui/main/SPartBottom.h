#pragma once
// The bottom strip's handler: the version text and, with the product services, the website,
// customer-service and update buttons.
#include "ISCtrlPartHandler.h"

class QWidget;

namespace ui {

class SPartBottom : public widgets::ISCtrlPartHandler {
public:
    SPartBottom(QWidget* mainWindow, QWidget* bottomHost);

    void OnInit() override;

    static constexpr const char* kVersion = "3.6.6";

private:
    QWidget* main_;
    QWidget* host_;
    bool initialised_ = false;
};

}  // namespace ui
