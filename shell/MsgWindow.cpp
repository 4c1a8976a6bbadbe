#include "MsgWindow.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

namespace shell {

namespace {

// One blocked SendMessage waiting for its answer.
struct PendingSend {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    intptr_t result = 0;

    bool IsDone()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }

    void Finish(intptr_t value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (done)
                return;
            done = true;
            result = value;
        }
        answered.notify_all();
    }
};

// What the registry knows of one living window.
struct WindowEntry {
    CMsgWindow* window = nullptr;
    QObject* context = nullptr;  // lives on the owning thread; queued calls run there
    QThread* owner = nullptr;
    std::map<unsigned, QTimer*> timers;  // touched on the owning thread only

    std::mutex pendingMutex;
    bool alive = true;
    bool refusingSends = false;
    std::list<std::shared_ptr<PendingSend>> pending;
};

class Registry {
public:
    static Registry& Instance()
    {
        static Registry registry;
        return registry;
    }

    WindowHandle Add(const std::shared_ptr<WindowEntry>& entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const WindowHandle handle = nextHandle_++;
        entries_[handle] = entry;
        return handle;
    }

    std::shared_ptr<WindowEntry> Remove(WindowHandle handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(handle);
        if (it == entries_.end())
            return nullptr;
        std::shared_ptr<WindowEntry> entry = it->second;
        entries_.erase(it);
        return entry;
    }

    std::shared_ptr<WindowEntry> Find(WindowHandle handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(handle);
        return it == entries_.end() ? nullptr : it->second;
    }

private:
    std::mutex mutex_;
    std::unordered_map<WindowHandle, std::shared_ptr<WindowEntry>> entries_;
    WindowHandle nextHandle_ = 0x10000;
};

// Held while a call is queued and taken again before the queued call reads anything. Qt's event
// queue already orders the two, but with locks inside Qt that a race detector built into our code
// alone cannot see; this lock states the order where it can be seen. One uncontended lock per message.
std::mutex& HandOverMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Runs `call` on the window's owning thread, unless the window is gone by then.
template <typename Call> void RunOnOwner(const std::shared_ptr<WindowEntry>& entry, Call call)
{
    std::lock_guard<std::mutex> handOver(HandOverMutex());
    // Queued under the lock: the window's destructor marks it dead under the same lock before
    // it deletes the context, so the context is never used after it was freed.
    std::lock_guard<std::mutex> queueing(entry->pendingMutex);
    if (!entry->alive)
        return;
    QMetaObject::invokeMethod(
        entry->context,
        [entry, call]() {
            {
                std::lock_guard<std::mutex> handOver(HandOverMutex());
            }
            {
                std::lock_guard<std::mutex> lock(entry->pendingMutex);
                if (!entry->alive)
                    return;
            }
            call(*entry);
        },
        Qt::QueuedConnection);
}

void StartTimer(WindowEntry& entry, WindowHandle handle, unsigned id, unsigned periodMs)
{
    QTimer*& timer = entry.timers[id];
    if (!timer) {
        timer = new QTimer(entry.context);
        QObject::connect(timer, &QTimer::timeout, entry.context, [handle, id]() {
            if (std::shared_ptr<WindowEntry> living = Registry::Instance().Find(handle))
                living->window->HandleMessage(WM_TIMER, id, 0);
        });
    }
    timer->start(int(periodMs));
}

void StopTimer(WindowEntry& entry, unsigned id)
{
    auto it = entry.timers.find(id);
    if (it == entry.timers.end())
        return;
    delete it->second;
    entry.timers.erase(it);
}

}  // namespace

CMsgWindow::CMsgWindow()
{
    auto entry = std::make_shared<WindowEntry>();
    entry->window = this;
    entry->context = new QObject();
    entry->owner = QThread::currentThread();
    handle_ = Registry::Instance().Add(entry);
}

