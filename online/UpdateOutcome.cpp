/*
 * Stores one update result as a small JSON file with the keys "outcome", "version" and "detail",
 * and reads it back once. The kNames table maps each Failure to its outcome text in both
 * directions, so the writer and the reader agree only through it.
 */
#include "UpdateOutcome.h"

#include "AppFolders.h"
#include "SysPath.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace online {

namespace {

using Failure = UpdateOutcome::Failure;

const std::pair<Failure, const char*> kNames[] = {
    {Failure::None, "updated"},      {Failure::NoSource, "no-source"}, {Failure::Signature, "signature"},
    {Failure::Insecure, "insecure"}, {Failure::Version, "version"},    {Failure::Download, "download"},
    {Failure::Package, "package"},   {Failure::Startup, "startup"},    {Failure::Other, "other"},
};

// Caps the read at 64 KiB; a longer file is cut short and then fails to parse.
constexpr qint64 kMaxBytes = 64 * 1024;

}  // namespace

QString UpdateOutcomePath()
{
    const QString data = shell::AppFolders::ProgramDataFolder();
    return data.isEmpty() ? QString() : shell::JoinPath(data, QStringLiteral("update-outcome.json"));
}

bool WriteUpdateOutcome(const UpdateOutcome& outcome, const QString& path)
{
    if (path.isEmpty())
        return false;
    // A failure missing from the table is written as "other".
    QString name = QStringLiteral("other");
    for (const auto& [failure, text] : kNames) {
        if (failure == outcome.failure)
            name = QLatin1String(text);
    }
    const QJsonObject object{{"outcome", name}, {"version", outcome.version}, {"detail", outcome.detail}};
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
    // never finds half a file.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) >= 0 && file.commit();
}

std::optional<UpdateOutcome> TakeUpdateOutcome(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxBytes);
    file.close();
    // The file is removed before parsing, so a malformed file is dropped too and not tried again
    // at the next start.
    QFile::remove(path);
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QString name = object.value(QStringLiteral("outcome")).toString();
    // Invalid JSON gives an empty object and so an empty name, which yields nothing; an unknown
    // name becomes Other below.
    if (name.isEmpty())
        return std::nullopt;
    UpdateOutcome outcome;
    outcome.failure = Failure::Other;
    for (const auto& [failure, text] : kNames) {
        if (name == QLatin1String(text))
            outcome.failure = failure;
    }
    outcome.version = object.value(QStringLiteral("version")).toString();
    outcome.detail = object.value(QStringLiteral("detail")).toString();
    return outcome;
}

}  // namespace online
