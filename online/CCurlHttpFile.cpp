/*
 * Downloads a URL into "<local path>.part", or into response_ when no path is set, and renames the
 * file to the local path once its byte count equals the size the server announced. curSetOptPre()
 * opens the part file and probes the remote size with a separate request that reads no body. It
 * then reconciles an existing file or an over-long part with that size and checks free disk space,
 * and only after that sets the resume offset and progress callback on the reused handle. During
 * the transfer onWrite() stores chunks bounded by the announced size. onProgress() acts on the
 * cancel and pause flags, which other threads set, and reports to the observer. Static helpers
 * probe a URL for its size or a safe file name.
 */
#include "CCurlHttpFile.h"

#include "CCurlHttpGlobal.h"
#include "CSysInfo.h"
#include "SysPath.h"
#include "SysText.h"
#include "UrlCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <boost/regex.hpp>
#include <curl/curl.h>
#include <chrono>
#include <thread>

namespace online {

namespace {

// Header text beyond this total is dropped, but the callback still reports it consumed, so the
// probe itself does not fail.
constexpr size_t kMaxHeaderBytes = 64 * 1024;  // a header flood is cut here
constexpr int kMaxNameBytes = 255;             // the longest file name the file system takes

// The returned pointer points into holder, so holder must outlive every use of it.
const char* Path8(const QString& path, QByteArray& holder)
{
    holder = QFile::encodeName(path);
    return holder.constData();
}

size_t CollectHeader(char* data, size_t size, size_t count, void* target)
{
    auto* text = static_cast<std::string*>(target);
    const size_t n = size * count;
    // Returning the full n even when nothing is appended keeps libcurl from treating the cut as a
    // write error.
    if (text->size() + n <= kMaxHeaderBytes)
        text->append(data, n);
    return n;
}

// The last path component of the address's path, URL-decoded, without query; empty when none.
std::string UrlFileName(const std::string& url)
{
    std::string decoded = UrlDecode(url);
    decoded = decoded.substr(0, decoded.find('?'));
    const size_t scheme = decoded.find("://");
    const size_t pathStart = decoded.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart == std::string::npos)
        return {};
    return decoded.substr(decoded.rfind('/') + 1);
}

std::string DispositionFileName(const std::string& headers)
{
    // Compiled once; case-insensitive, and the capture takes everything after "filename=" up to
    // the next whitespace.
    static const boost::regex kPattern("Content-Disposition:.+?filename=([^\\s]+)", boost::regex::icase);
    boost::smatch match;
    if (!boost::regex_search(headers, match, kPattern))
        return {};
    // Example: `filename="r.zip";` captures `"r.zip";`, then the trailing ';' and both quotes are
    // stripped, leaving r.zip.
    std::string name = match[1].str();
    if (!name.empty() && name.back() == ';')
        name.pop_back();
    if (!name.empty() && name.back() == '"')
        name.pop_back();
    if (!name.empty() && name.front() == '"')
        name.erase(0, 1);
    return name;
}

}  // namespace

// Result of one request that reads no body: performed is true only when libcurl finished it, size
// stays -1 when no length was announced, and status stays 0 unless performed.
struct CCurlHttpFile::Probe {
    bool performed = false;
    int64_t size = -1;
    long status = 0;
    std::string headers;
    std::string detail;
};

CCurlHttpFile::CCurlHttpFile()
{
    initData();
}

CCurlHttpFile::CCurlHttpFile(const std::string& url, const std::string& caBundlePath, int32_t connectTimeoutMs,
                             int32_t totalTimeoutMs, bool verbose, const QString& localPath)
    : CCurlHttpBase(url, caBundlePath, connectTimeoutMs, totalTimeoutMs, verbose)
{
    // This class's initData() also resets the base timeouts and verbose flag that the base
    // constructor stored, so they are set again afterwards.
    initData();
    setUrl(url);
    setCaBundlePath(caBundlePath);
    setConnectTimeout(connectTimeoutMs);
    setTotalTimeout(totalTimeoutMs);
    setVerbose(verbose);
    localPath_ = localPath;
}

