#include "SysWindow.h"

#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

// Xlib's macros (None, Bool, ...) clash with GoogleTest's names: include it last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace shell;

TEST(SysWindow, NothingIsFoundWithoutADisplay)
{
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_EQ(FindWindowWait(QStringLiteral("MainClsNorvaleConv"), QStringLiteral("Norvale"), 0), 0u);
    EXPECT_FALSE(ActivateWindow(1234));
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
}

// Starts a private X server, creates a window with a known class and title, and finds it.
TEST(SysWindow, FindsAndActivatesAWindowOnAnXServer)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QProcess server;
    // -displayfd picks a free display number and prints it once the server is ready.
    server.start(
        xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(10000))
        number += server.readAllStandardOutput();
    ASSERT_FALSE(number.trimmed().isEmpty());
    const QByteArray name = ":" + number.trimmed();
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", name);

    // Xvfb prints the number once it accepts clients: the first connection succeeds.
    Display* display = XOpenDisplay(name.constData());
    ASSERT_NE(display, nullptr);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    XClassHint hint{const_cast<char*>("norvale"), const_cast<char*>("MainClsNorvaleConv")};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, "Norvale");
    XSync(display, False);

    EXPECT_EQ(FindWindowWait(QStringLiteral("MainClsNorvaleConv"), QStringLiteral("Norvale"), 0), window);
    EXPECT_EQ(FindWindowWait(QStringLiteral("MainClsNorvaleConv"), QStringLiteral("Other"), 0), 0u);

    // A window that is named while we wait is found before the time-out: it is not there before
    // the wait, and is named once the waiting thread has begun.
    Window late = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    XSync(display, False);
    EXPECT_EQ(FindWindowWait(QStringLiteral("LateClass"), QStringLiteral("Late"), 0), 0u);
    std::atomic<bool> waiting{false};
    Window found = 0;
    std::thread waiter([&] {
        waiting = true;
        found = FindWindowWait(QStringLiteral("LateClass"), QStringLiteral("Late"), 60000);
    });
    {
        while (!waiting)
            std::this_thread::yield();
        Display* second = XOpenDisplay(name.constData());
        XClassHint lateHint{const_cast<char*>("late"), const_cast<char*>("LateClass")};
        XSetClassHint(second, late, &lateHint);
        XStoreName(second, late, "Late");
        XSync(second, False);
        XCloseDisplay(second);
    }
    waiter.join();
    EXPECT_EQ(found, late);

    EXPECT_TRUE(ActivateWindow(window));
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable);

    XCloseDisplay(display);
    server.terminate();
    server.waitForFinished();
    if (saved.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", saved);
}
