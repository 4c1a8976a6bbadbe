#include "EventLoop.h"
#include "MsgWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace shell;

namespace {

class RecordingWindow : public CMsgWindow {
public:
    std::function<intptr_t(unsigned, uintptr_t, intptr_t)> onMessage;
    std::vector<unsigned> received;
    std::vector<QThread*> threads;

    intptr_t HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        received.push_back(message);
        threads.push_back(QThread::currentThread());
        return onMessage ? onMessage(message, wParam, lParam) : 0;
    }
};

}  // namespace

TEST(MsgWindow, PostsArriveOnTheOwningThreadInOrder)
{
    RecordingWindow window;
    ASSERT_TRUE(IsWindow(window.Handle()));
    std::thread poster([&] {
        for (unsigned m = WM_USER + 1; m <= WM_USER + 5; ++m)
            EXPECT_TRUE(PostMessage(window.Handle(), m, m, 0));
    });
    poster.join();
    EXPECT_TRUE(window.received.empty());  // queued, not handled on the posting thread
    ASSERT_TRUE(PumpUntil([&] { return window.received.size() == 5; }));
    EXPECT_EQ(window.received, (std::vector<unsigned>{1025, 1026, 1027, 1028, 1029}));
    for (QThread* thread : window.threads)
        EXPECT_EQ(thread, QThread::currentThread());
}

TEST(MsgWindow, CrossThreadSendWaitsForTheHandlerAndReturnsItsResult)
{
    RecordingWindow window;
    std::atomic<bool> sent{false};
    std::atomic<bool> sentBeforeHandled{true};
    window.onMessage = [&](unsigned, uintptr_t wParam, intptr_t lParam) {
        sentBeforeHandled = sent.load();
        return intptr_t(wParam) + lParam;
    };
    intptr_t result = 0;
    std::thread sender([&] {
        result = SendMessage(window.Handle(), 1227, 40, 2);
        sent = true;
    });
    // The sender waits inside SendMessage while this thread does not look at its messages...
    while (PendingSends(window.Handle()) == 0)
        std::this_thread::yield();
    ASSERT_TRUE(PumpUntil([&] { return sent.load(); }));
    sender.join();
    EXPECT_EQ(result, 42);
    // ...and returned only after the handler had run here.
    EXPECT_FALSE(sentBeforeHandled);
    EXPECT_EQ(window.threads.at(0), QThread::currentThread());
}

TEST(MsgWindow, SendToAWindowDestroyedWhileWaitingReturnsZero)
{
    auto window = std::make_unique<RecordingWindow>();
    window->onMessage = [](unsigned, uintptr_t, intptr_t) { return intptr_t(7); };
    const WindowHandle handle = window->Handle();
    std::atomic<bool> returned{false};
    intptr_t result = -1;
    std::thread sender([&] {
        result = SendMessage(handle, 1227, 0, 0);
        returned = true;
    });
    while (PendingSends(handle) == 0)
        std::this_thread::yield();
    window.reset();  // destroyed before its thread ever handled the message
    sender.join();   // would hang forever if the sender were not released
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(PostMessage(handle, 1228, 0, 0));
    EXPECT_EQ(SendMessage(handle, 1228, 0, 0), 0);
    QCoreApplication::processEvents();  // a late queued call must not reach the dead window
}

TEST(MsgWindow, SendOnTheOwningThreadCallsDirectly)
{
    RecordingWindow window;
    window.onMessage = [](unsigned message, uintptr_t, intptr_t) { return intptr_t(message) * 2; };
    EXPECT_EQ(SendMessage(window.Handle(), 1133, 0, 0), 2266);
    EXPECT_EQ(window.received.size(), 1u);
}

TEST(MsgWindow, PostsToAWindowDestroyedBeforeDeliveryAreDropped)
{
    auto window = std::make_unique<RecordingWindow>();
    int handled = 0;
    window->onMessage = [&](unsigned, uintptr_t, intptr_t) { return intptr_t(++handled); };
    EXPECT_TRUE(PostMessage(window->Handle(), 1228, 0, 0));
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
}

TEST(MsgWindow, TimersTickUntilKilled)
{
    RecordingWindow window;
    std::vector<uintptr_t> ids;
    window.onMessage = [&](unsigned message, uintptr_t wParam, intptr_t) {
        if (message == WM_TIMER)
            ids.push_back(wParam);
        return intptr_t(0);
    };
    ASSERT_TRUE(SetTimer(window.Handle(), 99, 10));
    ASSERT_TRUE(PumpUntil([&] { return ids.size() >= 3; }));
    EXPECT_EQ(ids.front(), 99u);
    ASSERT_TRUE(KillTimer(window.Handle(), 99));
    // A second timer of the same period keeps running: by its third tick the killed one
    // would have ticked again.
    const size_t ticks = ids.size();
    ASSERT_TRUE(SetTimer(window.Handle(), 100, 10));
    ASSERT_TRUE(PumpUntil([&] { return std::count(ids.begin(), ids.end(), 100u) >= 3; }));
    ASSERT_TRUE(KillTimer(window.Handle(), 100));
    EXPECT_EQ(std::count(ids.begin() + ticks, ids.end(), 99u), 0) << "ticks after KillTimer";
    EXPECT_FALSE(SetTimer(0, 1, 10));
}

TEST(MsgWindow, RefusedSendsReturnWithoutBeingHandledSoTheOwnerCanJoinTheSender)
{
    RecordingWindow window;
    std::atomic<bool> aboutToSend{false};
    intptr_t answer = -1;
    std::thread sender([&] {
        aboutToSend = true;
        answer = SendMessage(window.Handle(), WM_USER + 7, 1, 0);  // blocks: the owner does not pump
    });
    while (!aboutToSend)
        std::this_thread::yield();
    // Whether the send is already waiting or not yet queued, refusing answers it.
    RefuseSends(window.Handle());
    sender.join();  // would never return if the send still waited for this thread
    EXPECT_EQ(answer, 0);
    std::thread([&] { answer = SendMessage(window.Handle(), WM_USER + 8, 0, 0); }).join();
    EXPECT_EQ(answer, 0) << "later sends from other threads are refused at once too";
    EXPECT_EQ(SendMessage(window.Handle(), WM_USER + 8, 0, 0), 0) << "and from the owning thread";
    EXPECT_TRUE(PostMessage(window.Handle(), WM_USER + 9, 0, 0)) << "posts still arrive";
    ASSERT_TRUE(PumpUntil([&] { return !window.received.empty(); }));
    EXPECT_EQ(window.received, (std::vector<unsigned>{WM_USER + 9})) << "a refused send is never handled";
}

TEST(MsgWindow, PostsRacingTheWindowsDestructionAreDroppedSafely)
{
    for (int round = 0; round < 50; ++round) {
        auto window = std::make_unique<RecordingWindow>();
        const WindowHandle handle = window->Handle();
        std::atomic<bool> posting{false};
        std::thread poster([&] {
            posting = true;
            while (PostMessage(handle, WM_USER + 1, 0, 0)) { }
        });
        while (!posting)
            std::this_thread::yield();
        window.reset();  // while the poster is queueing
        poster.join();   // its PostMessage fails once the handle is gone
        EXPECT_FALSE(IsWindow(handle));
        EXPECT_FALSE(PostMessage(handle, WM_USER + 1, 0, 0)) << "round " << round;
        EXPECT_EQ(SendMessage(handle, WM_USER + 1, 0, 0), 0) << "round " << round;
        QCoreApplication::processEvents();  // posts queued before the end find no window: no crash
    }
}
