#pragma once
// What the last update did, written by TovUp into the program data folder and shown once by the
// next start of the program (then removed): updated to a version, or failed and why.
#include <QString>
#include <optional>

namespace online {

struct UpdateOutcome {
    enum class Failure {
        None,       // updated
        NoSource,   // no https base address or no public key in this build
        Signature,  // update.json unsigned, or signed by no key of this build
        Insecure,   // an address that is not https
        Version,    // not newer than the running version, or not the one announced
        Download,   // the description or the package could not be fetched in time
        Package,    // wrong digest, or a package refused by the unpacker
        Startup,    // the new version did not start: the old one was put back
        Other,
    };
    Failure failure = Failure::None;
    QString version;  // the version installed, or offered
    QString detail;   // the updater's own words (diagnostics)

    bool Updated() const { return failure == Failure::None; }
};

// <program data folder>/update-outcome.json
QString UpdateOutcomePath();

bool WriteUpdateOutcome(const UpdateOutcome& outcome, const QString& path = UpdateOutcomePath());
// Reads the outcome and removes the file, so it is shown once; nothing when there is none.
std::optional<UpdateOutcome> TakeUpdateOutcome(const QString& path = UpdateOutcomePath());

}  // namespace online
