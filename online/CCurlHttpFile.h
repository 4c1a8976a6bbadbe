#pragma once
// A resumable download into a file (or into memory when no local path is set). The data goes to
// "<local path>.part" and the file takes its own name only once the transfer is complete and of
// the announced size, so a failed transfer never leaves a file that looks complete; with resume
// set, the part file (or an existing file of the local name) is continued from its end.
#include "CCurlHttpBase.h"
#include "CCurlHttpFileInterface.h"

#include <QString>
#include <cstdio>
#include <memory>

namespace online {

class CCurlHttpFile : public CCurlHttpBase {
public:
    CCurlHttpFile();
    CCurlHttpFile(const std::string& url, const std::string& caBundlePath, int32_t connectTimeoutMs,
                  int32_t totalTimeoutMs, bool verbose, const QString& localPath);
    ~CCurlHttpFile() override;

    void initData() override;

    const QString& localPath() const { return localPath_; }
    void setLocalPath(const QString& path) { localPath_ = path; }
    // Where the data is written while the transfer runs.
    QString partPath() const { return localPath_.isEmpty() ? QString() : localPath_ + QStringLiteral(".part"); }
    bool resumeEnabled() const { return resume_ != 0; }
    void setResume(bool on) { resume_ = on ? 1 : 0; }
    CCurlHttpFileInterface* observer() const { return observer_; }
    void setObserver(CCurlHttpFileInterface* observer) { observer_ = observer; }
    uint64_t userData() const { return userData_; }
    void setUserData(uint64_t value) { userData_ = value; }

    int64_t downloaded() const { return downloaded_.load(); }
    int64_t remoteSize() const { return remoteSize_.load(); }
    int64_t resumeOffset() const { return resumeOffset_; }
    bool isComplete() const { return complete_ != 0; }
    bool isCancelled() const { return cancel_.load() != 0; }
    bool isPaused() const { return paused_.load() != 0; }

    // Asks the running transfer to stop at its next progress call.
    void cancel() { cancel_.exchange(1); }
    // Holds the running transfer: no more data is taken until resume(). False when not running.
    bool pause();
    // Lets a paused transfer continue; true when it was not paused.
    bool resume();
    // True when the bytes present equal the remote size; otherwise sets the error text.
    bool downloadChkFinish();
    // libcurl's average download speed of the last transfer, bytes per second.
    double speed() const;

    // The content length the server announces for the URL; -1 when it cannot be had.
    static int64_t remoteSize(const std::string& url, const std::string& caBundlePath = {});
    // The file name for the URL: from the server's Content-Disposition header, else from the URL's
    // path, reduced to a safe single name; "download" when neither gives one. Returns whether a
    // name was found.
    static bool remoteFileName(const std::string& url, QString& name, const std::string& caBundlePath = {},
                               int32_t connectTimeoutMs = 0, int32_t totalTimeoutMs = 0);
    // The last component of an untrusted name, or empty text when it is not a safe file name.
    static QString SafeFileName(const QString& name);

    // Creates the directory (the current one when empty) and sets the local path to the file
    // named by the server inside it; the name is asked with this object's certificate and time
    // limits.
    bool prepareTarget(const std::string& url, const QString& directory);

protected:
    bool performInner() override;
    bool curSetOptPre() override;
    bool onPerformEnd(int code) override;
    void resetRequest() override;
    size_t onWrite(const char* data, size_t size, size_t count) override;
    virtual bool localFileInit();
    virtual bool localFileResume();
    virtual int onProgress(int64_t downloadTotal, int64_t downloadedNow, int64_t uploadTotal, int64_t uploadedNow);

private:
    struct Probe;
    static Probe probeRemote(const std::string& url, const std::string& caBundlePath, int32_t connectMs,
                             int32_t totalMs, bool wantHeaders);
    static int ProgressThunk(void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);
    void closeLocalFile();
    // Gives the finished part file the local name.
    bool finishLocalFile();
    // Removes a part file that received nothing, so failures before the transfer leave no litter.
    void dropEmptyPart();

    std::atomic<int64_t> downloaded_{0};
    std::atomic<int64_t> remoteSize_{0};
    std::atomic<uint8_t> cancel_{0};
    int64_t resumeOffset_ = 0;
    QString localPath_;
    std::shared_ptr<FILE> localFile_;
    uint8_t complete_ = 0;
    uint8_t resume_ = 0;
    std::string headerText_;
    std::atomic<uint8_t> paused_{0};  // asked for by pause(), cleared by resume()
    bool pausedInCurl_ = false;       // the transfer thread has held the data back
    CCurlHttpFileInterface* observer_ = nullptr;
    uint64_t userData_ = 0;
    int64_t written_ = 0;  // bytes of this transfer written so far
};

}  // namespace online
