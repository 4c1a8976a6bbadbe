// norvale-crash-report: started by the crash-catch module's signal handler in place of the
// crashed process, which can no longer allocate, lock or talk HTTP. It runs the crash observer
// (one form post to the crash-log endpoint) and shows the outcome: a message box on a real
// display, else a line on stderr.
//
//   norvale-crash-report --description TEXT [--exception LINE] [--done-fd N]
//
// --done-fd names a pipe the crashed process waits on: a byte is written once the upload is
// over, so the crashed process can end while the message box is still open.
#include "CBLLDumpCatchUpload.h"
#include "CTextTranslator.h"
#include "ProductServices.h"
#include "ProductServicesInit.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Arguments {
    std::string description;
    std::string exception;
    bool hasException = false;
    int doneFd = -1;
};

bool Parse(int argc, char** argv, Arguments& out)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* name = argv[i];
        const char* value = argv[i + 1];
        if (std::strcmp(name, "--description") == 0) {
            out.description = value;
        } else if (std::strcmp(name, "--exception") == 0) {
            out.exception = value;
            out.hasException = true;
        } else if (std::strcmp(name, "--done-fd") == 0) {
            char* end = nullptr;
            const long fd = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || fd < 3 || fd > 1024)
                return false;
            out.doneFd = static_cast<int>(fd);
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

// A display a message box can really be shown on (tests run with the offscreen platform).
bool HasRealDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void TellUploadOver(int& doneFd)
{
    if (doneFd < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(doneFd, &byte, 1);
    close(doneFd);
    doneFd = -1;
}

}  // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!Parse(argc, argv, arguments)) {
        std::fputs("usage: norvale-crash-report --description TEXT [--exception LINE] [--done-fd N]\n", stderr);
        return 2;
    }

    online::ProductServices().Initialize(online::StandardProductServicesInit());
    online::CBLLDumpCatchUpload observer;
    observer.setNotify([&](bool sent, const QString& text) {
        if (!HasRealDisplay()) {
            std::fprintf(stderr, "norvale-crash-report: %s: %s\n",
                         online::CBLLDumpCatchUpload::Title(sent).toUtf8().constData(), text.toUtf8().constData());
            return;
        }
        // The crashed process may end now; the box stays until the user closes it.
        TellUploadOver(arguments.doneFd);
        QApplication app(argc, argv);
        shell::CTextTranslator::InstallForUser(app);
        QMessageBox box(sent ? QMessageBox::Information : QMessageBox::Critical,
                        online::CBLLDumpCatchUpload::Title(sent), text, QMessageBox::Ok);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
    });
    online::DumpExceptionInfo info;
    info.exceptionLine = arguments.exception.c_str();
    observer.onDumpCatch(arguments.hasException ? &info : nullptr, arguments.description.c_str());
    TellUploadOver(arguments.doneFd);
    if (observer.outcome() == online::CBLLDumpCatchUpload::Outcome::NoEndpoint) {
        std::fprintf(stderr, "norvale-crash-report: %s\n", observer.detail().toUtf8().constData());
        return 1;
    }
    return observer.outcome() == online::CBLLDumpCatchUpload::Outcome::Sent ? 0 : 1;
}
