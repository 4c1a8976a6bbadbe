#pragma once
// The program's crash observer: sends one short report per process as a form post to the
// crash-log endpoint and tells the outcome through a callback (the reporter program shows it
// in a message box or writes it to stderr). It runs in the reporter program, never inside the
// crashed process.
#include "DumpCatchInterface.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace online {

class CBLLDumpCatchUpload : public CDumpCatchObserverBase {
public:
    // After the post: sent with the server's reply, or not with the HTTP layer's error text.
    using Notify = std::function<void(bool sent, const QString& text)>;

    enum class Outcome { None, NoEndpoint, Sent, Failed };

    CBLLDumpCatchUpload() = default;

    // At most one report per process: later calls return 1 at once. The form gets the
    // description (+ the exception line when given), then mcode, uid and vform from the product
    // services; the body goes out unescaped, in that (key) order.
    int onDumpCatch(const DumpExceptionInfo* info, const char* description) override;
    ~CBLLDumpCatchUpload() override = default;
    // Stores the three identity fields; onDumpCatch fills them from the product services anyway.
    virtual void setIdentity(const std::string& vform, const std::string& uid, const std::string& mcode);

    void setNotify(Notify notify) { notify_ = std::move(notify); }
    // The title the outcome is shown under: "提示" when sent, else "错误" (translated).
    static QString Title(bool sent);
    // Where reports go; Services().crashLogUrl until set. Only http and https addresses are used.
    void setEndpoint(const QString& url) { endpoint_ = url; }

    int32_t counter() const { return counter_; }
    const std::map<std::string, std::string>& form() const { return form_; }
    Outcome outcome() const { return outcome_; }
    // Why nothing was sent, for Outcome::NoEndpoint.
    const QString& detail() const { return detail_; }

private:
    void tell(bool sent, const QString& text);

    int32_t counter_ = 0;
    std::map<std::string, std::string> form_;
    Notify notify_;
    std::optional<QString> endpoint_;
    Outcome outcome_ = Outcome::None;
    QString detail_;
};

}  // namespace online
