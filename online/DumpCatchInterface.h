#pragma once
// The crash-catch module's interface, shared by the module (components/catchhelper) and the
// program. No Qt here: the module's crash path must not depend on it.
//
// The module is loaded from the program folder; its export returns the root interface, whose
// first operation gives the crash manager, whose first operation registers the observer. A
// crashed process can no longer allocate, lock or talk HTTP, so the module's signal handler
// starts the reporter program (kCrashReporterProgram, beside the program), which calls the
// observer's onDumpCatch in a healthy process of its own.

namespace online {

// What the module knows about a crash: the exception line it rendered from the signal.
struct DumpExceptionInfo {
    // "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,SysName:%s,ExceptionAddress:0x%p,
    // NumberParameters:0x%08x\n\n\n" with the signal number, si_code, the OS name, the fault
    // address (16 upper-case hexadecimal digits) and 0; null or empty when there is none.
    const char* exceptionLine = nullptr;
};

class CDumpCatchObserverBase {
public:
    // Called once per crash with the exception information (may be null) and the module's
    // description of the crash. Returns 1.
    virtual int onDumpCatch(const DumpExceptionInfo* info, const char* description) = 0;
    virtual ~CDumpCatchObserverBase() = default;
};

class IBLLDumpCatchMgr {
public:
    // Keeps the observer (it must live until the end of main) and installs the crash handlers.
    virtual bool registerObserver(CDumpCatchObserverBase* observer) = 0;
    virtual ~IBLLDumpCatchMgr() = default;
};

class IBLLDumpCatchMgrExport {
public:
    virtual IBLLDumpCatchMgr* dumpCatchMgr() = 0;
    virtual ~IBLLDumpCatchMgrExport() = default;
};

using DumpCatchExportFunction = IBLLDumpCatchMgrExport* (*)();

constexpr const char* kDumpCatchExport = "getBLLDumpCatchMgrExportInterface";
constexpr const char* kDumpCatchLibrary = "libcatchhelper.so";
constexpr const char* kCrashReporterProgram = "norvale-crash-report";

}  // namespace online

// The module's export.
extern "C" online::IBLLDumpCatchMgrExport* getBLLDumpCatchMgrExportInterface();
