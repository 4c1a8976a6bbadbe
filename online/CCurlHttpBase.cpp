/*
 * Wraps one libcurl easy handle for a synchronous request. perform() marks the object busy and
 * calls performInner(), which resets per-request state, creates the handle and default headers on
 * first use, and applies options through the curSetOptPre, curSetOpt and curSetOptPost hooks. It
 * then runs curl_easy_perform and lets onPerformEnd() judge the outcome. Body bytes and debug
 * lines reach onWrite() and onDebug() through static thunks that receive this object as libcurl's
 * user pointer. Failed options and transfers store their libcurl code in lastCode_ and libcurl's
 * words as error text; the handle and header list are kept between requests until destruction.
 */
#include "CCurlHttpBase.h"

#include "CCurlHttpGlobal.h"
#include "DebugOutput.h"
#include "SysText.h"
#include "UrlCodec.h"

#include <curl/curl.h>

namespace online {

namespace {

// Turns libcurl's static description of a result code into a QString for the error text.
QString CurlText(int code)
{
    QString text;
    shell::AnsiToWide(curl_easy_strerror(static_cast<CURLcode>(code)), text);
    return text;
}

}  // namespace

CCurlHttpBase::CCurlHttpBase()
{
    // Both constructors go through initData(), so CCurlHttpGlobal::globalInit() runs before any
    // curl_easy_init.
    initData();
}

// initData() runs first because it zeroes the timeouts and verbose flag that the arguments then
// overwrite.
CCurlHttpBase::CCurlHttpBase(const std::string& url, const std::string& caBundlePath, int32_t connectTimeoutMs,
                             int32_t totalTimeoutMs, bool verbose)
{
    initData();
    url_ = url;
    caBundlePath_ = caBundlePath;
    connectTimeoutMs_ = connectTimeoutMs;
    totalTimeoutMs_ = totalTimeoutMs;
    verbose_ = verbose;
}

CCurlHttpBase::~CCurlHttpBase()
{
    // The header list is freed before the handle that refers to it through CURLOPT_HTTPHEADER.
    freeHeaders();
    if (handle_)
        curl_easy_cleanup(handle_);
    handle_ = nullptr;
}

void CCurlHttpBase::initData()
{
    CCurlHttpGlobal::globalInit();
    handle_ = nullptr;
    headers_ = nullptr;
    connectTimeoutMs_ = 0;
    totalTimeoutMs_ = 0;
    verbose_ = false;
    running_.exchange(0);
    succeeded_ = 0;
    busy_.exchange(0);
    lastCode_ = 0;
}

bool CCurlHttpBase::perform()
{
    // busy_ spans preparation as well as the transfer, whereas running_ only covers
    // curl_easy_perform, so isBusy() can be true while isRunning() is not.
    busy_.exchange(1);
    const bool ok = performInner();
    busy_.exchange(0);
    return ok;
}

bool CCurlHttpBase::preparePerform()
{
    resetRequest();
    const bool curlReady = initCurl();
    // Both steps run even when the first fails; the request needs both to succeed.
    const bool headersReady = initHeaders();
    return curlReady && headersReady;
}

bool CCurlHttpBase::performInner()
{
    // A call made while a transfer of this object is running reports success and does nothing.
    if (running_.load() == 1)
        return true;
    if (!preparePerform())
        return false;
    if (!curSetOptPre() || !curSetOpt() || !curSetOptPost())
        return false;
    running_.exchange(1);
    const CURLcode code = curl_easy_perform(handle_);
    // Called before the code is checked, so subclasses also see failed transfers; its verdict only
    // counts when libcurl succeeded.
    const bool accepted = onPerformEnd(code);
    // Example: a timeout gives CURLE_OPERATION_TIMEDOUT, which becomes lastCode_, adds libcurl's
    // words to the error text and leaves succeeded_ at 0.
    if (code != CURLE_OK) {
        lastCode_ = code;
        running_.exchange(0);
        setPerformError(code);
        return false;
    }
    running_.exchange(0);
    if (!accepted)
        return false;
    succeeded_ = 1;
    return true;
}

void CCurlHttpBase::releaseCurl(bool keep)
{
    // Between requests keep is true and the handle and headers are reused; only keep=false frees
    // them.
    if (keep)
        return;
    freeHeaders();
    if (handle_)
        curl_easy_cleanup(handle_);
    handle_ = nullptr;
}

bool CCurlHttpBase::failOption(int code)
{
    if (code == CURLE_OK)
        return true;
    lastCode_ = code;
    setErrText(CurlText(code));
    return false;
}

void CCurlHttpBase::setPerformError(int code)
{
    const QString words = CurlText(code);
    const QString previous = getErr();
    // Error text already set, for example by a subclass during the transfer, is kept, and
    // libcurl's words go on a new line below it.
    setErrText(previous.isEmpty() ? words : previous + QStringLiteral("\r\n") + words);
    // resetRequest() empties errorDetail_ and libcurl fills it through CURLOPT_ERRORBUFFER, so a
    // non-empty first byte means libcurl gave a detail for this transfer.
    if (errorDetail_[0])
        setMsgText(QString::fromLocal8Bit(errorDetail_) + QStringLiteral(", ") +
                   QString::fromStdString(effectiveUrl()));
}

bool CCurlHttpBase::curSetOptPre()
{
    // An empty proxy text means "no proxy": the environment's proxy variables are not used either.
    if (!failOption(curl_easy_setopt(handle_, CURLOPT_PROXY, proxy_.c_str())))
        return false;
    if (verbose_) {
        if (!failOption(curl_easy_setopt(handle_, CURLOPT_VERBOSE, 1L)) ||
            !failOption(curl_easy_setopt(handle_, CURLOPT_DEBUGFUNCTION, &CCurlHttpBase::DebugThunk)) ||
            !failOption(curl_easy_setopt(handle_, CURLOPT_DEBUGDATA, this)))
            return false;
    } else {
        if (!failOption(curl_easy_setopt(handle_, CURLOPT_VERBOSE, 0L)) ||
            !failOption(curl_easy_setopt(handle_, CURLOPT_DEBUGFUNCTION, nullptr)) ||
            !failOption(curl_easy_setopt(handle_, CURLOPT_DEBUGDATA, nullptr)))
            return false;
    }
    // libcurl copies string options, so the local normalised URL may go out of scope once the call
    // returns.
    const std::string url = NormalizeUrl(effectiveUrl());
    if (!failOption(curl_easy_setopt(handle_, CURLOPT_URL, url.c_str())))
        return false;
    if (!failOption(curl_easy_setopt(handle_, CURLOPT_READFUNCTION, nullptr)))
        return false;
    if (!failOption(curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CCurlHttpBase::WriteThunk)) ||
        !failOption(curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this)))
        return false;
    // Verification is set on every request; VERIFYHOST 2 requires the certificate name to match
    // the host.
    if (!failOption(curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L)) ||
        !failOption(curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L)))
        return false;
    if (!caBundlePath_.empty()) {
        // The given bundle replaces the system store: no CA folder is searched besides it.
        if (!failOption(curl_easy_setopt(handle_, CURLOPT_CAINFO, caBundlePath_.c_str())) ||
            !failOption(curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr)))
            return false;
    }
    // NOSIGNAL stops libcurl from using signals for its timeouts, which matters when requests run
    // on threads other than the main one.
    if (!failOption(curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L)))
        return false;
    if (!failOption(curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorDetail_)))
        return false;
    // A zero timeout skips the option, so the reused handle keeps whatever value an earlier
    // request set, or libcurl's default.
    if (connectTimeoutMs_ != 0 &&
        !failOption(curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs_))))
        return false;
    if (totalTimeoutMs_ != 0 && !failOption(curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, long(totalTimeoutMs_))))
        return false;
    // After initHeaders() succeeds headers_ is non-null, so the default headers are always sent.
    if (headers_ && !failOption(curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_)))
        return false;
    return true;
}

