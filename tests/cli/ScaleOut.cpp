/*
 * Builds the inputs and reads the outputs of tests that run the command-line program as a separate
 * process. MakeImageTree writes JPEGs and returns their relative paths, which WriteList puts in a
 * list file. RunCliIn runs the program with the data folder from CliEnvironment and collects its
 * exit code and both output streams. TreeDigests hashes every file of an output folder, so two
 * runs can be compared byte for byte.
 */
#include "ScaleOut.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

namespace norvale::test {

QList<QByteArray> MakeImageTree(const QString& folder, int count, int side)
{
    const char* names[] = {"plain", "with space", "-dash", "照片", "x"};
    QList<QByteArray> entries;
    for (int i = 0; i < count; ++i) {
        const QString relative =
            QStringLiteral("d%1/sub%2/%3 %4.jpg").arg(i % 3).arg(i % 2).arg(QString::fromUtf8(names[i % 5])).arg(i);
        QDir().mkpath(QFileInfo(folder + u'/' + relative).absolutePath());
        // Sizes vary with i: with side 96, image 20 is 99 by 105 pixels (20 % 17 = 3, 20 % 11 =
        // 9).
        QImage image(side + i % 17, side + i % 11, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + i) & 255, (y * 5 + i * 3) & 255, (x ^ y) & 255));
        image.save(folder + u'/' + relative, "JPEG", 90);
        entries.append(relative.toUtf8());
    }
    return entries;
}

void WriteList(const QString& path, const QList<QByteArray>& entries, bool nul)
{
    QFile file(path);
    // If the list cannot be opened, nothing is written and the caller is not told.
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QByteArray& entry : entries)
        file.write(entry + (nul ? QByteArray(1, '\0') : QByteArray("\n")));
}

std::map<std::string, std::string> TreeDigests(const QString& folder)
{
    std::map<std::string, std::string> digests;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // A file that cannot be opened still gets an entry, the digest of no bytes, so it still
        // counts in the map's size.
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        digests[QDir(folder).relativeFilePath(path).toStdString()] = hash.result().toHex().toStdString();
    }
    return digests;
}

QProcessEnvironment CliEnvironment(const QString& appData)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVALE_COMMON_APPDATA"), appData);
    return env;
}

CliOutcome RunCliIn(const QStringList& arguments, const QString& appData)
{
    QProcess process;
    process.setProcessEnvironment(CliEnvironment(appData));
    process.start(QStringLiteral(NORVALE_CLI), arguments);
    // Waits at most 600 s; the exit code and output are read whether or not the run ended.
    process.waitForFinished(600000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace norvale::test
