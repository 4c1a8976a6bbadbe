#pragma once
// What the advertisement bridge asks of the strip that hosts the advertisement view.
#include <QString>

namespace ui {

class IBLLAdvertiseUI {
public:
    virtual ~IBLLAdvertiseUI() = default;
    // The user identifier handed to the advertisement module before each click.
    virtual QString AdUserId() = 0;
};

}  // namespace ui
