#!/usr/bin/python3
"""Writes testdata/reader/corpus-settings-openpyxl.tsv: the sheet settings openpyxl reads from the
worksheets of every package in the shared corpus, for the worksheet reader's comparison test.

Run once with Debian's python3-openpyxl (apt-get install python3-openpyxl), from this folder:
    /usr/bin/python3 make_corpus_settings_table.py ../../../../shared/corpus \
        > ../testdata/reader/corpus-settings-openpyxl.tsv

Rows (tab-separated; in sheet names, backslash, tab, line feed and carriage return are written as
\\\\, \\t, \\n and \\r):
    package     <path>
    skipped     <path>
    sheet       <path>  <sheet>  <state>  <freeze panes or ->  <tab colour or ->
    merge       <path>  <sheet>  <range>
    column      <path>  <sheet>  <min>  <max>  <width or ->  <hidden 1/0>
    row         <path>  <sheet>  <row>  <height>
    protection  <path>  <sheet>  <sheet 1/0> followed by 1/0 for objects, scenarios, formatCells,
                formatColumns, formatRows, insertColumns, insertRows, insertHyperlinks,
                deleteColumns, deleteRows, selectLockedCells, selectUnlockedCells, sort,
                autoFilter, pivotTables (as the file says them: 1 means protected)
    margins     <path>  <sheet>  <left> <right> <top> <bottom> <header> <footer>
    validation  <path>  <sheet>  <ranges>   one row per data validation, in document order
    conditional <path>  <sheet>  <ranges>   one row per conditional-format block, in order
    exception   <path>  <sheet>  <validation or conditional>  <ranges>
                a block of the file that openpyxl drops, for a reason given in PEER_MISSES
A package openpyxl cannot open gets one "skipped" row. Worksheets only (no chart sheets).
Freeze panes are the first unfrozen cell of the first view's pane when its state is frozen or
frozenSplit (scripts/peer_readers.py's frozen_top_left, from the splits openpyxl reads), "-"
otherwise and for A1. A column's width is "-" when openpyxl gives its default of 13 (it
gives that also when the file has no width). Colours as written: rgb:AARRGGBB, theme:N:tint,
indexed:N, auto. Only sheets' first 100 merges, columns and rows are listed; validations and
conditional formats are listed whole. Ranges are openpyxl's text of the sqref, blank-separated.
openpyxl keeps one conditional-format block per distinct sqref text (the rules of later blocks
with the same text join the first) and drops a block without rules; the 2010 blocks of the
sheet's extension list are not read by either side.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "scripts"))
import openpyxl  # noqa: E402
from openpyxl.worksheet.worksheet import Worksheet  # noqa: E402

from corpus_tables import color_text, escaped, number_text  # noqa: E402
from peer_readers import frozen_top_left  # noqa: E402

LIMIT = 100
PROTECTION_FLAGS = ["objects", "scenarios", "formatCells", "formatColumns", "formatRows",
                    "insertColumns", "insertRows", "insertHyperlinks", "deleteColumns",
                    "deleteRows", "selectLockedCells", "selectUnlockedCells", "sort",
                    "autoFilter", "pivotTables"]

# Blocks the file holds and openpyxl drops, as (path, sheet) -> [(kind, ranges)], with why; the
# table lists them as "exception" rows, and the script fails once openpyxl reads one.
PEER_MISSES = {
    # The data bar's second cfvo has val="TotalMonthlyIncome", a defined name; the schema types
    # the value as text (a number or a formula), openpyxl requires a number and discards the
    # block with a warning.
    ("poi/simple-monthly-budget.xlsx", "Simple Monthly Budget"): [("conditional", "E4")],
}


class StaleException(Exception):
    """openpyxl reads a block that PEER_MISSES says it drops."""


def flag(value):
    return "1" if value else "0"


def sheet_rows(path, sheet):
    name = escaped(sheet.title)
    head = [path, name]
    freeze = frozen_top_left(sheet) or "-"
    rows = [["sheet"] + head + [sheet.sheet_state, freeze,
                                color_text(sheet.sheet_properties.tabColor, "-")]]
    for merged in list(sheet.merged_cells.ranges)[:LIMIT]:
        rows.append(["merge"] + head + [merged.coord])
    for dim in list(sheet.column_dimensions.values())[:LIMIT]:
        if dim.min is None or dim.max is None:
            continue
        width = "-" if dim.width == 13 else number_text(dim.width)
        rows.append(["column"] + head + [str(dim.min), str(dim.max), width, flag(dim.hidden)])
    for index, dim in list(sheet.row_dimensions.items())[:LIMIT]:
        if dim.ht is not None:
            rows.append(["row"] + head + [str(index), number_text(dim.ht)])
    protection = sheet.protection
    rows.append(["protection"] + head + [flag(protection.sheet)]
                + [flag(getattr(protection, key)) for key in PROTECTION_FLAGS])
    margins = sheet.page_margins
    rows.append(["margins"] + head + [number_text(getattr(margins, key)) for key in
                                      ("left", "right", "top", "bottom", "header", "footer")])
    for validation in sheet.data_validations.dataValidation:
        rows.append(["validation"] + head + [str(validation.sqref)])
    for block in sheet.conditional_formatting:
        rows.append(["conditional"] + head + [str(block.sqref)])
    for kind, ranges in PEER_MISSES.get((path, sheet.title), []):
        if any(row[0] == kind and row[3] == ranges for row in rows):
            raise StaleException("openpyxl now reads %s %s of %s" % (kind, ranges, path))
        rows.append(["exception"] + head + [kind, ranges])
    return rows


def main(root):
    packages = []
    for folder, _, files in os.walk(root):
        for name in files:
            if name.lower().endswith((".xlsx", ".xlsm")):
                packages.append(os.path.relpath(os.path.join(folder, name), root))
    for path in sorted(packages):
        try:
            workbook = openpyxl.load_workbook(os.path.join(root, path))
            rows = []
            for sheet in workbook.worksheets:
                if isinstance(sheet, Worksheet):
                    rows.extend(sheet_rows(path, sheet))
        except StaleException:
            raise
        except Exception:  # noqa: BLE001 - any refusal skips the package
            print("skipped\t%s" % path)
            continue
        print("package\t%s" % path)
        for row in rows:
            print("\t".join(row))


if __name__ == "__main__":
    main(sys.argv[1])