CCurlHttpFile::~CCurlHttpFile()
{
    // Cancel is set first so a running transfer stops at its next progress call; a paused one is
    // resumed so libcurl reaches that call.
    cancel_.exchange(1);
    if (isRunning() && isPaused())
        resume();
    // Polls every 200 ms until the transfer thread has left perform(), so the file and handle are
    // not torn down under it.
    while (isBusy())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    closeLocalFile();
}

void CCurlHttpFile::initData()
{
    CCurlHttpBase::initData();
    downloaded_.exchange(0);
    remoteSize_.exchange(0);
    cancel_.exchange(0);
    resumeOffset_ = 0;
    localFile_.reset();
    complete_ = 0;
    resume_ = 0;
    headerText_.clear();
    paused_.exchange(0);
    pausedInCurl_ = false;
    observer_ = nullptr;
    userData_ = 0;
    written_ = 0;
}

bool CCurlHttpFile::pause()
{
    if (!isRunning())
        return false;
    paused_.exchange(1);  // the transfer thread holds the data back at its next chunk
    return true;
}

bool CCurlHttpFile::resume()
{
    paused_.exchange(0);  // the transfer thread lets the data flow at its next progress call
    return true;
}

double CCurlHttpFile::speed() const
{
    curl_off_t bytesPerSecond = 0;
    // Before the first request there is no handle, and the speed is 0.
    if (handle_)
        curl_easy_getinfo(handle_, CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond);
    return double(bytesPerSecond);
}

void CCurlHttpFile::resetRequest()
{
    CCurlHttpBase::resetRequest();
    lastCode_ = 0;
    downloaded_.exchange(0);
    remoteSize_.exchange(0);
    cancel_.exchange(0);
    resumeOffset_ = 0;
    // A part file still open from an earlier request is closed before a new one is opened.
    closeLocalFile();
    complete_ = 0;
    headerText_.clear();
    paused_.exchange(0);
    pausedInCurl_ = false;
    written_ = 0;
}

void CCurlHttpFile::closeLocalFile()
{
    localFile_.reset();
}

bool CCurlHttpFile::localFileInit()
{
    if (localPath_.isEmpty())
        return true;
    QByteArray holder;
    // With resume the part file is appended to, otherwise truncated; an empty local path means an
    // in-memory download, with no file.
    FILE* file = std::fopen(Path8(partPath(), holder), resume_ ? "ab" : "wb");
    if (!file) {
        setErr("file can't open,%s,%s", qUtf8Printable(partPath()), "CCurlHttpFile::localFileInit");
        return false;
    }
    // The shared_ptr's deleter closes the file whenever localFile_ is reset.
    localFile_.reset(file, &std::fclose);
    return true;
}

bool CCurlHttpFile::localFileResume()
{
    if (!resume_ || !localFile_)
        return true;
    // The bytes already on disk become both the progress start and the resume offset; for example,
    // a 4096-byte part file resumes at byte 4096.
    const int64_t size = QFileInfo(partPath()).size();
    downloaded_.exchange(size);
    resumeOffset_ = size;
    return true;
}

void CCurlHttpFile::dropEmptyPart()
{
    closeLocalFile();
    if (!localPath_.isEmpty() && QFileInfo(partPath()).size() == 0)
        QFile::remove(partPath());
}

bool CCurlHttpFile::finishLocalFile()
{
    closeLocalFile();
    if (localPath_.isEmpty())
        return true;
    QByteArray from, to;
    // On POSIX, rename replaces an existing file of the local name.
    if (std::rename(Path8(partPath(), from), Path8(localPath_, to)) != 0) {
        setErr("file can't rename,%s,%s", qUtf8Printable(partPath()), "CCurlHttpFile::finishLocalFile");
        return false;
    }
    return true;
}

