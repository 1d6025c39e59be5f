#!/usr/bin/python3
"""Writes testdata/reader/corpus-workbook-openpyxl.tsv: what openpyxl reads of the sheet list,
defined names and tables of every package in the shared corpus, for the reader's comparison.

Run once with Debian's python3-openpyxl (apt-get install python3-openpyxl), from this folder:
    /usr/bin/python3 make_corpus_workbook_table.py ../../../../shared/corpus \
        > ../testdata/reader/corpus-workbook-openpyxl.tsv

Rows (tab-separated; in texts, backslash, tab, line feed and carriage return are written as
\\\\, \\t, \\n and \\r):
    package  <path>
    sheet    <path>  <position>  <name>  <state>
    name     <path>  <scope: "-" or the sheet position>  <name>  <formula text>
    table    <path>  <sheet position>  <name>  <ref>  <column names joined by "|">
A package openpyxl cannot open gets one "skipped" row and nothing else. Sheet-scoped names of
the "_xlnm." family are left out (the reader turns print titles and areas into settings).
"""
import os
import sys
import warnings

import openpyxl

from corpus_tables import packages, row


def main():
    warnings.simplefilter("ignore")
    corpus = sys.argv[1]
    for path in sorted(packages(corpus)):
        try:
            wb = openpyxl.load_workbook(os.path.join(corpus, path), keep_vba=False)
        except Exception:
            row("skipped", path)
            continue
        row("package", path)
        for position, sheet in enumerate(wb._sheets):
            row("sheet", path, position, sheet.title, sheet.sheet_state)
        for defined in wb.defined_names.definedName:
            if defined.localSheetId is None:
                row("name", path, "-", defined.name, defined.attr_text)
            elif not defined.name.startswith("_xlnm."):
                row("name", path, defined.localSheetId, defined.name, defined.attr_text)
        for position, sheet in enumerate(wb._sheets):
            for table in getattr(sheet, "tables", {}).values():
                columns = "|".join(c.name or "" for c in table.tableColumns)
                row("table", path, position, table.name, table.ref, columns)


main()
