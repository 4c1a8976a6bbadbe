// The desktop's signs of a batch, checked on a private session bus started by the test, with a
// recording notification service and a dock's listener of our own: launcher progress while a real
// batch runs, one notification when it ends with the window in the background, none while the
// window is active, and the counts and sizes in the notification's words.
#include "CDesktopFeedback.h"
#include "CEngineBridge.h"
#include "CUiRoot.h"
#include "UiTestSeams.h"
#include "EventLoop.h"
#include "GatedFactory.h"
#include "SDlgBase.h"
#include "SMsgMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Records each freedesktop Notify call; ExportAllSlots on the desktop connection is what makes
// Notify callable over the bus.
class NotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList summaries;
    QStringList bodies;

public slots:
    // The unnamed parameters follow the standard Notify signature (application name, replaces id,
    // icon, actions, hints, timeout); only summary and body are kept.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        summaries.append(summary);
        bodies.append(body);
        // Returns the new list size, so ids start at 1 and grow with each notice.
        return uint(summaries.size());
    }
};

// Collects every launcher Update signal, whatever the sender or path, as one Update per call.
class DockListener : public QObject {
    Q_OBJECT

public:
    struct Update {
        QString uri;
        double progress;
        bool visible;
    };
    std::vector<Update> updates;

public slots:
    void OnUpdate(const QString& uri, const QVariantMap& properties)
    {
        // Missing keys read as 0.0 and false, so an update without progress looks like a hidden
        // bar.
        updates.push_back({uri, properties.value(QStringLiteral("progress")).toDouble(),
                           properties.value(QStringLiteral("progress-visible")).toBool()});
    }
};

class DesktopFeedbackTest : public ::testing::Test {
protected:
    QProcess daemon;
    QString address;
    NotificationRecorder recorder;
    DockListener dock;

    void SetUp() override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        daemon.start(program,
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted());
        // Waits for the address line that --print-address writes, or for the daemon to exit; if it
        // exits, readLine gives an empty string and the next assert fails.
        ASSERT_TRUE(PumpUntil([&] { return daemon.canReadLine() || daemon.state() != QProcess::Running; }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // The desktop's side: a notification service and a dock, on a connection of their own.
        QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
        ASSERT_TRUE(desktop.isConnected());
        // Register the object before claiming the service name, so the name never answers without
        // the Notify slot behind it.
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
        // An empty service and path match the signal from any sender on the bus.
        ASSERT_TRUE(desktop.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                    QStringLiteral("Update"), &dock, SLOT(OnUpdate(QString, QVariantMap))));
    }

    void TearDown() override
    {
        // connectToBus returns an existing connection of the same name, so both names are dropped
        // here; otherwise the next test would reuse a link to this test's stopped daemon.
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        // After a skip in SetUp the daemon never started, so there is nothing to stop.
        if (daemon.state() == QProcess::Running) {
            daemon.terminate();
            daemon.waitForFinished();
        }
    }

    // A separate connection, so the program's messages reach the desktop side as those of another
    // peer.
    QDBusConnection ProgramBus() { return QDBusConnection::connectToBus(address, QStringLiteral("program")); }
};

