#!/usr/bin/python3
"""Writes the OpenDocument spelling LibreOffice gives each function that XLSX files store with a
prefix, for ZedarIdev/tests/testdata/formula/opendocument-names.tsv.

Every name of future-functions.tsv is called twice in a workbook written with openpyxl, once as
files store it ("_xlfn.CONCAT(1)") and once bare ("CONCAT(1)"). Headless LibreOffice converts
the workbook to .ods, and the function names in content.xml are its OpenDocument spellings. A
name LibreOffice does not know comes out in lower case, as it was read. The .ods is then
converted back to .xlsx, which shows that LibreOffice reads its own spelling as the same function.

Run from the repository root with Debian's python3 (openpyxl) and LibreOffice installed:
    /usr/bin/python3 scripts/make-opendocument-names.py \
        > ZedarIdev/tests/testdata/formula/opendocument-names.tsv
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

import openpyxl

TABLE = "ZedarIdev/tests/testdata/formula/future-functions.tsv"
TABLE_NS = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
CALL_RE = re.compile(r"^(?:of:)?=([^(]+)\(")


def convert(source, target_format, work, profile):
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                    "--convert-to", target_format, "--outdir", work, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.join(work, os.path.splitext(os.path.basename(source))[0] + "." + target_format)


def ods_calls(path):
    """Function name of every formula cell, by (row, column), 0-based."""
    calls = {}
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    table = root.find(f".//{{{TABLE_NS}}}table")
    for r, row in enumerate(table.iter(f"{{{TABLE_NS}}}table-row")):
        column = 0
        for cell in row:
            formula = cell.get(f"{{{TABLE_NS}}}formula")
            if formula and CALL_RE.match(formula):
                calls[(r, column)] = CALL_RE.match(formula).group(1)
            column += int(cell.get(f"{{{TABLE_NS}}}number-columns-repeated", "1"))
    return calls


def xlsx_calls(path):
    calls = {}
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    for c in root.iter(f"{{{MAIN_NS}}}c"):
        f = c.find(f"{{{MAIN_NS}}}f")
        if f is not None and f.text and CALL_RE.match("=" + f.text):
            m = re.match(r"([A-Z]+)(\d+)", c.get("r"))
            column = openpyxl.utils.column_index_from_string(m.group(1)) - 1
            calls[(int(m.group(2)) - 1, column)] = CALL_RE.match("=" + f.text).group(1)
    return calls


def known(name):
    """LibreOffice writes a function it knows in upper case, an unknown one as it was read."""
    return name is not None and name == name.upper() and not name.startswith("_")


def main():
    names = []
    with open(TABLE, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                names.append(line.split("\t")[:2])
    version = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout
    version = re.search(r"LibreOffice (\S+)", version).group(1)
    with tempfile.TemporaryDirectory() as work:
        wb = openpyxl.Workbook()
        ws = wb.active
        for i, (bare, stored) in enumerate(names, 1):
            ws.cell(i, 1, f"={stored}(1)")
            ws.cell(i, 2, f"={bare}(1)")
        source = os.path.join(work, "names.xlsx")
        wb.save(source)
        profile = os.path.join(work, "profile")
        ods = convert(source, "ods", work, profile)
        written = ods_calls(ods)
        os.rename(ods, os.path.join(work, "written.ods"))
        back = xlsx_calls(convert(os.path.join(work, "written.ods"), "xlsx", work, profile))
    print(f"# The OpenDocument spelling LibreOffice {version} gives each name of "
          "future-functions.tsv, made by")
    print("# scripts/make-opendocument-names.py: name, stored name, OpenDocument spelling, and "
          "the XLSX")
    print("# name LibreOffice writes after reading that spelling back. \"-\" for a function it "
          "does not know.")
    print("# \"bare only\" marks a function LibreOffice reads and writes in XLSX without the "
          "prefix.")
    for i, (bare, stored) in enumerate(names):
        spelling, again, note = written.get((i, 0)), back.get((i, 0)), ""
        if not known(spelling) and known(written.get((i, 1))):
            spelling, again, note = written.get((i, 1)), back.get((i, 1)), "bare only"
        if not known(spelling):
            spelling, again = "-", "-"
        print("\t".join([bare, stored, spelling, again or "-", note]).rstrip("\t"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
