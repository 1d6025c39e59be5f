#!/usr/bin/python3
"""Prints how openpyxl numbers duplicate sheet titles, as rows of the committed case table
in ZedarIdev/tests/testdata/workbook/duplicate-sheet-names.tsv: the titles added in turn to
a workbook that starts with one sheet 'Sheet', and the title each sheet ended up with."""
import openpyxl

SEQUENCES = [
    ["Sheet", "Sheet1", "Sheet1", "sheet"],
    ["Sheet2", "Sheet2"],
    ["Data", "Data x2", "Data"],
    ["A", "A007", "a"],
]

for added in SEQUENCES:
    book = openpyxl.Workbook()
    for title in added:
        book.create_sheet(title)
    print("\t".join(added) + "\t->\t" + "\t".join(book.sheetnames[1:]))
