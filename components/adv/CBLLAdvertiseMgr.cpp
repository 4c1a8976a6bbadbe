/*
 * Two separate static managers are handed out by the exported getters, each with its own bridge,
 * user identifier and mutex. The release functions do not destroy a manager; they only register a
 * null bridge, so later clicks on it do nothing. Click ignores its second and third arguments.
 */
#include "CBLLAdvertiseMgr.h"

#include <strings.h>

namespace adv {

void CBLLAdvertiseMgr::Register(IBLLAdvertiseMgrInterface* bridge)
{
    std::lock_guard lock(mutex_);
    bridge_ = bridge;
}

void CBLLAdvertiseMgr::Click(const char* address, const char*, const char*)
{
    IBLLAdvertiseMgrInterface* bridge = nullptr;
    {
        std::lock_guard lock(mutex_);
        bridge = bridge_;
    }
    // The bridge is called outside the lock: it may call back into the manager.
    if (bridge && IsWebAddress(address) && bridge->openAddress(address))
        bridge->adStatus(kStatusOpened);
}

void CBLLAdvertiseMgr::User(const char* userId)
{
    std::lock_guard lock(mutex_);
    // A null identifier is stored as an empty string.
    userId_ = userId ? userId : "";
}

std::string CBLLAdvertiseMgr::UserId() const
{
    std::lock_guard lock(mutex_);
    return userId_;
}

bool CBLLAdvertiseMgr::IsWebAddress(const char* address)
{
    return address && (strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0);
}

}  // namespace adv

namespace {

adv::CBLLAdvertiseMgr& Manager()
{
    static adv::CBLLAdvertiseMgr manager;
    return manager;
}

adv::CBLLAdvertiseMgr& Manager2()
{
    static adv::CBLLAdvertiseMgr manager;
    return manager;
}

}  // namespace

#define ADV_EXPORT extern "C" __attribute__((visibility("default")))

ADV_EXPORT adv::IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL()
{
    return &Manager();
}

ADV_EXPORT adv::IBLLAdvertiseMgr* getBLLAdvertiseMgrDLL2()
{
    return &Manager2();
}

ADV_EXPORT void releaseBLLAdvertiseMgrDLL(adv::IBLLAdvertiseMgr* manager)
{
    if (manager)
        manager->Register(nullptr);
}

ADV_EXPORT void releaseBLLAdvertiseMgrDLL2(adv::IBLLAdvertiseMgr* manager)
{
    if (manager)
        manager->Register(nullptr);
}
