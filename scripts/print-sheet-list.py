#!/usr/bin/python3
"""Prints the sheet list of a workbook as openpyxl reads it, for the sheet-edit peer test.

One line per sheet in workbook order: "sheet", name, state and the tab colour's rgb (empty
without one); then one line per defined name local to a sheet: "name", name, localSheetId.
With --formulas, then one line per formula cell, sheets in order, rows then columns:
"formula", sheet, cell and the formula as openpyxl gives it ("=A1*2").
Fields are separated by tabs.

Run with Debian's python3, which has openpyxl:
    /usr/bin/python3 print-sheet-list.py [--formulas] WORKBOOK.xlsx
"""

import sys

import openpyxl


def main():
    formulas = sys.argv[1] == "--formulas"
    workbook = openpyxl.load_workbook(sys.argv[-1])
    for name in workbook.sheetnames:
        sheet = workbook[name]
        color = sheet.sheet_properties.tabColor
        rgb = color.rgb if color is not None and isinstance(color.rgb, str) else ""
        print("sheet\t%s\t%s\t%s" % (name, sheet.sheet_state, rgb))
    for defined in workbook.defined_names.definedName:
        if defined.localSheetId is not None:
            print("name\t%s\t%s" % (defined.name, defined.localSheetId))
    if formulas:
        for sheet in workbook.worksheets:
            for row in sheet.iter_rows():
                for cell in row:
                    if cell.data_type == "f":
                        print("formula\t%s\t%s\t%s" % (sheet.title, cell.coordinate, cell.value))


if __name__ == "__main__":
    main()
