#pragma once
// Helpers of the tests that run norvale-cli as schedulers run it: many runs over one list.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

namespace norvale::test {

// `count` small JPEGs of different sizes under `folder`, spread over sub-folders, with names
// that need care (spaces, a leading dash, non-ASCII); returns their paths relative to `folder`.
QList<QByteArray> MakeImageTree(const QString& folder, int count, int side = 96);

// Writes the list, newline- or NUL-separated.
void WriteList(const QString& path, const QList<QByteArray>& entries, bool nul = false);

// Every file below `folder` (hidden ones too) by its relative path, with its SHA-256.
std::map<std::string, std::string> TreeDigests(const QString& folder);

struct CliOutcome {
    int exitCode = -1;
    QByteArray out, err;
};

// The environment a run needs: its own data folder, no settings of the user's touched.
QProcessEnvironment CliEnvironment(const QString& appData);
CliOutcome RunCliIn(const QStringList& arguments, const QString& appData);

}  // namespace norvale::test