CCurlHttpFile::Probe CCurlHttpFile::probeRemote(const std::string& url, const std::string& caBundlePath,
                                                int32_t connectMs, int32_t totalMs, bool wantHeaders)
{
    Probe probe;
    CCurlHttpGlobal::globalInit();
    // A separate handle keeps the probe from changing the options of the object's reused handle.
    CURL* handle = curl_easy_init();
    if (!handle)
        return probe;
    char detail[CURL_ERROR_SIZE] = {};
    const std::string normalized = NormalizeUrl(url);
    curl_easy_setopt(handle, CURLOPT_URL, normalized.c_str());
    // NOBODY with CUSTOMREQUEST "GET" fetches only the headers while sending GET instead of HEAD.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    // An empty proxy string disables proxies, as in the main request.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundlePath.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caBundlePath.c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    if (connectMs != 0)
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
    if (totalMs != 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(totalMs));
    if (wantHeaders) {
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CollectHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &probe.headers);
    }
    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) {
        probe.performed = true;
        curl_off_t length = -1;
        // Stays -1 when the server sent no Content-Length.
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &probe.status);
        probe.size = length;
    } else {
        // libcurl's detailed buffer is preferred, with its generic text for the code as the
        // fallback.
        probe.detail = detail[0] ? detail : curl_easy_strerror(code);
    }
    curl_easy_reset(handle);
    curl_easy_cleanup(handle);
    return probe;
}

int64_t CCurlHttpFile::remoteSize(const std::string& url, const std::string& caBundlePath)
{
    const Probe probe = probeRemote(url, caBundlePath, 0, 0, false);
    // A failed probe, an HTTP error status and a missing length (size -1) all give -1.
    return probe.performed && probe.status < 400 ? probe.size : -1;
}

QString CCurlHttpFile::SafeFileName(const QString& name)
{
    // Example: "a/b\\..\\c.txt" is cut after the last separator of either kind, leaving "c.txt";
    // "x/.." leaves ".." and is rejected. The length limit counts UTF-8 bytes, not characters.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const QString last = name.mid(cut + 1);
    if (last.isEmpty() || last == QStringLiteral(".") || last == QStringLiteral("..") ||
        last.toUtf8().size() > kMaxNameBytes)
        return {};
    // Any control character, including a newline, rejects the whole name.
    for (QChar c : last)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    return last;
}

bool CCurlHttpFile::remoteFileName(const std::string& url, QString& name, const std::string& caBundlePath,
                                   int32_t connectTimeoutMs, int32_t totalTimeoutMs)
{
    // The header name is preferred; the URL name is only used when the header gives none or an
    // unsafe one.
    const Probe probe = probeRemote(url, caBundlePath, connectTimeoutMs, totalTimeoutMs, true);
    QString fromHeader, fromUrl;
    shell::Utf8ToWide(DispositionFileName(probe.headers), fromHeader);
    shell::Utf8ToWide(UrlFileName(url), fromUrl);
    name = SafeFileName(fromHeader);
    if (name.isEmpty())
        name = SafeFileName(fromUrl);
    if (!name.isEmpty())
        return true;
    // The fallback name is set even though false is returned, so callers can still use it.
    name = QStringLiteral("download");
    return false;
}

bool CCurlHttpFile::prepareTarget(const std::string& url, const QString& directory)
{
    const QString folder = directory.isEmpty() ? QStringLiteral(".") : directory;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        setErr("Create Dir Err,%s", qUtf8Printable(folder));
        return false;
    }
    QString name;
    // The return value is ignored because "download" is set as the fallback when no name is found.
    remoteFileName(url, name, caBundlePath(), connectTimeoutMs_, totalTimeoutMs_);
    const QString path = shell::JoinPath(folder, name);
    // The name is a single safe component, so this holds; checked again because it is what matters.
    if (QFileInfo(path).absoluteDir() != QDir(folder)) {
        setErr("Error:file name leaves the folder,%s,%s", qUtf8Printable(name), qUtf8Printable(folder));
        return false;
    }
    localPath_ = path;
    return true;
}

