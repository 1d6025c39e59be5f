#!/usr/bin/env python3
"""Reads what an .xlsx/.xlsm package holds besides cell values with openpyxl and prints it in
one plain form, so tests can hold what we wrote against what another reader sees:

    scripts/interop-features-read-back.py FILE

Lines, tab-separated, absent values as -, flags as 1 or 0, in this order of kinds:

    format <TAB> sheet <TAB> cell <TAB> number format code      (cells not in General)
    merge <TAB> sheet <TAB> range
    freeze <TAB> sheet <TAB> top-left cell of the scrolling area
    filter <TAB> sheet <TAB> range <TAB> filtered column offsets joined by ,
    validation <TAB> sheet <TAB> ranges <TAB> type <TAB> operator <TAB> formula1 <TAB> formula2
        <TAB> error style <TAB> allow blank <TAB> no drop-down <TAB> prompt title <TAB> prompt
        <TAB> error title <TAB> error
    rule <TAB> sheet <TAB> ranges <TAB> type <TAB> priority <TAB> operator <TAB> formulas
        joined by ; <TAB> text <TAB> time period <TAB> rank <TAB> bottom <TAB> has a style
    table <TAB> sheet <TAB> name <TAB> ref <TAB> header rows <TAB> totals rows <TAB> style
        <TAB> columns as name:totals function:totals label, joined by |
    name <TAB> scope (a sheet name, or - for the workbook) <TAB> name <TAB> formula
    printArea <TAB> sheet <TAB> ranges
    printTitles <TAB> sheet <TAB> rows
    property <TAB> creator|title|keywords <TAB> value

Sheets in workbook order; within a kind, the reader's order. Tab, line feed, carriage return
and backslash are written \\t, \\n, \\r and \\\\.

Exit status: 0 when read; 77 when openpyxl is not installed (tests skip); 3 when it warned
(shown on stderr), after the lines; 1 when it failed to read the file.
openpyxl must be Debian's (python3-openpyxl); run this with /usr/bin/python3."""
import sys

from peer_readers import SKIP, WARNED, load_openpyxl, openpyxl_features


def read(path):
    try:
        workbook, warnings = load_openpyxl(path, data_only=False)
    except ImportError:
        return SKIP
    for line in openpyxl_features(workbook):
        print(line)
    for warning in warnings:
        sys.stderr.write(warning + "\n")
    return WARNED if warnings else 0


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        return read(sys.argv[1])
    except Exception as error:  # the reader refused the package
        sys.stderr.write(f"{type(error).__name__}: {error}\n")
        return 1


if __name__ == "__main__":
    sys.exit(main())
