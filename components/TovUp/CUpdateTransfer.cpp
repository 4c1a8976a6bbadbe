/*
 * Runs one HTTPS GET through the CCurlHttpQuery base and bounds it through the hooks that base
 * calls. curSetOptPost adds the protocol, low-speed and progress options, onWrite counts the body
 * and stores it, ProgressThunk watches the size and the elapsed time, and onPerformEnd reads the
 * HTTP status. Each hook that stops the transfer sets a flag, and Fetch turns those flags into one
 * message after perform() returns. Fetch sets started_ just before perform(), and the time check
 * counts from it.
 */
#include "CUpdateTransfer.h"

#include <curl/curl.h>

namespace tovup {

// The last base argument is BoundMs(maxBytes), capped at INT32_MAX. For 1 GiB that is 120000 +
// 16384 * 1000 = 16504000 ms.
CUpdateTransfer::CUpdateTransfer(const QString& url, const QString& caBundle, int64_t maxBytes, QFile* target)
    : CCurlHttpQuery(url.toStdString(), 15000, int32_t(std::min<int64_t>(BoundMs(maxBytes), INT32_MAX)))
    , url_(url)
    , maxBytes_(maxBytes)
    , target_(target)
{
    setCaBundlePath(caBundle.toStdString());
}

int64_t CUpdateTransfer::BoundMs(int64_t bytes)
{
    // Integer division drops the remainder before scaling: 100000 bytes gives 120000 + 1 * 1000 =
    // 121000 ms, and any size below 64 KiB adds nothing.
    return kBaseMs + bytes / kMinAverageBytesPerSecond * 1000;
}

// The && chain stops at the first option that failOption rejects; NOPROGRESS 0 is needed for
// libcurl to call the progress function at all.
bool CUpdateTransfer::curSetOptPost()
{
    // https for the address and for every redirect: a plain connection could hand over anything.
    return failOption(curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "https")) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "https")) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes)) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds)) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CUpdateTransfer::ProgressThunk)) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this)) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L));
}

// libcurl passes the announced total and the bytes received so far, and a nonzero return aborts
// the transfer. total is 0 while the size is unknown, so the time check applies only once the
// server has given a size.
int CUpdateTransfer::ProgressThunk(void* self, int64_t total, int64_t now, int64_t, int64_t)
{
    auto* transfer = static_cast<CUpdateTransfer*>(self);
    // Both the announced size and the count so far are checked, so an oversize body is refused as
    // soon as its length is announced.
    if (total > transfer->maxBytes_ || now > transfer->maxBytes_) {
        transfer->tooLarge_ = true;
        return 1;
    }
    // The whole transfer's bound follows the size the server announces.
    const auto elapsed = std::chrono::steady_clock::now() - transfer->started_;
    if (total > 0 && std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() > BoundMs(total)) {
        transfer->tooSlow_ = true;
        // Kept only for the message in Fetch, because the bound depends on the total seen at this
        // call.
        transfer->boundMs_ = BoundMs(total);
        return 1;
    }
    return 0;
}

size_t CUpdateTransfer::onWrite(const char* data, size_t size, size_t count)
{
    const size_t bytes = size * count;
    // Checked before anything is stored, so no more than maxBytes_ bytes reach memory or the file.
    // Returning a count other than `bytes` makes libcurl fail the transfer.
    if (written_ + int64_t(bytes) > maxBytes_) {
        tooLarge_ = true;
        return 0;  // libcurl stops the transfer
    }
    written_ += int64_t(bytes);
    // Without a file, the base class handles the data, and the body is read later through
    // responseBody().
    if (!target_)
        return CCurlHttpQuery::onWrite(data, size, count);
    if (target_->write(data, qint64(bytes)) != qint64(bytes)) {
        writeFailed_ = true;
        return 0;
    }
    return bytes;
}

bool CUpdateTransfer::onPerformEnd(int code)
{
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status_);
    // Returns true for any libcurl error code. A completed transfer returns true only for a 2xx
    // status, so for example a 404 page is not taken as the body.
    return code != CURLE_OK || (status_ >= 200 && status_ < 300);
}

bool CUpdateTransfer::Fetch()
{
    // Checked here as well, so a wrong scheme gets this clear message before any transfer is
    // tried.
    if (!url_.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        error_ = QStringLiteral("%1 is not an https address; updates come only over https").arg(url_);
        return false;
    }
    started_ = std::chrono::steady_clock::now();
    // Flushing is part of success, because data still buffered in QFile has not yet been written.
    if (perform() && (!target_ || target_->flush()))
        return true;
    // An abort from a hook also ends perform() with a libcurl error, so the specific flags are
    // tested before the generic libcurl result.
    if (tooLarge_)
        error_ = QStringLiteral("%1 is larger than %2 bytes").arg(url_).arg(maxBytes_);
    else if (tooSlow_)
        error_ = QStringLiteral("%1 took longer than %2 s").arg(url_).arg(boundMs_ / 1000);
    else if (writeFailed_ || (target_ && target_->error() != QFileDevice::NoError))
        error_ = QStringLiteral("cannot write %1: %2").arg(target_->fileName(), target_->errorString());
    else if (lastCode() == CURLE_OPERATION_TIMEDOUT)
        error_ = QStringLiteral("%1 stalled: %2").arg(url_, getMsg().isEmpty() ? getErr() : getMsg());
    else if (status_ >= 300)
        error_ = QStringLiteral("%1 answered HTTP %2").arg(url_).arg(status_);
    else
        error_ = QStringLiteral("cannot fetch %1: %2 %3").arg(url_, getErr(), getMsg());
    return false;
}

}  // namespace tovup
