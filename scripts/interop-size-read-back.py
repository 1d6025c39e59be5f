#!/usr/bin/env python3
"""Reads column widths, row heights, row and column formats and the default font of an
.xlsx/.xlsm package with another program and prints them in one plain form:

    scripts/interop-size-read-back.py openpyxl SHEET ITEM... FILE
    scripts/interop-size-read-back.py ssconvert SHEET FILE

openpyxl prints one line per item, in the order given, fields separated by tabs:

    col:C   ->  col C <width> <hidden> <bold>
    row:3   ->  row 3 <height> <customHeight> <hidden> <bold>
    font    ->  font <name> <size>

widths and heights are Python floats ("-" when absent); hidden, customHeight and bold are 1 or
0; the font is the one of the Normal cell style (the first font when there is none). ssconvert
only converts the file to its own format and prints nothing.

Exit status: 0 when read; 77 when the program is not installed (tests skip); 3 when the program
printed warnings (shown on stderr), after the lines; 1 when it failed to read the file.
openpyxl must be Debian's (python3-openpyxl); run this with /usr/bin/python3."""
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

SKIP = 77
WARNED = 3


def flag(value):
    return "1" if value else "0"


def number(value):
    return "-" if value is None else repr(float(value))


def read_openpyxl(path, sheet_name, items):
    try:
        import openpyxl
    except ImportError:
        return SKIP
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        workbook = openpyxl.load_workbook(path)
    sheet = workbook[sheet_name]
    for item in items:
        if item.startswith("col:"):
            letter = item[4:]
            dimension = sheet.column_dimensions[letter]
            print("\t".join(["col", letter, number(dimension.width), flag(dimension.hidden),
                             flag(dimension.font.b)]))
        elif item.startswith("row:"):
            row = int(item[4:])
            dimension = sheet.row_dimensions[row]
            print("\t".join(["row", str(row), number(dimension.ht), flag(dimension.customHeight),
                             flag(dimension.hidden), flag(dimension.font.b)]))
        elif item == "font":
            normal = [style for style in workbook._named_styles if style.name == "Normal"]
            font = normal[0].font if normal else workbook._fonts[0]
            print("\t".join(["font", font.name or "-", number(font.sz)]))
    if caught:
        for warning in caught:
            sys.stderr.write(f"{warning.category.__name__}: {warning.message}\n")
        return WARNED
    return 0


def read_ssconvert(path):
    if shutil.which("ssconvert") is None:
        return SKIP
    with tempfile.TemporaryDirectory() as directory:
        native = os.path.join(directory, "book.gnumeric")
        result = subprocess.run(["ssconvert", path, native], capture_output=True, text=True)
        if result.returncode != 0 or not os.path.exists(native):
            sys.stderr.write(result.stderr)
            return 1
        if result.stderr.strip():
            sys.stderr.write(result.stderr)
            return WARNED
    return 0


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("openpyxl", "ssconvert"):
        sys.stderr.write(__doc__)
        return 2
    path = sys.argv[-1]
    if sys.argv[1] == "ssconvert":
        return read_ssconvert(path)
    return read_openpyxl(path, sys.argv[2], sys.argv[3:-1])


if __name__ == "__main__":
    sys.exit(main())
