#!/usr/bin/env python3
"""Writes the workbook of fill-aligned and rotated numbers.

    python3 scripts/make-fill-numbers-fixture.py [OUT.xlsx]

Default output: ExcelRendering/tests/testdata/fixtures/fill-numbers.xlsx. Two sheets:

- "Fill": each row holds one value with fill alignment in columns B, C and D, 13, 17 and 22
  characters wide, in column E, 3 wide, and in F merged across F:G (6 and 7 wide). The values
  are numbers under General, fixed, currency and percent codes, negative ones among them, and
  last a text, which keeps the fill of texts. CellTextTest's `DrawsFillNumbersAsWholeCopies`
  checks what each cell shows.
- "Turned": numbers rotated 90, 45 and 180 degrees and stacked (255) in ranges merged over two
  or four rows of the default height, and in cells of a tall row. CellTextTest's
  `HashesATurnedNumberTooLongForItsRange` holds what each shows.
"""
import pathlib
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT = ROOT / "ExcelRendering/tests/testdata/fixtures/fill-numbers.xlsx"

# (value, number format) of each row of "Fill".
FILLED = [
    (7.5, "General"),
    (-12345.67, "#,##0.00"),
    (0.5, "0%"),
    (99999.99, "0.00"),
    (1234.5, '"$"#,##0.00'),
    (-0.25, "0.0%"),
    (-3, "General"),
    ("ab", "General"),
]

# (cell, merged range or None, value, number format, rotation) of "Turned".
TURNED = [
    ("A1", "A1:A2", 123456789, "0", 90),
    ("B1", "B1:B2", 12, "0", 90),
    ("C1", "C1:C2", 12345.67, '"$"#,##0.00', 90),
    ("D1", "D1:D4", 12345.67, '"$"#,##0.00', 90),
    ("E1", "E1:E2", 123456789, "0", 180),
    ("F1", "F1:F2", 123456789, "0", 45),
    ("G1", "G1:H4", 1234, "0", 45),
    ("A6", None, 123456789, "0", 90),
    ("I1", "I1:I2", 123456789, "0", 255),
    ("J1", "J1:J4", 1234, "0", 255),
    ("K1", "K1:K4", 1 / 3, "General", 255),
    ("L1", "L1:L2", 12345.67, '"$"#,##0.00', 255),
    ("B6", None, 123456789, "0", 255),
    ("C6", None, 1234567, "General", 255),
]


def build():
    wb = Workbook()
    fill = wb.active
    fill.title = "Fill"
    for column, width in zip("BCDEFG", (13, 17, 22, 3, 6, 7)):
        fill.column_dimensions[column].width = width
    for row, (value, code) in enumerate(FILLED, start=1):
        for column in "BCDEF":
            cell = fill[f"{column}{row}"]
            cell.value = value
            cell.number_format = code
            cell.alignment = Alignment(horizontal="fill")
        fill.merge_cells(f"F{row}:G{row}")

    turned = wb.create_sheet("Turned")
    for cell, merged, value, code, rotation in TURNED:
        turned[cell].value = value
        turned[cell].number_format = code
        turned[cell].alignment = Alignment(text_rotation=rotation)
        if merged:
            turned.merge_cells(merged)
    turned.row_dimensions[6].height = 90
    return wb


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    out.parent.mkdir(parents=True, exist_ok=True)
    build().save(out)
