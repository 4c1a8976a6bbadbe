#include "MagickSession.h"

#include <dlfcn.h>
#include <magick/MagickCore.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ErrorLog.h"
#include "MemoryBudget.h"
#include "ModulePath.h"
#include "PixelMemory.h"

namespace fs = std::filesystem;

namespace quill {
namespace {

std::mutex gMutex;
bool gStarted = false;
std::string gTempDir;
int gConverters = 0;

void PointConfigurationAt(const std::string& dir) {
    // ImageMagick searches MAGICK_CONFIGURE_PATH before the system folders; the first value of
    // each resource limit wins, so our policy replaces the system's limits.
    std::string path = dir;
    if (const char* old = std::getenv("MAGICK_CONFIGURE_PATH"); old && *old) path += ":" + std::string(old);
    setenv("MAGICK_CONFIGURE_PATH", path.c_str(), 1);
}

void SetTemporaryPath(const std::string& dir) {
    if (dir.empty()) return;
    ExceptionInfo* exception = AcquireExceptionInfo();
    SetImageRegistry(StringRegistryType, "temporary-path", dir.c_str(), exception);
    DestroyExceptionInfo(exception);
    gTempDir = dir;
}

void LogMagickError(const ExceptionType, const char* reason, const char* description) {
    ErrorLog::Instance().Error(std::string("ImageMagick: ") + (reason ? reason : "") + " " + (description ? description : ""));
}

void LogMagickWarning(const ExceptionType, const char* reason, const char* description) {
    ErrorLog::Instance().Warning(std::string("ImageMagick: ") + (reason ? reason : "") + " " + (description ? description : ""));
}

// ImageMagick sizes per-thread scratch sets by the thread limit when an operation starts and
// frees them by the limit current when it ends: a limit raised in between frees pointers past
// the set and corrupts the heap. Other converters may be mid-operation at any time, so the
// limit is only ever lowered (a lowered limit at worst leaks one thread's scratch once).
void ApplyThreadShare() {
    static unsigned applied = 0;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned share = std::max(1u, cores / unsigned(std::max(1, gConverters)));
    if (applied != 0 && share >= applied) return;
    SetMagickResourceLimit(ThreadResource, share);
    applied = share;
}

void StartLocked(const std::string& programDir) {
    if (gStarted) return;
    PointConfigurationAt(MagickSession::ModuleDir());
    PixelMemory::Install();
    MagickCoreGenesis(programDir.empty() ? nullptr : programDir.c_str(), MagickFalse);
    SetErrorHandler(LogMagickError);
    SetWarningHandler(LogMagickWarning);
    gStarted = true;
    ApplyThreadShare();
}

}  // namespace

std::string MagickSession::ModuleDir() { return ModuleDirectory(); }

bool MagickSession::Start(const std::string& programDir, const std::string& tempDir, const std::string& errorLogPath) {
    std::lock_guard lock(gMutex);
    ErrorLog::Instance().SetPath(errorLogPath);
    StartLocked(programDir);
    if (!tempDir.empty()) {
        std::error_code ec;
        fs::create_directories(tempDir, ec);
    }
    SetTemporaryPath(tempDir);
    bool havePolicy = fs::exists(fs::path(ModuleDir()) / "policy.xml");
    if (!havePolicy) ErrorLog::Instance().Warning("policy.xml missing beside the imaging module; system limits apply");
    return havePolicy;
}

void MagickSession::EnsureStarted() {
    std::lock_guard lock(gMutex);
    StartLocked({});
}

void MagickSession::FinishBatch() {
    std::lock_guard lock(gMutex);
    if (gConverters > 0 || gTempDir.empty()) return;  // live converters may still use their files
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(gTempDir, ec)) {
        if (entry.path().filename().string().rfind("magick-", 0) == 0) fs::remove(entry.path(), ec);
    }
}

void MagickSession::BindCachesToBudget() {
    const uint64_t inMemory = MemoryBudget::MagickMemory();
    for (ResourceType type : {MemoryResource, MapResource}) SetMagickResourceLimit(type, MagickSizeType(inMemory));
    SetMagickResourceLimit(AreaResource, MagickSizeType(inMemory / 8));  // pixels, at 8 bytes each
    SetMagickResourceLimit(DiskResource, MagickSizeType(MemoryBudget::Bytes()));
}

void MagickSession::ConverterCreated() {
    std::lock_guard lock(gMutex);
    StartLocked({});
    ++gConverters;
    ApplyThreadShare();
}

void MagickSession::ConverterReleased() {
    std::lock_guard lock(gMutex);
    gConverters = std::max(0, gConverters - 1);
    ApplyThreadShare();
}

std::string MagickSession::TempDir() {
    std::lock_guard lock(gMutex);
    return gTempDir;
}

}  // namespace quill
