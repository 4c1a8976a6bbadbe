/*
 * Collects a conversion batch's progress, counts and file sizes and reports them on the session
 * bus: launcher-entry progress while the batch runs, and one desktop notification at its end when
 * the window is not active. BatchStarted resets the state, Progress and FileConverted update it
 * during the batch, and BatchEnded hides the progress and decides on the notification. Every send
 * is skipped when the bus is not connected.
 */
#include "CDesktopFeedback.h"

#include "SPartCaption.h"
#include "Text.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

namespace ui {

using shell::Text;

CDesktopFeedback::CDesktopFeedback(QWidget* window, const QDBusConnection& bus)
    : window_(window)
    , bus_(bus)
{
}

void CDesktopFeedback::BatchStarted()
{
    // Resetting to -1 makes the Progress(0) below always send, since 0 never equals -1.
    outcome_ = Outcome();
    shownPercent_ = -1;
    Progress(0);
}

void CDesktopFeedback::Progress(int hundredths)
{
    // Integer division drops the hundredths: 2550 and 2599 both give 25 and send 0.25 once; values
    // below 0 or above 10000 clamp to 0 and 100.
    const int percent = std::clamp(hundredths / 100, 0, 100);
    if (percent == shownPercent_)
        return;
    shownPercent_ = percent;
    SendLauncher(percent / 100.0, true);
}

void CDesktopFeedback::FileConverted(const QString& sourcePath, const QString& outputPath)
{
    // Two look-ups per converted file; the result arrives once the file is written.
    outcome_.sourceBytes += QFileInfo(sourcePath).size();
    outcome_.outputBytes += QFileInfo(outputPath).size();
}

void CDesktopFeedback::BatchEnded(int succeeded, int failed)
{
    SendLauncher(0, false);
    shownPercent_ = -1;
    outcome_.succeeded = succeeded;
    outcome_.failed = failed;
    // A destroyed window counts as background, as the QPointer is then null.
    const bool background = !window_ || !window_->isActiveWindow();
    // A batch with no counted file sends nothing.
    if (background && succeeded + failed > 0)
        Notify(failed > 0 ? Text::tr("转换结束") : Text::tr("转换完成"), NotificationBody(outcome_));
}

QString CDesktopFeedback::SizeText(qint64 bytes)
{
    // 1048576 bytes gives "1.0 MB"; from 1 KB up the value rounds to whole KB, e.g. 1536 gives
    // (1536+512)/1024 = 2 KB; below 1024 it stays in bytes.
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg((bytes + 512) / 1024);
    return QStringLiteral("%1 B").arg(bytes);
}

QString CDesktopFeedback::NotificationBody(const Outcome& outcome)
{
    QString body = outcome.failed > 0
        ? Text::tr("成功转换%1个文件，失败%2个").arg(outcome.succeeded).arg(outcome.failed)
        : Text::tr("成功转换%1个文件").arg(outcome.succeeded);
    // The size line only appears when at least one file succeeded.
    if (outcome.succeeded > 0)
        body += u'\n' + SizeText(outcome.sourceBytes) + QStringLiteral(" → ") + SizeText(outcome.outputBytes);
    return body;
}

void CDesktopFeedback::SendLauncher(double progress, bool visible)
{
    if (!bus_.isConnected())
        return;
    QDBusMessage update =
        QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/norvale"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    update << AppUri()
           << QVariantMap{{QStringLiteral("progress"), progress}, {QStringLiteral("progress-visible"), visible}};
    bus_.send(update);
}

void CDesktopFeedback::Notify(const QString& summary, const QString& body)
{
    if (!bus_.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // In order: app name, replaces-id 0 for a new notification, icon name, summary, body, no
    // actions, hints naming the desktop entry, and timeout -1, which leaves expiry to the
    // notification server.
    notify << SPartCaption::ProductName() << 0u << QStringLiteral("norvale") << summary << body << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("norvale")}} << -1;
    bus_.send(notify);  // the interface thread never waits for the desktop
}

}  // namespace ui
