/*
 * Finds and activates top-level X11 windows. Each public call opens its own display connection and
 * closes it on return. While a call runs, X errors are swallowed by a temporary handler.
 * FindWindowWait polls the window manager's client list, or else the root's children, for a window
 * whose class hint and title both match. ActivateWindow maps and raises the window and asks the
 * window manager to activate it.
 */
#include "SysWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace shell {

namespace {

// Owns one display connection for the length of a call.
class DisplayConnection {
public:
    // A connection is tried only when DISPLAY is set. Without one, get() is null and the public
    // calls return 0 or false.
    DisplayConnection()
        : display_(std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr)
    {
    }
    ~DisplayConnection()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
};

std::vector<Window> WindowProperty(Display* display, Window window, const char* name)
{
    std::vector<Window> windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Passing True means an atom the server does not know yields None, so the result is an empty
    // list.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return windows;
    // Up to 1<<16 32-bit items are read; only a reply of type WINDOW is accepted.
    if (XGetWindowProperty(display, window, atom, 0, 1 << 16, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32) {
            // Xlib returns format-32 data as an array of long, so the items are read as unsigned
            // long.
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            windows.assign(ids, ids + count);
        }
        // The returned buffer is freed even when its type or format is rejected.
        XFree(data);
    }
    return windows;
}

// The managed windows from the window manager's client list, else the root's children.
std::vector<Window> TopLevelWindows(Display* display)
{
    const Window root = DefaultRootWindow(display);
    std::vector<Window> windows = WindowProperty(display, root, "_NET_CLIENT_LIST");
    if (!windows.empty())
        return windows;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree is used only when the client list is missing or empty.
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

QString WindowTitle(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", True);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    if (netName != None && utf8 != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is in 32-bit units, so up to 16 KiB of UTF-8 is read; for format 8, count is
        // a byte count.
        if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            QString title = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
            XFree(data);
            // A name property of another type falls through to the older WM_NAME, which is decoded
            // with the locale's 8-bit encoding.
            if (type == utf8)
                return title;
        }
    }
    char* name = nullptr;
    QString title;
    if (XFetchName(display, window, &name) && name) {
        title = QString::fromLocal8Bit(name);
        XFree(name);
    }
    return title;
}

bool ClassMatches(Display* display, Window window, const QString& windowClass)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return false;
    // Either the instance name or the class name may match; the comparison is exact and
    // case-sensitive.
    const bool match = (hint.res_name && QString::fromLocal8Bit(hint.res_name) == windowClass) ||
        (hint.res_class && QString::fromLocal8Bit(hint.res_class) == windowClass);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return match;
}

int IgnoreXErrors(Display*, XErrorEvent*)
{
    // Returning 0 discards the error, so Xlib's default handler, which ends the process, never
    // runs.
    return 0;
}  // windows may vanish while we look

NativeWindow FindOnce(Display* display, const QString& windowClass, const QString& title)
{
    for (Window window : TopLevelWindows(display)) {
        // The first window in list order whose class and title both match wins. An empty title
        // matches windows that have no name.
        if (ClassMatches(display, window, windowClass) && WindowTitle(display, window) == title)
            return window;
    }
    return 0;
}

void SendNetMessage(Display* display, Window window, const char* name, long a0, long a1)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, name, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a0;
    event.xclient.data.l[1] = a1;
    // The request goes to the root with the substructure masks, where the window manager receives
    // client requests. Field l[0] carries the source indication and l[1] carries the timestamp.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

NativeWindow FindWindowWait(const QString& windowClass, const QString& title, uint32_t timeoutMs)
{
    DisplayConnection connection;
    if (!connection.get())
        return 0;
    // The previous handler is restored before returning, so the override lasts only for this
    // search.
    XErrorHandler previous = XSetErrorHandler(IgnoreXErrors);
    const auto start = std::chrono::steady_clock::now();
    NativeWindow found = 0;
    for (;;) {
        found = FindOnce(connection.get(), windowClass, title);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // At least one pass is made, even with timeoutMs 0. With 250, passes run at about 0, 100,
        // 200 and 300 ms, and after the last one elapsed is at least 250.
        if (found || elapsed >= std::chrono::milliseconds(timeoutMs))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XSetErrorHandler(previous);
    return found;
}

bool ActivateWindow(NativeWindow window)
{
    DisplayConnection connection;
    Display* display = connection.get();
    // A zero window is refused before any X request is made.
    if (!display || !window)
        return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXErrors);
    XMapRaised(display, Window(window));  // shows it and restores it when minimised
    // Source indication 2: a pager-like request, which window managers honour without focus-stealing checks.
    SendNetMessage(display, Window(window), "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    // XSync sends the queued requests and collects any errors while the ignoring handler is still
    // installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    // True means only that the requests were sent; whether the window manager activates the window
    // is not checked.
    return true;
}

}  // namespace shell
