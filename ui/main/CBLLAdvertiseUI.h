#pragma once
// The bridge between the advertisement module and the bottom strip. It registers itself with the
// module's manager, gives the advertisement page the script function adClick(address, a, b)
// (handed to the module after the user identifier), opens addresses for the module, and hands
// the module's status texts to the page: as the script adStatus('text') in a WM_COPYDATA to the
// main window, whose bottom strip runs it in the advertisement view.
//
// The hand-over is 536 bytes: the 32-bit value 20002, 260 UTF-16 zeros, and at byte 528 the
// address of the script text. That address is valid only on the UI thread during the
// synchronous message, so a status from another thread first travels to the UI thread as a value.
#include "CBLLAdvertiseMgrLoader.h"
#include "WindowMessages.h"

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace ui {

class IBLLAdvertiseUI;
class SWkeWebkit;

struct AdScriptPacket {
    int32_t tag = 0;
    char16_t zeros[260] = {};
    const QString* script = nullptr;
};
static_assert(sizeof(AdScriptPacket) == 536 && offsetof(AdScriptPacket, script) == 528);

class CBLLAdvertiseUI : public QObject, public adv::IBLLAdvertiseMgrInterface {
    Q_OBJECT

public:
    static constexpr int32_t kCopyDataTag = 20002;
    static constexpr uint32_t kCopyDataSize = sizeof(AdScriptPacket);

    // Delivers a WM_COPYDATA to the main window and returns its answer, as SendMessage does.
    using Sender = std::function<intptr_t(const shell::CopyDataStruct& data)>;

    explicit CBLLAdvertiseUI(std::unique_ptr<CBLLAdvertiseMgrLoader> loader);
    // Unregisters from the manager, hands it back and frees the module.
    ~CBLLAdvertiseUI() override;

    // The view (may be null while ads are off), the way to the main window, and the strip.
    void SetTargets(SWkeWebkit* view, Sender toMainWindow, IBLLAdvertiseUI* strip);
    // Binds adClick in the view.
    void bindScript();

    void adStatus(const char* status) override;
    bool openAddress(const char* address) override;

    // The script a WM_COPYDATA carries for the advertisement view: only data of exactly 536 bytes
    // whose first 32-bit value is 20002.
    static std::optional<QString> ScriptOf(const shell::CopyDataStruct* data);
    // "adStatus('...')" with the text as a script string.
    static QString StatusScript(const QString& status);

private:
    void Deliver(const QString& status);

    std::unique_ptr<CBLLAdvertiseMgrLoader> loader_;
    adv::IBLLAdvertiseMgr* manager_ = nullptr;
    QPointer<SWkeWebkit> view_;
    Sender toMainWindow_;
    IBLLAdvertiseUI* strip_ = nullptr;
};

}  // namespace ui
