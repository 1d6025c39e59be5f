#!/usr/bin/env python3
"""Reads the view, print and outline settings of the first sheet of an .xlsx/.xlsm package with
openpyxl and prints them in one plain form, so tests can hold what we wrote against what another
reader sees:

    scripts/interop-settings-read-back.py openpyxl FILE

Lines, tab-separated:

    freeze <TAB> top-left cell of the scrolling area of frozen panes, or -
    orientation <TAB> landscape, portrait, or -
    outlineLevelRow <TAB> the sheet's highest row level
    outlineLevelCol <TAB> the sheet's highest column level
    row <TAB> number <TAB> outline level <TAB> hidden (1 or 0)
    col <TAB> number <TAB> outline level <TAB> hidden (1 or 0)

one row or col line for each row or column that has an outline level or is hidden, in ascending
order; a column range is printed column by column.

Exit status: 0 when read; 77 when openpyxl is not installed (tests skip); 3 when it warned
(shown on stderr), after the lines; 1 when it failed to read the file.
openpyxl must be Debian's (python3-openpyxl); run this with /usr/bin/python3."""
import sys
import warnings

from peer_readers import frozen_top_left

SKIP = 77
WARNED = 3


def read_openpyxl(path):
    try:
        import openpyxl
        from openpyxl.utils import column_index_from_string
    except ImportError:
        return SKIP
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        workbook = openpyxl.load_workbook(path)
    sheet = workbook.worksheets[0]
    print(f"freeze\t{frozen_top_left(sheet) or '-'}")
    print(f"orientation\t{sheet.page_setup.orientation or '-'}")
    print(f"outlineLevelRow\t{sheet.sheet_format.outlineLevelRow or 0}")
    print(f"outlineLevelCol\t{sheet.sheet_format.outlineLevelCol or 0}")
    for number in sorted(sheet.row_dimensions):
        dimension = sheet.row_dimensions[number]
        level = dimension.outlineLevel or 0
        if level or dimension.hidden:
            print(f"row\t{number}\t{level}\t{1 if dimension.hidden else 0}")
    columns = {}
    for key, dimension in sheet.column_dimensions.items():
        level = dimension.outlineLevel or 0
        if not (level or dimension.hidden):
            continue
        first = dimension.min or column_index_from_string(key)
        last = dimension.max or first
        for number in range(first, last + 1):
            columns[number] = (level, 1 if dimension.hidden else 0)
    for number in sorted(columns):
        level, hidden = columns[number]
        print(f"col\t{number}\t{level}\t{hidden}")
    if caught:
        for warning in caught:
            sys.stderr.write(f"{warning.message}\n")
        return WARNED
    return 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "openpyxl":
        sys.stderr.write(__doc__)
        return 2
    try:
        return read_openpyxl(sys.argv[2])
    except Exception as error:  # a file openpyxl cannot read
        sys.stderr.write(f"{error}\n")
        return 1


if __name__ == "__main__":
    sys.exit(main())
