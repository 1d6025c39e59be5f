#!/usr/bin/env python3
"""Writes the workbook of array formulas as XlsxWriter, like Excel, stores them.

    python3 scripts/make-array-formulas-fixture.py [OUT.xlsx]

Default output: Tavelle/app/tests/testdata/array-formulas.xlsx. One sheet, "Arrays": 1, 2 and
3 in A2:A4; the legacy array formula {=A2:A4*2} over C2:C4 and the dynamic array =A2:A4*3 over
E2:E4 (its anchor marked by cell metadata), each with its first result stored in the anchor and
0 in the other cells of its range; 7 in G2; the dynamic array =A2:A3*4 recorded over K2:K4, one
row more than its result now covers. FormulaBarTest's
`ShowsTheFormulaOfAnArrayInEveryCellOfIt` reads it. Needs Debian's python3-xlsxwriter.
"""
import pathlib
import sys

import xlsxwriter

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT = ROOT / "Tavelle/app/tests/testdata/array-formulas.xlsx"


def build(out):
    workbook = xlsxwriter.Workbook(str(out))
    sheet = workbook.add_worksheet("Arrays")
    sheet.write("A1", "n")
    for row, value in enumerate((1, 2, 3), start=2):
        sheet.write(f"A{row}", value)
    sheet.write_array_formula("C2:C4", "{=A2:A4*2}", None, 2)
    sheet.write_dynamic_array_formula("E2:E4", "=A2:A4*3", None, 3)
    sheet.write("G2", 7)
    sheet.write_dynamic_array_formula("K2:K4", "=A2:A3*4", None, 4)
    workbook.close()


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    out.parent.mkdir(parents=True, exist_ok=True)
    build(out)
