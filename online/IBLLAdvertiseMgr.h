#pragma once
// The advertisement module (libadv.so beside the program) and the program's side of it. Plain
// C++ with UTF-8 texts, so the module needs nothing but the C++ runtime.
//
// The module exports four functions (extern "C"): getBLLAdvertiseMgrDLL and
// getBLLAdvertiseMgrDLL2 return its manager, releaseBLLAdvertiseMgrDLL and
// releaseBLLAdvertiseMgrDLL2 take it back (the manager then forgets its bridge).

namespace adv {

// What the program gives the module: the bridge to the advertisement view.
class IBLLAdvertiseMgrInterface {
public:
    // A status text for the advertisement page; may be called from any thread.
    virtual void adStatus(const char* status) = 0;
    virtual ~IBLLAdvertiseMgrInterface() = default;
    // Opens an address in the user's browser (http and https only); true when it was opened.
    virtual bool openAddress(const char* address) = 0;
};

// The module's manager.
class IBLLAdvertiseMgr {
public:
    // Keeps the bridge (null forgets it).
    virtual void Register(IBLLAdvertiseMgrInterface* bridge) = 0;
    // A click on an advertisement: its address, and two texts the page passes along.
    virtual void Click(const char* address, const char* second, const char* third) = 0;
    // The user identifier, given before each click.
    virtual void User(const char* userId) = 0;

protected:
    ~IBLLAdvertiseMgr() = default;
};

using GetManagerFunction = IBLLAdvertiseMgr* (*)();
using ReleaseManagerFunction = void (*)(IBLLAdvertiseMgr* manager);

constexpr const char* kGetManager = "getBLLAdvertiseMgrDLL";
constexpr const char* kGetManager2 = "getBLLAdvertiseMgrDLL2";
constexpr const char* kReleaseManager = "releaseBLLAdvertiseMgrDLL";
constexpr const char* kReleaseManager2 = "releaseBLLAdvertiseMgrDLL2";

// The module's file in the program folder.
constexpr const char* kModuleFile = "libadv.so";
// Status texts the module reports.
constexpr const char* kStatusOpened = "opened";

}  // namespace adv