// Hooks for subclasses; the base class adds no options after curSetOptPre().
bool CCurlHttpBase::curSetOpt()
{
    return true;
}

bool CCurlHttpBase::curSetOptPost()
{
    return true;
}

bool CCurlHttpBase::onPerformEnd(int)
{
    return true;
}

void CCurlHttpBase::freeHeaders()
{
    if (headers_)
        curl_slist_free_all(headers_);
    headers_ = nullptr;
}

bool CCurlHttpBase::appendHeader(const std::string& line)
{
    curl_slist* list = curl_slist_append(headers_, line.c_str());
    // curl_slist_append returns null on failure and leaves the old list intact, so headers_ is
    // replaced only on success.
    if (!list)
        return false;
    headers_ = list;
    return true;
}

void CCurlHttpBase::resetRequest()
{
    clearErr();
    clearMsg();
    // With keep=true nothing is freed here; the handle survives to be reused.
    releaseCurl(true);
    response_.clear();
    running_.exchange(0);
    succeeded_ = 0;
    lastCode_ = 0;
    // An empty first byte marks that libcurl has not yet reported a detail for the coming
    // transfer.
    errorDetail_[0] = 0;
}

bool CCurlHttpBase::initCurl()
{
    if (!handle_)
        handle_ = curl_easy_init();
    if (!handle_) {
        setErrText(QStringLiteral("Error:无法初始化curl,CCurlHttpBase::initCurl"));
        return false;
    }
    return true;
}

bool CCurlHttpBase::initHeaders()
{
    // The list is built once per object and reused by every later request.
    if (headers_)
        return true;
    return appendHeader("Connection: keep-alive") && appendHeader("Cache-Control: no-cache");
}

int CCurlHttpBase::onDebug(CURL*, int type, const char* data, size_t size)
{
    QString text;
    shell::AnsiToWide(std::string(data, size), text);
    shell::TraceLine(type, text);
    // libcurl requires a debug callback to return 0.
    return 0;
}

size_t CCurlHttpBase::onWrite(const char* data, size_t size, size_t count)
{
    // Returning a count different from the bytes offered makes libcurl abort with a write error;
    // for an empty chunk, 0 + 1 = 1 differs from 0.
    if (!data || size == 0 || count == 0)
        return size * count + 1;
    response_.append(data, size * count);
    return size * count;
}

size_t CCurlHttpBase::WriteThunk(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CCurlHttpBase*>(self)->onWrite(data, size, count);
}

int CCurlHttpBase::DebugThunk(CURL* handle, int type, char* data, size_t size, void* self)
{
    return static_cast<CCurlHttpBase*>(self)->onDebug(handle, type, data, size);
}

}  // namespace online
