#pragma once
// The crash-catch module's root interface and crash manager.
#include "DumpCatchInterface.h"

#include <atomic>

namespace catchhelper {

class CBLLDumpCatchMgr : public online::IBLLDumpCatchMgr {
public:
    // Keeps the observer and installs the crash handlers, which start the reporter program
    // beside this module; the observer itself is run by that program.
    bool registerObserver(online::CDumpCatchObserverBase* observer) override;

    online::CDumpCatchObserverBase* observer() const { return observer_.load(); }

private:
    std::atomic<online::CDumpCatchObserverBase*> observer_{nullptr};
};

class CBLLDumpCatchMgrExport : public online::IBLLDumpCatchMgrExport {
public:
    online::IBLLDumpCatchMgr* dumpCatchMgr() override { return &manager_; }

private:
    CBLLDumpCatchMgr manager_;
};

}  // namespace catchhelper
