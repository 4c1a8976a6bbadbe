#pragma once
// The desktop's own signs of a batch, on the session bus: the batch's progress on the program's
// launcher entry (the com.canonical.Unity.LauncherEntry "Update" signal that KDE's and GNOME's
// docks read), and, when a batch ends while the window is not active, one desktop notification
// (org.freedesktop.Notifications) with the counts and how the converted files' size changed.
// Without a session bus nothing is sent and nothing fails.
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ui {

class CDesktopFeedback : public QObject {
    Q_OBJECT

public:
    // What the batch did, for the notification.
    struct Outcome {
        int succeeded = 0;
        int failed = 0;
        qint64 sourceBytes = 0;  // of the converted files, before and after
        qint64 outputBytes = 0;
    };

    // `window` is the one whose being active makes a notification needless.
    explicit CDesktopFeedback(QWidget* window, const QDBusConnection& bus = QDBusConnection::sessionBus());

    // Another bus than the session's (tests use a private one).
    void SetBus(const QDBusConnection& bus) { bus_ = bus; }
    // The program's entry, as docks know it.
    static QString AppUri() { return QStringLiteral("application://norvale.desktop"); }

    void BatchStarted();
    // The batch's progress, 0..10000; sent when the shown percentage moves.
    void Progress(int hundredths);
    // A file converted: its source and output sizes join the batch's.
    void FileConverted(const QString& sourcePath, const QString& outputPath);
    // The batch ended with these counts; the launcher's bar goes, and a notification is sent
    // when the window is in the background.
    void BatchEnded(int succeeded, int failed);

    // "成功转换3个文件，失败1个" and "12.5 MB → 3.1 MB" lines of the notification.
    static QString NotificationBody(const Outcome& outcome);
    // "1.2 MB", "850 KB", "3 B".
    static QString SizeText(qint64 bytes);

private:
    void SendLauncher(double progress, bool visible);
    void Notify(const QString& summary, const QString& body);

    QPointer<QWidget> window_;
    QDBusConnection bus_;
    Outcome outcome_;
    int shownPercent_ = -1;
};

}  // namespace ui
