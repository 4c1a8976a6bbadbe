#pragma once
// The advertisement module's manager: it keeps the program's bridge and the user identifier and
// turns a click on an advertisement into the browser opening its address. It has no service of
// its own, so it reports a status only for what it did (an opened address).
#include "IBLLAdvertiseMgr.h"

#include <mutex>
#include <string>

namespace adv {

class CBLLAdvertiseMgr final : public IBLLAdvertiseMgr {
public:
    void Register(IBLLAdvertiseMgrInterface* bridge) override;
    void Click(const char* address, const char* second, const char* third) override;
    void User(const char* userId) override;

    std::string UserId() const;

    // True for an address starting with http:// or https:// (any case).
    static bool IsWebAddress(const char* address);

private:
    mutable std::mutex mutex_;
    IBLLAdvertiseMgrInterface* bridge_ = nullptr;
    std::string userId_;
};

}  // namespace adv
