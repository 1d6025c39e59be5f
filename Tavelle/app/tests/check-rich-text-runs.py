#!/usr/bin/env python3
"""Checks the rich text runs of Sheet1!A1 in an XLSX file written after an edit in the cell
editor.

    check-rich-text-runs.py BOOK.xlsx

The cell holds "Bold ", "Red " and "Big": the first run bold, the second red (FFFF0000) and made
italic in the editor, the third 16 points; each run Calibri 11 unless said. Every run must carry
exactly those properties. Reads the package with zipfile and ElementTree only (Debian's
openpyxl 3.0 reads no runs). Exits 1 with the differences, 0 when the runs are as expected.
"""
import sys
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
EXPECTED = [
    ("Bold ", {"b": True, "sz": "11", "rFont": "Calibri"}),
    ("Red ", {"i": True, "sz": "11", "rFont": "Calibri", "color": "FFFF0000"}),
    ("Big", {"sz": "16", "rFont": "Calibri"}),
]


def run_properties(run):
    found = {}
    properties = run.find(MAIN + "rPr")
    for element in [] if properties is None else list(properties):
        name = element.tag[len(MAIN):]
        if name in ("b", "i", "strike"):
            if element.get("val") not in ("0", "false"):
                found[name] = True
        elif name == "color":
            found[name] = element.get("rgb") or f"theme {element.get('theme')}"
        elif name in ("sz", "rFont"):
            found[name] = element.get("val")
        elif name in ("family", "scheme", "charset"):
            continue
        else:
            found[name] = element.get("val")
    return found


def main():
    with zipfile.ZipFile(sys.argv[1]) as package:
        sheet = ET.fromstring(package.read("xl/worksheets/sheet1.xml"))
        cell = next(c for c in sheet.iter(MAIN + "c") if c.get("r") == "A1")
        if cell.get("t") == "s":
            strings = ET.fromstring(package.read("xl/sharedStrings.xml"))
            item = list(strings)[int(cell.find(MAIN + "v").text)]
        elif cell.get("t") == "inlineStr":
            item = cell.find(MAIN + "is")
        else:
            print(f"A1 is of type {cell.get('t')!r}, not a string")
            return 1
    runs = [("".join(t.text or "" for t in r.iter(MAIN + "t")), run_properties(r))
            for r in item.findall(MAIN + "r")]
    if runs != EXPECTED:
        print(f"runs {runs!r}\nexpected {EXPECTED!r}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
