#!/usr/bin/env python3
"""Prints every non-empty cell of the first sheet of an .xlsx package as openpyxl reads it, with
the Python type openpyxl gives it, so a test can tell a date from a time, a duration or a plain
number:

    scripts/interop-typed-values.py FILE

One line per cell, rows then columns: cell <TAB> type <TAB> value (repr, escaped as in
peer_readers). Exit status: 0 when read; 77 when openpyxl is not installed (tests skip); 1 when
it failed to read the file. Run with /usr/bin/python3 (Debian's python3-openpyxl)."""
import sys

from peer_readers import SKIP, column_name, escaped, load_openpyxl, stored_cells


def main():
    try:
        workbook, warnings = load_openpyxl(sys.argv[1], data_only=False)
    except ImportError:
        return SKIP
    for warning in warnings:
        sys.stderr.write(warning + "\n")
    sheet = workbook.worksheets[0]
    for cell in stored_cells(sheet):
        if cell.value is None:
            continue
        name = f"{column_name(cell.column)}{cell.row}"
        print(f"{name}\t{type(cell.value).__name__}\t{escaped(repr(cell.value))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
