#!/usr/bin/env python3
"""Writes what headless LibreOffice reads of the packages that the cell-insertion tests edit
(inserted cells, a moved row and column, a moved block of cells and moved rows and columns)
to the committed table
ExcelEngine/tests/testdata/interop/soffice-cell-insertion.tsv, one line per cell:

    label <TAB> sheet <TAB> cell <TAB> kind <TAB> value

Run by hand where LibreOffice is installed, from the source tree, with the dev test binary:

    /usr/bin/python3 scripts/libreoffice-cell-insertion.py build/dev/ExcelEngine/ExcelEngineTests

The test binary writes the edited packages into a folder (CORVANE_CELL_INSERTION_FILES); each is
then read with scripts/interop-read-back.py soffice, which recalculates every formula."""
import os
import subprocess
import sys
import tempfile

TABLE = "ExcelEngine/tests/testdata/interop/soffice-cell-insertion.tsv"


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: libreoffice-cell-insertion.py TEST-BINARY\n")
        return 2
    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, CORVANE_CELL_INSERTION_FILES=folder)
        subprocess.run([sys.argv[1], "--gtest_filter=CellInsertionLibreOffice.*"],
                       env=environment, check=True, capture_output=True)
        lines = []
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".xlsx"):
                continue
            read = subprocess.run(
                [sys.executable, os.path.join(os.path.dirname(__file__), "interop-read-back.py"),
                 "soffice", os.path.join(folder, name)],
                capture_output=True, text=True)
            if read.returncode not in (0, 3):
                sys.stderr.write(f"LibreOffice did not read {name}: {read.stderr}\n")
                return 1
            label = name[:-len(".xlsx")]
            lines += [f"{label}\t{line}" for line in read.stdout.splitlines() if line]
    with open(TABLE, "w") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(lines)} cells written to {TABLE}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