bool CCurlHttpFile::curSetOptPre()
{
    // The part file is opened before the probe, so each failure below calls dropEmptyPart() to
    // remove a file that received nothing.
    if (!localFileInit() || !localFileResume())
        return false;

    const std::string url = effectiveUrl();
    const Probe probe = probeRemote(url, caBundlePath(), connectTimeoutMs_, totalTimeoutMs_, false);
    // A failed probe, an HTTP error status and an unknown or zero length all leave the remote size
    // at 0, which stops the download, because onWrite() bounds every chunk by a known positive
    // size.
    remoteSize_.exchange(probe.performed && probe.status < 400 && probe.size > 0 ? probe.size : 0);
    if (remoteSize() == 0) {
        dropEmptyPart();
        setErr("remote file size can't get,%s,%s", url.c_str(), "CCurlHttpFile::curSetOptPre");
        if (probe.status >= 400)
            setMsg("HTTP status %ld", probe.status);
        else if (!probe.detail.empty())
            setMsg("%s", probe.detail.c_str());
        return false;
    }

    // Only when resuming with an empty part file (offset 0) and a file of the local name already
    // present.
    if (localFile_ && resume_ && resumeOffset_ == 0 && QFileInfo::exists(localPath_)) {
        // An earlier file of the local name: complete when it has the remote size, otherwise
        // continued as the part file when it is shorter.
        const int64_t existing = QFileInfo(localPath_).size();
        if (existing == remoteSize()) {
            dropEmptyPart();
            complete_ = 1;
            downloaded_.exchange(existing);
            return true;
        }
        if (existing > 0 && existing < remoteSize()) {
            closeLocalFile();
            // The empty part file just opened is removed so the earlier file can be renamed into
            // its place and reopened for append. Example: remote 1000 bytes, existing 600 bytes,
            // so the download resumes at 600.
            QFile::remove(partPath());
            QByteArray from, to;
            if (std::rename(Path8(localPath_, from), Path8(partPath(), to)) != 0 || !localFileInit() ||
                !localFileResume())
                return false;
        }
    }
    // Example: a 1200-byte part file against a 1000-byte remote file is truncated, and the
    // download starts from 0.
    if (resumeOffset_ > remoteSize()) {
        // Longer than the remote file: not a beginning of it, so start again.
        const bool wasResume = resume_;
        // localFileInit() chooses its mode from resume_, so resume_ is cleared only for this
        // reopen, to get "wb" truncation, and then restored.
        resume_ = 0;
        closeLocalFile();
        const bool reopened = localFileInit();
        resume_ = wasResume;
        if (!reopened)
            return false;
        resumeOffset_ = 0;
        downloaded_.exchange(0);
    }
    // A part file that already holds every byte is renamed without a transfer; performInner() then
    // sees complete_ and reports success.
    if (remoteSize() == downloaded()) {
        complete_ = 1;
        return finishLocalFile();
    }
    if (!localPath_.isEmpty()) {
        const uint64_t freeBytes = shell::GetVolumeFreeBytes(partPath());
        // The whole remote size must be free even when resuming.
        if (freeBytes < uint64_t(remoteSize())) {
            dropEmptyPart();
            setErr("disk not enough space,%s,%s", qUtf8Printable(localPath_), "CCurlHttpFile::curSetOptPre");
            setMsg("free %llu, needed %lld", static_cast<unsigned long long>(freeBytes),
                   static_cast<long long>(remoteSize()));
            return false;
        }
    }

    if (!CCurlHttpBase::curSetOptPre())
        return false;
    // RESUME_FROM_LARGE requests a range starting at downloaded(), 0 for a fresh download; the
    // progress callback only runs because NOPROGRESS is set to 0.
    return failOption(curl_easy_setopt(handle_, CURLOPT_RESUME_FROM_LARGE, curl_off_t(downloaded()))) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CCurlHttpFile::ProgressThunk)) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this)) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L)) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_TCP_KEEPALIVE, 1L)) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_TCP_KEEPIDLE, 120L)) &&
        // An error page is not the file.
        failOption(curl_easy_setopt(handle_, CURLOPT_FAILONERROR, 1L));
}

