#pragma once
// One update run: wait for the program to end, fetch the update description from the base
// address, download the package, check its SHA-256, unpack it into a new folder beside the
// program folder, exchange the two folders in one step, and start the program again. Until the
// exchange the program folder is never touched; whatever fails, the program is started again.
#include <QString>
#include <cstdint>
#include <sys/types.h>

namespace tovup {

struct UpdaterOptions {
    QString appFile;      // the program to update and start again (/appfile)
    QString baseAddress;  // http(s) address ending in "/" that holds update.json (/urlbasemain)
    pid_t parentPid = 0;  // the program's process, waited for (/ppid); 0 = none
    int parentWaitMs = 60000;
    int64_t maxPackageBytes = int64_t(1) << 30;
    int64_t maxUnpackedBytes = int64_t(4) << 30;
    int64_t maxDescriptionBytes = 64 * 1024;
};

// The update description, update.json: {"version": "367", "package": "<http(s) address, or a
// name relative to the base address>", "sha256": "<64 hexadecimal digits>"}.
struct UpdateDescription {
    QString version;
    QString packageUrl;  // resolved against the base address
    QByteArray sha256;   // 32 bytes
};

class CUpdater {
public:
    enum Result : int {
        Updated = 0,
        BadArguments = 1,
        ProgramStillRunning = 2,
        UpdateFailed = 3,
    };

    explicit CUpdater(UpdaterOptions options);
    Result Run();

    // Reads a description; false with the reason in `error` when it is not one.
    static bool ParseDescription(const QByteArray& json, const QString& baseAddress, UpdateDescription& description,
                                 QString& error);

private:
    bool Update();
    bool FetchDescription(UpdateDescription& description);
    bool Download(const QString& url, const QString& target);
    bool CheckSha256(const QString& path, const QByteArray& expected);
    bool Install(const QString& workFolder, const QString& packagePath);
    bool Exchange(const QString& newFolder, const QString& programFolder);
    bool StartProgram();
    bool Fail(const QString& text);

    UpdaterOptions options_;
    QString programFolder_;
    QString error_;
};

// One line on stderr, prefixed with the updater's name.
void Log(const QString& text);

}  // namespace tovup
