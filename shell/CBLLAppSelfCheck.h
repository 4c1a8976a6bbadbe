#pragma once
// The installation self-check: the program data folder and the installer's config.ini exist.
#include <QString>

namespace shell {

class CBLLAppSelfCheck {
public:
    virtual ~CBLLAppSelfCheck() = default;
    // True when the installation is complete. Creates nothing.
    virtual bool Check();
};

}  // namespace shell
