// TovUp: started by the program with /appfile="…" /oversea="0" /ppid="…" /urlbasemain="…"
// /verinfo="…" /version="…" when the user agreed to update version /version. Exit codes: 0 updated, 1 bad arguments,
// 2 the program did not end in time (nothing changed), 3 the update failed (the installed
// version was started again).
#include "CUpdater.h"
#include "ProductServicesInit.h"
#include "UpdateTrust.h"
#include "UpdaterCommandLine.h"

#include <QCoreApplication>
#include <algorithm>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const online::UpdaterPairs pairs = online::ParseUpdaterArguments(app.arguments().mid(1));
    auto value = [&pairs](const char* key) {
        const auto it = pairs.find(QString::fromLatin1(key));
        return it == pairs.end() ? QString() : it->second;
    };

    tovup::UpdaterOptions options;
    options.appFile = value("/appfile");
    options.baseAddress = value("/urlbasemain");
    options.announcedVersion = value("/version");
    options.runningVersion = QString::fromLatin1(online::kVersionNumber);
    options.trust = online::ConfiguredUpdateTrust();
    // Without a base address the update fails like any other: the program is started again.
    if (options.appFile.isEmpty()) {
        tovup::Log(QStringLiteral("usage: TovUp /appfile=\"<program file>\" /urlbasemain=\"<https address/>\" "
                                  "/version=\"<version to install>\" [/ppid=\"<process id>\"] [/verinfo=\"…\"] "
                                  "[/oversea=\"0\"]"));
        return tovup::CUpdater::BadArguments;
    }
    const QString pid = value("/ppid");
    if (!pid.isEmpty()) {
        bool ok = false;
        options.parentPid = pid_t(pid.toInt(&ok));
        if (!ok || options.parentPid <= 0) {
            tovup::Log(QStringLiteral("/ppid is not a process id: %1").arg(pid));
            return tovup::CUpdater::BadArguments;
        }
    }
    // How long the program may take to end (tests shorten it), at most ten minutes.
    bool waitSet = false;
    const int waitMs = qEnvironmentVariableIntValue("TOVUP_PARENT_WAIT_MS", &waitSet);
    if (waitSet)
        options.parentWaitMs = std::clamp(waitMs, 0, 600000);
    return tovup::CUpdater(options).Run();
}
