#pragma once
// A main-window stand-in on the test's thread: records every message it gets and hands the
// engine's messages to a handler, as the real main window does.
#include "EventLoop.h"
#include "MsgWindow.h"

#include <chrono>
#include <functional>
#include <vector>

class TestWindow : public shell::CMsgWindow {
public:
    std::vector<unsigned> messages;
    std::function<intptr_t(unsigned, uintptr_t, intptr_t)> handler;
    int64_t longestHandlingNs = 0;

    intptr_t HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        messages.push_back(message);
        const auto start = std::chrono::steady_clock::now();
        const intptr_t result = handler ? handler(message, wParam, lParam) : 0;
        const int64_t ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        if (ns > longestHandlingNs)
            longestHandlingNs = ns;
        return result;
    }

    // Returns once every message posted to this window before the call has been handled: a
    // marker posted now arrives after them.
    bool Drain()
    {
        constexpr unsigned kMarker = 0x7FFF;
        const int before = Count(kMarker);
        shell::PostMessage(Handle(), kMarker, 0, 0);
        return PumpUntil([&] { return Count(kMarker) > before; });
    }

    int Count(unsigned message) const
    {
        int n = 0;
        for (unsigned m : messages)
            n += m == message;
        return n;
    }
};
