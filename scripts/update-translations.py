#!/usr/bin/env python3
"""Refreshes res/i18n/norvale_en.ts from the sources and layouts.

lupdate files layout texts under their form's name; the program looks every text up under the
context "text", so all messages are merged into that one context. Translations already in the
file are kept; new texts arrive unfinished. Run after adding or changing a user-visible text.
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


def write(sources, translations):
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
    with open(TS, "wb") as out:
        out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        out.write(ET.tostring(ts, encoding="utf-8"))
        out.write(b"\n")
    return missing


def main():
    missing = write(extracted_sources(), existing_translations())
    print(f"{TS}: {missing} text(s) without an English translation")
    return 1 if missing and "--check" in sys.argv else 0


if __name__ == "__main__":
    sys.exit(main())
