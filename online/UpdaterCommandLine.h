#pragma once
// The hand-over to the updater TovUp: when an update is offered, and the command line that tells
// the updater what to update. Both sides use it: the program builds the arguments, TovUp reads
// them back.
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace online {

// The updater's file name, in the program's own folder.
inline constexpr const char* kUpdaterName = "TovUp";

// True when the announced version is newer: the texts compare as UTF-16 code units, not as
// numbers ("367" > "366", but "1000" < "366"). An empty announcement is never newer.
bool IsNewerVersion(const QString& latest, const QString& current);

// Compares two release numbers as the numbers they are ("1000" > "366"), however long; nothing
// when either is not a plain decimal number.
std::optional<int> CompareReleaseNumbers(const QString& a, const QString& b);

// Why no update can be fetched from this base address with these public keys (the base address
// missing or not https, no key built in); empty when one can.
QString UpdateSourceProblem(const QString& baseAddress, const QStringList& publicKeys);

// The configuration value "ForceUpdate": a decimal integer above 0 forces the update; any other
// text counts as 0.
bool IsForcedUpdate(const QString& value);

// The pairs handed to the updater, keyed "/appfile", "/oversea", "/ppid", "/urlbasemain", "/verinfo"
// and "/version" (the version announced to the user: the only one the updater may install).
using UpdaterPairs = std::map<QString, QString>;
UpdaterPairs MakeUpdaterPairs(const QString& appFile, const QString& baseAddress, const QString& versionForm,
                              qint64 pid, const QString& announcedVersion);

// One argument per pair, in ascending key order, each written as key="value" after the value's
// leading and trailing double quotes are trimmed. Empty when a value still holds a double quote
// (it would split the command line).
std::optional<QStringList> UpdaterArguments(const UpdaterPairs& pairs);

// The updater beside the program file; the bare name when the file has no folder.
QString UpdaterPath(const QString& programFile);

// Reads the pairs back from the updater's arguments. Each argument is /key="value" or /key=value;
// a quoted value split over several arguments is joined again with single spaces. Anything else
// is ignored. The last pair of a key wins.
UpdaterPairs ParseUpdaterArguments(const QStringList& arguments);

}  // namespace online
