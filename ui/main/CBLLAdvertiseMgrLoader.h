#pragma once
// Loads the advertisement module from the program folder and resolves its four exports. A
// missing module or export is an incomplete installation: the user is told
// ("error:can't load adv,please reinstall" or "error:can't get adv function,,please reinstall",
// titled "提示") and the process ends with 0.
#include "IBLLAdvertiseMgr.h"

#include <QString>
#include <functional>

namespace ui {

class CBLLAdvertiseMgrLoader {
public:
    // Loads the module at `path`; the default is libadv.so in the program folder (the program's
    // working folder, but looked up by its full path so no other folder can supply it).
    explicit CBLLAdvertiseMgrLoader(const QString& path = DefaultPath());
    virtual ~CBLLAdvertiseMgrLoader();
    CBLLAdvertiseMgrLoader(const CBLLAdvertiseMgrLoader&) = delete;
    CBLLAdvertiseMgrLoader& operator=(const CBLLAdvertiseMgrLoader&) = delete;

    // True when the module and all four exports are there.
    bool IsLoaded() const { return getManager_ && getManager2_ && releaseManager_ && releaseManager2_; }

    adv::GetManagerFunction getManager_ = nullptr;
    adv::GetManagerFunction getManager2_ = nullptr;
    adv::ReleaseManagerFunction releaseManager_ = nullptr;
    adv::ReleaseManagerFunction releaseManager2_ = nullptr;

    static QString DefaultPath();

    // What happens when loading fails: by default the message box, then the process exits with 0.
    // Tests set a handler that records the message instead (null restores the default).
    using FailureHandler = std::function<void(const QString& message)>;
    static void SetFailureHandler(FailureHandler handler);

private:
    void Fail(const QString& message);

    void* module_ = nullptr;
};

}  // namespace ui
