#!/usr/bin/env python3
"""Checks two rules of the window program's structure, from the sources alone.

1. The folders of ui/ are layered: each includes only headers of the folders after it in LAYERS
   (and of the libraries below ui/), so the include graph has no arrow back up and no loop.
2. Window-message numbers (WM_..., UM_..., the message layer's post, send and timer calls) are
   used only by the message layer, the engine's side of its messages, the window's bridge to
   the engine and the command line's run of the engine; widgets and dialogs use Qt signals.

Prints every breach with its file and line and exits with 1 when there is one.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LAYERS = ["app", "home", "convert", "main", "dialogs", "web"]
MESSAGE_USERS = {
    "shell/WindowMessages.h",
    "shell/MsgWindow.h",
    "shell/MsgWindow.cpp",
    "engine/EngineMessages.h",
    "engine/CBLLMain.h",
    "engine/CBLLMain.cpp",
    "engine/CTaskPool.cpp",
    "ui/main/CEngineBridge.h",
    "ui/main/CEngineBridge.cpp",
    "cli/CliRun.h",
    "cli/CliRun.cpp",
}
MESSAGE_USE = re.compile(
    r"\b(WM_[A-Z_]+|UM_[A-Z_]+|PostMessage|SendMessage|SetTimer|KillTimer|HandleMessage|CMsgWindow)\b")
SOURCE_DIRS = ["ui", "widgets", "shell", "engine", "online", "cli", "components"]


def sources(folder):
    return sorted(p for p in (ROOT / folder).rglob("*") if p.suffix in (".h", ".cpp") and p.is_file())


def code_lines(path):
    """The lines of a file without // comments and string literals."""
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
        yield number, line.split("//", 1)[0]


def layer_breaches():
    owner = {}
    for layer in LAYERS:
        for path in sources(f"ui/{layer}"):
            if path.suffix == ".h":
                owner[path.name] = layer
    for index, layer in enumerate(LAYERS):
        for path in sources(f"ui/{layer}"):
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not match:
                    continue
                target = owner.get(pathlib.PurePath(match.group(1)).name)
                if target and LAYERS.index(target) < index:
                    yield f"{path.relative_to(ROOT)}:{number}: ui/{layer} includes {match.group(1)} of ui/{target}, above it"


def message_breaches():
    for folder in SOURCE_DIRS:
        for path in sources(folder):
            relative = path.relative_to(ROOT).as_posix()
            if relative in MESSAGE_USERS:
                continue
            for number, line in code_lines(path):
                match = MESSAGE_USE.search(line)
                if match:
                    yield f"{relative}:{number}: uses the message number or call {match.group(1)}"


def main():
    breaches = list(layer_breaches()) + list(message_breaches())
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} breach(es) of the window program's layers or message rule")
        return 1
    print(f"ui/ layered as {' > '.join(LAYERS)}; message numbers only where they belong")
    return 0


if __name__ == "__main__":
    sys.exit(main())
