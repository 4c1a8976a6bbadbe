"""What a screen reader sees of the real window, through AT-SPI.

atspi_check.py PROGRAM FILE...: starts PROGRAM with the files (English interface) and checks that
every visible button has a name, that Tab reaches the caption's buttons and the current row's
actions, and that each listed row tells its name, state and progress. Every wait polls the
accessibility tree, bounded by a guard against hangs. Prints PASS, or FAIL: with the reason and
exits 1.
"""
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

CAPTION = ["Menu", "Minimize", "Maximize", "Close"]
ROW_ACTIONS = ["Show in folder", "Remove file"]


def fail(reason):
    print("FAIL: " + reason)
    sys.exit(1)


def poll(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while GLib.MainContext.default().iteration(False):
            pass  # events that arrived (focus changes) are taken in
        value = condition()
        if value:
            return value
        time.sleep(0.05)  # ask again: a new window or row comes with no event we listen to
    fail("timed out waiting for " + what)


def walk(node, found=None, depth=0):
    found = [] if found is None else found
    if node is None or depth > 40:
        return found
    found.append(node)
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return found
    for i in range(count):
        try:
            walk(node.get_child_at_index(i), found, depth + 1)
        except gi.repository.GLib.Error:
            pass
    return found


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except gi.repository.GLib.Error:
        return False


def main():
    program, files = sys.argv[1], sys.argv[2:]
    Atspi.init()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="en_US.UTF-8", LANGUAGE="en")
    proc = subprocess.Popen([program] + files, env=env)
    try:
        def our_app():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == proc.pid:
                    return app
            return None

        app = poll(our_app, "the program on the accessibility bus")

        def rows():  # the items of the file list (the format box has a list of its own)
            for node in walk(app):
                if node.get_role() == Atspi.Role.LIST and node.get_name() == "File list":
                    return [n for n in walk(node) if n.get_role() == Atspi.Role.LIST_ITEM]
            return []

        listed = poll(lambda: len(rows()) == len(files) and rows(), "%d listed rows" % len(files))
        for row, path in zip(listed, files):
            text = row.get_name()
            name = os.path.basename(path)
            if not text.startswith(name + ",") or "Waiting" not in text or "progress 0%" not in text:
                fail("row %s reads %r: no name, state or progress" % (name, text))

        buttons = [n for n in walk(app) if n.get_role() in (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)
                   and showing(n)]
        nameless = [b for b in buttons if not b.get_name().strip()]
        if nameless:
            fail("%d of %d visible buttons have no name" % (len(nameless), len(buttons)))

        # Tab around the whole window once: each press is answered by a focus event naming the
        # control (the row's buttons are no children of the list in the tree, but they are told).
        focus = []

        def on_focus(event):
            if event.detail1 == 1:
                focus.append(event.source.get_name() or event.source.get_role_name())

        listener = Atspi.EventListener.new(on_focus)
        listener.register("object:state-changed:focused")
        seen = []
        subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "MainClsNorvaleConv", "windowfocus",
                        "--sync"], check=True)  # no window manager gives the window focus
        wanted = set(CAPTION + ROW_ACTIONS)
        for _ in range(120):
            # In the list, the arrow key makes the first row current: its buttons come next.
            key = "Down" if seen and seen[-1] == "File list" else "Tab"
            count = len(focus)
            subprocess.run(["xdotool", "key", key], check=True)
            poll(lambda: len(focus) > count, "focus to move on after %s from %r" % (key, seen[-1:]), 20)
            seen.append(focus[-1])
            if wanted <= set(seen):
                break
        missing = [n for n in CAPTION + ROW_ACTIONS if n not in seen]
        if missing:
            fail("Tab never reaches %s; it goes through %s" % (missing, seen))
        print("PASS: %d rows read out, %d buttons named, Tab goes through %d controls" %
              (len(listed), len(buttons), len(seen)))
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()


if __name__ == "__main__":
    main()
