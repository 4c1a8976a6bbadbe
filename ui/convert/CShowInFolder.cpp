/*
 * Reveals a file in the desktop's file manager through a session D-Bus call. When there is no bus,
 * or when the call fails or times out, it opens the file's containing folder with the default URL
 * handler instead.
 */
#include "CShowInFolder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace ui {

namespace {

void OpenFolderOf(const QString& path)
{
    // absolutePath is the folder part of the path, so /a/b/c.png opens /a/b.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace

void ShowInFolder(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenFolderOf(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, which is sent empty.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous: a slow or absent file manager never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The watcher is the lambda's context object. deleteLater frees it after any answer, error or
    // the 5000 ms timeout.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
        if (watcher->isError())
            OpenFolderOf(path);
        watcher->deleteLater();
    });
}

}  // namespace ui