TEST_F(DesktopFeedbackTest, ABackgroundBatchSetsLauncherProgressAndEndsWithOneNotification)
{
    QTemporaryDir tmp;
    // Points the program's common app data into the temporary directory.
    qputenv("NORVALE_COMMON_APPDATA", tmp.filePath(QStringLiteral("appdata")).toUtf8());
    // Any modal dialog returns cancel at once instead of blocking the test.
    widgets::SDlgBase::SetModalHook([](widgets::SDlgBase&) { return int(widgets::kCodeCancel); });
    GatedFactory factory;
    CUiRoot root(factory, TestSeams());
    root.Build();
    root.Feedback().SetBus(ProgramBus());
    engine::ModuleConverterFactory().Start(tmp.filePath(QStringLiteral("images")));
    engine::CBLLMain& engine = root.Engine();
    for (const char* name : {"a.png", "b.png"}) {
        const QString path = tmp.filePath(QString::fromLatin1(name));
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path));
        engine.Files().SetRow(std::make_shared<engine::CIImage>(path));
    }
    engine.Param().outType = engine::OutputMode::Folder;
    engine.Param().dir = tmp.filePath(QStringLiteral("out"));
    engine.Param().createSubFolder = false;
    engine.Param().format = QStringLiteral("BMP");  // larger than the sources: the sizes say so
    engine.RefreshPage();
    ASSERT_FALSE(root.Window().isActiveWindow());  // never shown: the window is in the background

    // With reads held closed the batch cannot finish, so the first launcher update is seen while
    // the batch is still running and before any notice.
    factory.readsOpen = false;
    engine.StartStopBatch();
    ASSERT_TRUE(PumpUntil([&] { return !dock.updates.empty(); }));
    EXPECT_EQ(dock.updates.front().uri, CDesktopFeedback::AppUri());
    EXPECT_TRUE(dock.updates.front().visible);
    EXPECT_TRUE(recorder.summaries.isEmpty());
    factory.readsOpen = true;
    // Both conditions must hold: the engine has stopped and exactly one notice has arrived.
    ASSERT_TRUE(PumpUntil([&] { return !engine.IsBusy() && recorder.summaries.size() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return !dock.updates.back().visible; })) << "the bar goes when the batch ends";
    EXPECT_EQ(recorder.summaries, QStringList{QStringLiteral("转换完成")});
    const QStringList lines = recorder.bodies.front().split(u'\n');
    // One line for the counts and one for the sizes.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("成功转换2个文件"));
    // Only the arrow is checked, since the written sizes depend on the image encoders.
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" → "))) << lines[1].toStdString();
    // Restore the default so later tests get real dialogs.
    widgets::SDlgBase::SetModalHook(nullptr);
}

TEST_F(DesktopFeedbackTest, NoNotificationWhileTheWindowIsActive)
{
    QWidget window;
    CDesktopFeedback feedback(&window, ProgramBus());
    window.show();
    window.activateWindow();
    // Platforms that never activate a window cannot show the suppression, so the test is skipped
    // there.
    if (!PumpUntil([&] { return window.isActiveWindow(); }, 5000))
        GTEST_SKIP() << "this platform activates no window";
    // The first batch ends while the window is active, so it must send no notice.
    feedback.BatchStarted();
    feedback.BatchEnded(2, 0);
    window.hide();
    ASSERT_TRUE(PumpUntil([&] { return !window.isActiveWindow(); }, 5000));
    feedback.BatchStarted();
    feedback.BatchEnded(1, 1);
    // Messages from one connection arrive in order: the second batch's notice is the only one.
    ASSERT_TRUE(PumpUntil([&] { return !recorder.summaries.isEmpty(); }));
    EXPECT_EQ(recorder.summaries, QStringList{QStringLiteral("转换结束")});
    // BatchEnded passes only counts, so both sizes are 0; the size line still appears because one
    // file succeeded.
    EXPECT_EQ(recorder.bodies, QStringList{QStringLiteral("成功转换1个文件，失败1个\n0 B → 0 B")});
}

TEST(DesktopFeedbackText, SizesAndCounts)
{
    struct Case {
        qint64 bytes;
        const char* text;
    } sizes[] = {{0, "0 B"},     {1023, "1023 B"},    {1024, "1 KB"},
                 {1536, "2 KB"}, {1048576, "1.0 MB"}, {13107200, "12.5 MB"}};
    for (const Case& c : sizes)
        EXPECT_EQ(CDesktopFeedback::SizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    // The third and fourth values are the sizes on each side of the arrow: 3250585 / 1048576 is
    // about 3.1.
    EXPECT_EQ(CDesktopFeedback::NotificationBody({3, 0, 13107200, 3250585}),
              QStringLiteral("成功转换3个文件\n12.5 MB → 3.1 MB"));
    // With no success the size line is left out, and the failure count is added to the first line.
    EXPECT_EQ(CDesktopFeedback::NotificationBody({0, 2, 0, 0}), QStringLiteral("成功转换0个文件，失败2个"));
}

}  // namespace

#include "DesktopFeedbackTest.moc"
