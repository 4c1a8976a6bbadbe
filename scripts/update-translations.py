#!/usr/bin/env python3
"""Refreshes res/i18n/norvale_en.ts from the sources and layouts.

lupdate files layout texts under their form's name; the program looks every text up under the
context "text", so all messages are merged into that one context. Translations already in the
file are kept; new texts arrive unfinished. Run after adding or changing a user-visible text.
With --check it changes nothing and fails when the file is stale or a text has no English line.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TS = os.path.join(ROOT, "res", "i18n", "norvale_en.ts")
SOURCES = ["engine", "shell", "ui", "widgets", "online", "res/layout"]
LUPDATE = os.environ.get("LUPDATE", "/usr/lib/qt6/bin/lupdate")


def existing_translations():
    if not os.path.exists(TS):
        return {}
    found = {}
    for message in ET.parse(TS).getroot().iter("message"):
        translation = message.find("translation")
        if translation is not None and translation.text and translation.get("type") != "unfinished":
            found[message.findtext("source")] = translation.text
    return found


def extracted_sources():
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, "raw.ts")
        present = [s for s in SOURCES if os.path.isdir(os.path.join(ROOT, s))]
        subprocess.run([LUPDATE, "-silent", "-no-obsolete", "-locations", "none", *present, "-ts", raw],
                       cwd=ROOT, check=True)
        sources = []
        for message in ET.parse(raw).getroot().iter("message"):
            text = message.findtext("source")
            if text not in sources:
                sources.append(text)
        return sorted(sources)


def render(sources, translations):
    ts = ET.Element("TS", version="2.1", language="en_US", sourcelanguage="zh_CN")
    context = ET.SubElement(ts, "context")
    ET.SubElement(context, "name").text = "text"
    missing = 0
    for source in sources:
        message = ET.SubElement(context, "message")
        ET.SubElement(message, "source").text = source
        translation = ET.SubElement(message, "translation")
        if source in translations:
            translation.text = translations[source]
        else:
            translation.set("type", "unfinished")
            missing += 1
    ET.indent(ts)
    text = b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n' + ET.tostring(ts, encoding="utf-8") + b"\n"
    return text, missing


def main():
    text, missing = render(extracted_sources(), existing_translations())
    if "--check" in sys.argv:
        # Changes nothing: fails when a text lacks its English line or the file is not up to date.
        with open(TS, "rb") as current:
            stale = current.read() != text
        if stale:
            print(f"{TS} is not up to date: run python3 scripts/update-translations.py")
        if missing:
            print(f"{TS}: {missing} text(s) without an English translation")
        return 1 if stale or missing else 0
    with open(TS, "wb") as out:
        out.write(text)
    print(f"{TS}: {missing} text(s) without an English translation")
    return 0


if __name__ == "__main__":
    sys.exit(main())
