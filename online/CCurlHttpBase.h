#pragma once
// One libcurl easy handle and everything needed for one synchronous HTTP(S) request on the
// caller's thread. The handle is created by the first request and reused by later ones; the
// whole response body is collected in memory. Peer certificates are always verified: against
// the CA bundle file when one is set (it then replaces the system store), else against the
// system store.
#include "CUniteBase.h"

#include <atomic>
#include <cstdint>
#include <string>

typedef void CURL;
struct curl_slist;

namespace online {

class CCurlHttpBase : public shell::CUniteBase {
public:
    CCurlHttpBase();
    CCurlHttpBase(const std::string& url, const std::string& caBundlePath, int32_t connectTimeoutMs,
                  int32_t totalTimeoutMs, bool verbose);
    ~CCurlHttpBase() override;
    CCurlHttpBase(const CCurlHttpBase&) = delete;
    CCurlHttpBase& operator=(const CCurlHttpBase&) = delete;

    virtual void initData();

    // Runs one complete request; the body, last code, succeeded flag and error text tell the
    // outcome. Returns true at once, doing nothing, while a request of this object is running.
    virtual bool perform();

    const std::string& url() const { return url_; }
    void setUrl(const std::string& url) { url_ = url; }
    const std::string& requestUrl() const { return requestUrl_; }
    void setRequestUrl(const std::string& url) { requestUrl_ = url; }
    const std::string& caBundlePath() const { return caBundlePath_; }
    void setCaBundlePath(const std::string& path) { caBundlePath_ = path; }
    const std::string& proxy() const { return proxy_; }
    void setProxy(const std::string& proxy) { proxy_ = proxy; }
    int32_t connectTimeout() const { return connectTimeoutMs_; }
    void setConnectTimeout(int32_t ms) { connectTimeoutMs_ = ms; }
    int32_t totalTimeout() const { return totalTimeoutMs_; }
    void setTotalTimeout(int32_t ms) { totalTimeoutMs_ = ms; }
    bool verbose() const { return verbose_; }
    void setVerbose(bool on) { verbose_ = on; }

    // The request URL when set, else the URL.
    const std::string& effectiveUrl() const { return requestUrl_.empty() ? url_ : requestUrl_; }
    const std::string& responseBody() const { return response_; }
    bool succeeded() const { return succeeded_ != 0; }
    int32_t lastCode() const { return lastCode_; }
    void setLastCode(int32_t code) { lastCode_ = code; }
    void setBusy(bool busy) { busy_.exchange(busy ? 1 : 0); }
    bool isBusy() const { return busy_.load() == 1 || running_.load() == 1; }
    bool isRunning() const { return running_.load() == 1; }

protected:
    virtual bool preparePerform();
    virtual bool performInner();
    virtual void releaseCurl(bool keep);
    virtual bool curSetOptPre();
    virtual bool curSetOpt();
    virtual bool curSetOptPost();
    virtual bool onPerformEnd(int code);
    virtual void freeHeaders();
    virtual bool appendHeader(const std::string& line);
    virtual void resetRequest();
    virtual bool initCurl();
    virtual bool initHeaders();
    virtual int onDebug(CURL* handle, int type, const char* data, size_t size);
    virtual size_t onWrite(const char* data, size_t size, size_t count);

    // Stores a failing libcurl code as the last code with libcurl's words as the error text.
    bool failOption(int code);
    // The error text for a failed transfer: libcurl's words, after any text already present.
    void setPerformError(int code);

    static size_t WriteThunk(char* data, size_t size, size_t count, void* self);
    static int DebugThunk(CURL* handle, int type, char* data, size_t size, void* self);

    CURL* handle_ = nullptr;
    curl_slist* headers_ = nullptr;
    int32_t connectTimeoutMs_ = 0;
    int32_t totalTimeoutMs_ = 0;
    bool verbose_ = false;
    std::string url_;
    std::string requestUrl_;
    std::string caBundlePath_;
    std::string response_;
    std::string proxy_;
    std::atomic<uint8_t> running_{0};
    uint8_t succeeded_ = 0;
    std::atomic<uint8_t> busy_{0};
    int32_t lastCode_ = 0;
    char errorDetail_[256] = {};  // libcurl's own detail of the last failure (CURLOPT_ERRORBUFFER)
};

}  // namespace online
