#!/usr/bin/env python3
"""Writes the workbook of numbers too wide for the merged ranges that hold them.

    python3 scripts/make-merged-numbers-fixture.py [OUT.xlsx]

Default output: ExcelRendering/tests/testdata/fixtures/merged-numbers.xlsx. One sheet: each row
holds one value twice, in A merged across the two columns A:B of width 3 and in D merged across
the three columns D:F of width 2. The first five are numbers under fixed, percent, date, currency
and General-with-text codes whose text is wider than either range; then a number that fits, a
text and a General number that a narrower text fits. The case table of CellTextTest's
`HashesANumberTooWideForItsMergedRange` holds what each range shows, as LibreOffice prints the
same file (its PDF at 100 %, read with pdftotext) but for one width it reckons otherwise.
"""
import datetime
import pathlib
import sys

from openpyxl import Workbook

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT = ROOT / "ExcelRendering/tests/testdata/fixtures/merged-numbers.xlsx"

# (value, number format) of each row.
ROWS = [
    (12.3456, "0.00%"),
    (datetime.date(2025, 1, 21), "yyyy-mm-dd"),
    (1234.5678, '"Total "General'),
    (98765.4321, 'General" kg"'),
    (1234567.89, '"$"#,##0.00'),
    (7, "0"),
    ("Merged text", "General"),
    ("=1/3", "General"),
]


def build():
    wb = Workbook()
    ws = wb.active
    ws.title = "Merged"
    for column in "AB":
        ws.column_dimensions[column].width = 3
    for column in "DEF":
        ws.column_dimensions[column].width = 2
    for row, (value, code) in enumerate(ROWS, start=1):
        for first, last in (("A", "B"), ("D", "F")):
            cell = ws[f"{first}{row}"]
            cell.value = value
            cell.number_format = code
            ws.merge_cells(f"{first}{row}:{last}{row}")
    return wb


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    out.parent.mkdir(parents=True, exist_ok=True)
    build().save(out)
