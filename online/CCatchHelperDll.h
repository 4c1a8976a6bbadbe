#pragma once
// The loader of the crash-catch module: loads it from the program folder, resolves its export and
// keeps the root interface it returned. The module is never unloaded while the program runs (its
// signal handlers stay installed); the destructor leaves it loaded.
#include "DumpCatchInterface.h"

#include <QString>

namespace online {

class CCatchHelperDll {
public:
    // The module is looked for in `folder`; the program folder when empty.
    explicit CCatchHelperDll(const QString& folder = QString());
    virtual ~CCatchHelperDll() = default;
    CCatchHelperDll(const CCatchHelperDll&) = delete;
    CCatchHelperDll& operator=(const CCatchHelperDll&) = delete;

    // release(), then true.
    virtual bool reset();
    // reset(), then loads the module and asks its export for the root interface. True only when
    // an interface was obtained; otherwise failure() holds the user-facing reason.
    virtual bool load();
    // Frees the module if one is loaded; true on success or when nothing was loaded.
    virtual bool unload();
    // Forgets handle, export and interface without freeing anything.
    virtual void clear();
    // unload(), then clear().
    virtual bool release();

    IBLLDumpCatchMgrExport* root() const { return root_; }
    // The reason of the last failed load: "无法加载DLL,<file>", "无法获取导出函数,<export>" or
    // "函数返回空,<export>", translated when asked (the translator may come later); empty after
    // a successful one.
    QString failure() const;
    // The loader's own words about it (dlerror text included), for the diagnostic output.
    const QString& detail() const { return detail_; }

private:
    QString folder_;
    void* handle_ = nullptr;
    DumpCatchExportFunction export_ = nullptr;
    IBLLDumpCatchMgrExport* root_ = nullptr;
    const char* failureText_ = nullptr;  // untranslated, with %1
    QString failureValue_;
    QString detail_;
};

}  // namespace online
