#pragma once
// One update run: wait for the program to end, fetch the release description from the base
// address (https only) with its signature and check it against the build's public keys, accept
// only the announced version and only when it is newer than the running one, download the package
// within bounded time, check its SHA-256, unpack it into a new folder beside the program folder,
// exchange the two folders in one step, and start the new program. Unless the new program reports
// a completed start-up in time, the folders are exchanged back. Whatever fails, the installed
// version is left as it was and started again, and the outcome is recorded for the next start.
#include "UpdateOutcome.h"
#include "UpdateTrust.h"

#include <QString>
#include <cstdint>
#include <sys/types.h>

namespace tovup {

struct UpdaterOptions {
    QString appFile;            // the program to update and start again (/appfile)
    QString baseAddress;        // https address ending in "/" that holds update.json (/urlbasemain)
    QString announcedVersion;   // the version the program offered to the user (/version)
    QString runningVersion;     // the installed version
    online::UpdateTrust trust;  // the public keys releases are signed with, the CA bundle
    pid_t parentPid = 0;        // the program's process, waited for (/ppid); 0 = none
    int parentWaitMs = 60000;
    int startupWaitMs = 60000;  // how long the new program may take to report its start-up
    int64_t maxPackageBytes = int64_t(1) << 30;
    int64_t maxUnpackedBytes = int64_t(4) << 30;
    int64_t maxDescriptionBytes = 64 * 1024;
    QString outcomePath = online::UpdateOutcomePath();
};

// The release description, update.json: {"version": "367", "package": "<https address, or a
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
    using Failure = online::UpdateOutcome::Failure;

    bool Update();
    bool FetchDescription(UpdateDescription& description);
    bool CheckVersion(const QString& version);
    bool Download(const QString& url, const QString& target);
    bool CheckSha256(const QString& path, const QByteArray& expected);
    bool Install(const QString& workFolder, const QString& packagePath);
    bool Exchange(const QString& newFolder, const QString& programFolder);
    bool StartConfirmed();
    bool StartProgram();
    void Record(const online::UpdateOutcome& outcome);
    bool Fail(Failure failure, const QString& text);

    UpdaterOptions options_;
    QString programFolder_;
    QString offered_;
    Failure failure_ = Failure::None;
    QString error_;
};

// One line on stderr, prefixed with the updater's name.
void Log(const QString& text);

}  // namespace tovup
