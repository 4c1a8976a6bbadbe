#pragma once
// Base of helper objects that keep the words of their last failure and last message for the
// caller to read. Failure texts begin with "Error:" or "Err:" and name what failed, where and
// the values involved.
#include <QString>

namespace shell {

class CUniteBase {
public:
    CUniteBase() = default;
    virtual ~CUniteBase() = default;

    virtual void Reserved() { }
    virtual QString getErr() const { return lastError_; }
    virtual void clearErr() { lastError_.clear(); }
    virtual QString getMsg() const { return lastMessage_; }
    virtual void clearMsg() { lastMessage_.clear(); }
    virtual QString GetLastErr() const { return getErr(); }
    virtual void ClearLastErr() { clearErr(); }
    virtual QString GetLastMsg() const { return getMsg(); }
    virtual void ClearLastMsg() { clearMsg(); }

protected:
    // printf-style templates (QString::asprintf; %ls for wide texts, %s for UTF-8), no length limit.
    void setErr(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void setMsg(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void setErrText(const QString& text) { lastError_ = text; }
    void setMsgText(const QString& text) { lastMessage_ = text; }

private:
    QString lastError_;
    QString lastMessage_;
};

// Trace sink that discards whatever it is given; kept for callers that expect one.
class CDebugStr {
public:
    CDebugStr() = default;
    explicit CDebugStr(bool enabled)
        : enabled_(enabled)
    {
    }
    virtual ~CDebugStr() = default;

    virtual bool Write(const QString&) { return true; }
    virtual bool CheckA() { return true; }
    virtual bool CheckB() { return true; }
    virtual void Enable() { enabled_ = true; }
    virtual void WriteForward(const QString&) { }

    bool IsEnabled() const { return enabled_; }

private:
    bool enabled_ = true;
};

}  // namespace shell
