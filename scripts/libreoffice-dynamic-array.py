#!/usr/bin/python3
"""Has headless LibreOffice, recalculating every formula on loading, read the package the
writer makes for a workbook with =SEQUENCE(3) in B2 as a dynamic array, and commits what it
shows in B2:B4 with the SHA-256 digest of the package it checked:

    /usr/bin/python3 scripts/libreoffice-dynamic-array.py build/dev/DovevADAZ/DovevADAZTests

The test binary writes the package (CellMetadataWrite.LibreOfficeShowsTheSpill with
CORVANE_DYNAMIC_ARRAY_PACKAGE set); the result goes to
DovevADAZ/tests/testdata/writer/dynamic-array-libreoffice.tsv, which that test compares with
the package the writer makes now. Needs LibreOffice (soffice on the PATH)."""
import csv
import hashlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_readers  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOLDEN = os.path.join(ROOT, "DovevADAZ/tests/testdata/writer/dynamic-array-libreoffice.tsv")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as directory:
        package = os.path.join(directory, "sequence.xlsx")
        subprocess.run([sys.argv[1], "--gtest_filter=CellMetadataWrite.LibreOfficeShowsTheSpill"],
                       env=dict(os.environ, CORVANE_DYNAMIC_ARRAY_PACKAGE=package),
                       check=True, capture_output=True)
        with open(package, "rb") as source:
            digest = hashlib.sha256(source.read()).hexdigest()
        finished = peer_readers.soffice_csv([package], directory)
        if finished is None:
            sys.exit("soffice is not installed")
        if finished.returncode != 0:
            sys.exit(finished.stderr)
        with open(os.path.join(directory, "out", "sequence-Data.csv"), newline="",
                  encoding="utf-8") as converted:
            rows = list(csv.reader(converted))
    lines = [f"package-sha256\t{digest}"]
    for row in (2, 3, 4):
        cells = rows[row - 1] if len(rows) >= row else []
        lines.append(f"B{row}\t{cells[1] if len(cells) > 1 else ''}")
    with open(GOLDEN, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