bool CCurlHttpFile::performInner()
{
    if (isRunning())
        return true;
    // A paused object that is not running only has its pause flag cleared; no request is made.
    if (isPaused())
        return resume();
    if (!preparePerform() || !curSetOptPre())
        return false;
    // complete_ set by curSetOptPre() means the file was already whole, so no transfer is made.
    if (complete_) {
        succeeded_ = 1;
        return true;
    }
    if (!curSetOpt() || !curSetOptPost())
        return false;
    running_.exchange(1);
    const CURLcode code = curl_easy_perform(handle_);
    // Its result is ignored; it only closes the file and clears the pause state, so the rename and
    // later requests start clean.
    onPerformEnd(code);
    if (code != CURLE_OK) {
        lastCode_ = code;
        running_.exchange(0);
        setPerformError(code);
        // Only an empty part file is removed; a partly filled one stays for a later resume.
        dropEmptyPart();
        return false;
    }
    running_.exchange(0);
    // Even with CURLE_OK the byte count must reach the probed size before the part file is
    // renamed.
    if (!downloadChkFinish() || !finishLocalFile())
        return false;
    succeeded_ = 1;
    return true;
}

bool CCurlHttpFile::onPerformEnd(int)
{
    closeLocalFile();
    paused_.exchange(0);
    pausedInCurl_ = false;
    return true;
}

bool CCurlHttpFile::downloadChkFinish()
{
    if (downloaded() == remoteSize())
        return true;
    setErr("file download not finish,%s", "CCurlHttpFile::downloadChkFinish");
    setMsg("%lld of %lld bytes", static_cast<long long>(downloaded()), static_cast<long long>(remoteSize()));
    return false;
}

size_t CCurlHttpFile::onWrite(const char* data, size_t size, size_t count)
{
    if (!data || size == 0 || count == 0)
        return size * count + 1;
    // pausedInCurl_ tells onProgress() that libcurl is holding the data and must be released with
    // curl_easy_pause.
    if (paused_.load()) {
        pausedInCurl_ = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the chunk and hands it over again later
    }
    const size_t n = size * count;
    // Example: resume offset 600, 300 written, a 200-byte chunk and remote size 1000 give 1100 >
    // 1000, so 0 is returned and libcurl aborts with a write error.
    if (resumeOffset_ + written_ + int64_t(n) > remoteSize()) {
        setErr("Error:server sent more than its announced %lld bytes,%s", static_cast<long long>(remoteSize()),
               "CCurlHttpFile::onWrite");
        return 0;
    }
    if (localFile_) {
        if (std::fwrite(data, 1, n, localFile_.get()) != n) {
            setErr("file down size is not match,%s", "CCurlHttpFile::onWrite");
            return 0;
        }
    } else {
        response_.append(data, n);  // kept in memory only when there is no file
    }
    written_ += int64_t(n);
    downloaded_.exchange(resumeOffset_ + written_);
    return n;
}

int CCurlHttpFile::onProgress(int64_t, int64_t downloadedNow, int64_t, int64_t)
{
    // A nonzero return from the progress callback makes libcurl abort the transfer.
    if (cancel_.load())
        return 1;
    // Unpausing happens here on the transfer thread, because pause() and resume() only set a flag
    // and may be called from any thread.
    if (pausedInCurl_ && !paused_.load()) {
        pausedInCurl_ = false;
        curl_easy_pause(handle_, CURLPAUSE_CONT);
    }
    if (downloadedNow > 0)
        downloaded_.exchange(resumeOffset_ + std::min<int64_t>(downloadedNow, written_));
    // The observer's return value is passed on, so a nonzero value from it aborts the transfer.
    return observer_ ? observer_->onFileProgress(this, downloaded(), remoteSize()) : 0;
}

int CCurlHttpFile::ProgressThunk(void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow)
{
    return static_cast<CCurlHttpFile*>(self)->onProgress(dlTotal, dlNow, ulTotal, ulNow);
}

}  // namespace online
