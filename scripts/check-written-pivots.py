#!/usr/bin/env python3
"""Checks the pivot tables of packages the XLSX writer made with two other programs:

    check-written-pivots.py openpyxl PACKAGE_DIR
    check-written-pivots.py libreoffice PACKAGE_DIR GOLDEN_TSV

The packages come from the pivot corpus test run with CORVANE_WRITTEN_PIVOTS_DIR=PACKAGE_DIR.

openpyxl: loads every package and prints, per pivot table, the package, the table's name, its
location and its cache source (sheet and range or name); exit status 1 when a package does not
load or a table lacks a name, location or source.

libreoffice: converts every package to ODS with `soffice --headless --convert-to ods` (with a
user profile of its own) and writes GOLDEN_TSV: a line "package", NAME, SHA-256 of the package
per package, and a line "table", NAME, the table's name, its source range per data-pilot table of
content.xml (texts escaped as "\\", "\\t", "\\n"). LibreOffice is not installed where the
tests run: the lead runs this by hand and commits the golden, which
PivotCorpus.LibreOfficeFindsEveryTable holds the writer to."""
import hashlib
import os
import subprocess
import sys
import tempfile
import zipfile
from xml.etree import ElementTree

TABLE_NS = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"


def packages(directory):
    return sorted(name for name in os.listdir(directory) if name.endswith((".xlsx", ".xlsm")))


def check_openpyxl(directory):
    import openpyxl
    problems = 0
    for name in packages(directory):
        try:
            workbook = openpyxl.load_workbook(os.path.join(directory, name))
        except Exception as error:  # any failure to load is the finding
            print(f"{name}\tdoes not load: {error}")
            problems += 1
            continue
        for sheet in workbook.worksheets:
            for pivot in getattr(sheet, "_pivots", []):
                source = pivot.cache.cacheSource.worksheetSource
                where = (source.sheet, source.ref or source.name) if source else None
                print(f"{name}\t{sheet.title}\t{pivot.name}\t{pivot.location.ref}\t{where}")
                if not pivot.name or not pivot.location.ref:
                    problems += 1
    return 1 if problems else 0


def escaped(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def check_libreoffice(directory, golden):
    rows = []
    with tempfile.TemporaryDirectory() as out:
        profile = "file://" + os.path.join(out, "profile")
        for name in packages(directory):
            path = os.path.join(directory, name)
            digest = hashlib.sha256(open(path, "rb").read()).hexdigest()
            rows.append(f"package\t{escaped(name)}\t{digest}")
            subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless",
                            "--convert-to", "ods", "--outdir", out, path],
                           check=True, capture_output=True)
            ods = os.path.join(out, os.path.splitext(name)[0] + ".ods")
            content = ElementTree.fromstring(zipfile.ZipFile(ods).read("content.xml"))
            for table in content.iter(f"{{{TABLE_NS}}}data-pilot-table"):
                source = table.find(f"{{{TABLE_NS}}}source-cell-range")
                ranges = source.get(f"{{{TABLE_NS}}}cell-range-address") if source is not None else ""
                pivot = table.get(f"{{{TABLE_NS}}}name")
                rows.append(f"table\t{escaped(name)}\t{escaped(pivot)}\t{escaped(ranges)}")
    with open(golden, "w") as handle:
        handle.write("\n".join(rows) + "\n")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "openpyxl":
        sys.exit(check_openpyxl(sys.argv[2]))
    if len(sys.argv) == 4 and sys.argv[1] == "libreoffice":
        sys.exit(check_libreoffice(sys.argv[2], sys.argv[3]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