CMsgWindow::~CMsgWindow()
{
    std::shared_ptr<WindowEntry> entry = Registry::Instance().Remove(handle_);
    if (!entry)
        return;
    std::list<std::shared_ptr<PendingSend>> waiting;
    {
        std::lock_guard<std::mutex> lock(entry->pendingMutex);
        entry->alive = false;
        waiting.swap(entry->pending);
    }
    for (const std::shared_ptr<PendingSend>& send : waiting)
        send->Finish(0);
    entry->timers.clear();
    if (QThread::currentThread() == entry->owner)
        delete entry->context;  // drops the queued calls and the timers with it
    else
        entry->context->deleteLater();
}

bool PostMessage(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    std::shared_ptr<WindowEntry> entry = Registry::Instance().Find(window);
    if (!entry)
        return false;
    RunOnOwner(entry, [message, wParam, lParam](WindowEntry& living) {
        living.window->HandleMessage(message, wParam, lParam);
    });
    return true;
}

intptr_t SendMessage(WindowHandle window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    std::shared_ptr<WindowEntry> entry = Registry::Instance().Find(window);
    if (!entry)
        return 0;
    if (QThread::currentThread() == entry->owner) {
        {
            std::lock_guard<std::mutex> lock(entry->pendingMutex);
            if (entry->refusingSends)
                return 0;
        }
        return entry->window->HandleMessage(message, wParam, lParam);
    }

    auto send = std::make_shared<PendingSend>();
    {
        std::lock_guard<std::mutex> lock(entry->pendingMutex);
        if (!entry->alive || entry->refusingSends)
            return 0;
        entry->pending.push_back(send);
    }
    RunOnOwner(entry, [send, message, wParam, lParam](WindowEntry& living) {
        // A send answered meanwhile (RefuseSends) has returned: its arguments are gone.
        if (!send->IsDone())
            send->Finish(living.window->HandleMessage(message, wParam, lParam));
        std::lock_guard<std::mutex> lock(living.pendingMutex);
        living.pending.remove(send);
    });
    std::unique_lock<std::mutex> lock(send->mutex);
    send->answered.wait(lock, [&send] { return send->done; });
    return send->result;
}

void RefuseSends(WindowHandle window)
{
    std::shared_ptr<WindowEntry> entry = Registry::Instance().Find(window);
    if (!entry)
        return;
    std::list<std::shared_ptr<PendingSend>> waiting;
    {
        std::lock_guard<std::mutex> lock(entry->pendingMutex);
        entry->refusingSends = true;
        waiting.swap(entry->pending);
    }
    for (const std::shared_ptr<PendingSend>& send : waiting)
        send->Finish(0);
}

size_t PendingSends(WindowHandle window)
{
    std::shared_ptr<WindowEntry> entry = Registry::Instance().Find(window);
    if (!entry)
        return 0;
    std::lock_guard<std::mutex> lock(entry->pendingMutex);
    return entry->pending.size();
}

bool IsWindow(WindowHandle window)
{
    return Registry::Instance().Find(window) != nullptr;
}

bool SetTimer(WindowHandle window, unsigned id, unsigned periodMs)
{
    std::shared_ptr<WindowEntry> entry = Registry::Instance().Find(window);
    if (!entry)
        return false;
    if (QThread::currentThread() == entry->owner)
        StartTimer(*entry, window, id, periodMs);
    else
        RunOnOwner(entry, [window, id, periodMs](WindowEntry& living) { StartTimer(living, window, id, periodMs); });
    return true;
}

bool KillTimer(WindowHandle window, unsigned id)
{
    std::shared_ptr<WindowEntry> entry = Registry::Instance().Find(window);
    if (!entry)
        return false;
    if (QThread::currentThread() == entry->owner)
        StopTimer(*entry, id);
    else
        RunOnOwner(entry, [id](WindowEntry& living) { StopTimer(living, id); });
    return true;
}

}  // namespace shell
