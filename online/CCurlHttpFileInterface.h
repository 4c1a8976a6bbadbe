#pragma once
// Observers of file downloads and of the download manager.
#include <cstdint>

namespace online {

class CCurlHttpFile;
class CCurlHttpFileMgr;

class CCurlHttpFileInterface {
public:
    virtual ~CCurlHttpFileInterface() = default;
    // Non-zero aborts the transfer.
    virtual int onFileProgress(CCurlHttpFile* file, int64_t downloaded, int64_t total) = 0;
};

class CCurlHttpFileMgrInterface {
public:
    virtual ~CCurlHttpFileMgrInterface() = default;
    // Non-zero aborts the file's transfer.
    virtual int onFileProgress(CCurlHttpFileMgr* mgr, CCurlHttpFile* file, int64_t downloaded, int64_t total) = 0;
    virtual void onFileFinished(CCurlHttpFileMgr* mgr, CCurlHttpFile* file, bool result) = 0;
};

class CCurlHttpFileMgrInterface2 : public CCurlHttpFileMgrInterface {
public:
    // Called before each retry of a failed download (attempt counts from 1); true stops retrying.
    virtual bool onFileRetry(CCurlHttpFileMgr* mgr, CCurlHttpFile* file, int64_t attempt) = 0;
};

}  // namespace online
