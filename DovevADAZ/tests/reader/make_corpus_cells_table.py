#!/usr/bin/python3
"""Writes testdata/reader/corpus-cells-openpyxl.tsv: the cells openpyxl reads from the worksheets
of every package in the shared corpus, for the worksheet reader's comparison test.

Run once with Debian's python3-openpyxl (apt-get install python3-openpyxl), from this folder:
    /usr/bin/python3 make_corpus_cells_table.py ../../../../shared/corpus \
        > ../testdata/reader/corpus-cells-openpyxl.tsv

Rows (tab-separated; in texts, backslash, tab, line feed and carriage return are written as
\\\\, \\t, \\n and \\r):
    package  <path>
    skipped  <path>
    cell     <path>  <sheet>  <A1>  <kind>  <value>  <formula>
A package openpyxl cannot open gets one "skipped" row. Kinds: n (value: the number), s (the
text), b (1 or 0), e (the error text), d (a date, time or duration as its serial number in the
workbook's date system), z (no value). For a formula cell the value is the cached one (read
with data_only) and <formula> is its text without "=" (for a shared-formula dependant, the
master's text as openpyxl translates it); "-" for no formula or one openpyxl does not give as
text (data tables). Cells covered by a merge and cells with a hyperlink are left out: openpyxl
empties the first and gives the second its link's target when it has no value. To keep the table small, only the first 200 cells of a sheet are listed, and
no text longer than 500 characters.
"""
import datetime
import os
import sys

import openpyxl
from openpyxl.cell.cell import MergedCell
from openpyxl.utils.datetime import to_excel

from corpus_tables import escaped

MAX_CELLS = 200
MAX_TEXT = 500


def value_fields(cell, epoch):
    value = cell.value
    if value is None:
        return "z", ""
    if isinstance(value, bool):
        return "b", "1" if value else "0"
    if isinstance(value, int):
        return "n", str(value)
    if isinstance(value, float):
        return "n", repr(value)
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return "d", repr(float(to_excel(value, epoch)))
    text = str(value)
    if len(text) > MAX_TEXT:
        return None
    return ("e" if cell.data_type == "e" else "s"), escaped(text)


def formula_text(cell):
    value = cell.value
    if isinstance(value, str) and cell.data_type == "f":
        text = value[1:] if value.startswith("=") else value
        return escaped(text) if text else "-"
    return "-"


def main(root):
    packages = []
    for folder, _, files in os.walk(root):
        for name in files:
            if name.lower().endswith((".xlsx", ".xlsm")):
                packages.append(os.path.relpath(os.path.join(folder, name), root))
    for path in sorted(packages):
        full = os.path.join(root, path)
        try:
            formulas = openpyxl.load_workbook(full, data_only=False)
            values = openpyxl.load_workbook(full, data_only=True)
            rows = []
            for sheet in formulas.worksheets:
                cached = values[sheet.title]
                for (row, column), cell in sorted(sheet._cells.items())[:MAX_CELLS]:
                    # openpyxl empties the cells a merge covers and gives a linked cell without
                    # a value its link's target; neither is what the part holds.
                    if isinstance(cell, MergedCell) or cell.hyperlink is not None:
                        continue
                    value = value_fields(cached.cell(row, column), values.epoch)
                    if value is None:
                        continue
                    kind, text = value
                    rows.append("\t".join(["cell", path, escaped(sheet.title), cell.coordinate,
                                           kind, text, formula_text(cell)]))
        except Exception:  # noqa: BLE001 - any refusal skips the package
            print("skipped\t%s" % path)
            continue
        print("package\t%s" % path)
        for line in rows:
            print(line)

if __name__ == "__main__":
    main(sys.argv[1])
