#!/usr/bin/env python3
"""Writes the workbook of numbers under General in columns of three widths.

    python3 scripts/make-general-widths-fixture.py [OUT.xlsx]

Default output: ExcelRendering/tests/testdata/fixtures/general-widths.xlsx. One sheet: each row
holds one number (typed or calculated) three times, in column A of the default width, in a
narrow column B and in a wide column C. The last rows hold a number under a fixed code that is
too wide for column A, and negative numbers under a code whose negative section is General.
Formulas are written without results, so every program calculates them. CellTextTest's
`GeneralNumbersFit` case table holds the texts LibreOffice printed for these cells (its PDF at
100 %, read with pdftotext).
"""
import pathlib
import sys

from openpyxl import Workbook

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT = ROOT / "ExcelRendering/tests/testdata/fixtures/general-widths.xlsx"

# What each row holds, as typed into a cell.
NUMBERS = [
    "=1/3",
    "=2/3*100",
    "=-1/3",
    "=1/7",
    123456.789,
    12345678901234,
    1e-20,
    "=0.1+0.2",
    "=2867302059.9999995",
    "=-1/7*1E-9",
]


def build():
    wb = Workbook()
    ws = wb.active
    ws.title = "Numbers"
    ws.column_dimensions["B"].width = 6
    ws.column_dimensions["C"].width = 25
    for row, number in enumerate(NUMBERS, start=1):
        for column in "ABC":
            ws[f"{column}{row}"] = number
    fixed = len(NUMBERS) + 1
    ws[f"A{fixed}"] = 1234567.891
    ws[f"A{fixed}"].number_format = "#,##0.00"
    for column in "ABC":
        cell = ws[f"{column}{fixed + 1}"]
        cell.value = "=-2/3"
        cell.number_format = '"Less "General;"Less "General'
    return wb


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    out.parent.mkdir(parents=True, exist_ok=True)
    build().save(out)


if __name__ == "__main__":
    main()
