#!/usr/bin/env python3
"""Writes the workbook whose renderings ExcelRendering's scene goldens hold.

    python3 scripts/make-render-fixtures.py [OUT.xlsx]

Default output: ExcelRendering/tests/testdata/fixtures/render-fixtures.xlsx. One sheet, A1:H24,
with fixed column widths and row heights so that every cell sits at a known place: fonts,
alignments, rotations, border styles and colours, solid, pattern and gradient fills, merges, a
hidden row, coloured number formats, theme and indexed colours, and conditional formats (a data
bar, a colour scale and a cell rule with a fill). The same file is what
scripts/compare-render-with-libreoffice.py renders with the other program.
"""
import pathlib
import sys

from openpyxl import Workbook
from openpyxl.formatting.rule import CellIsRule, ColorScaleRule, DataBarRule
from openpyxl.styles import Alignment, Border, Color, Font, GradientFill, PatternFill, Side

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT = ROOT / "ExcelRendering/tests/testdata/fixtures/render-fixtures.xlsx"


def build():
    wb = Workbook()
    ws = wb.active
    ws.title = "Fixtures"
    # Half-inch margins and no header or footer: A1 starts 48 pixels in on a 96-dpi page.
    ws.page_margins.left = ws.page_margins.top = 0.5
    ws.page_margins.right = ws.page_margins.bottom = 0.5
    ws.page_margins.header = ws.page_margins.footer = 0
    # A4 landscape, so that the eight columns fit on the first page of the other program's PDF.
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    for column in "ABCDEFGH":
        ws.column_dimensions[column].width = 12
    for row in range(1, 25):
        ws.row_dimensions[row].height = 20

    # Row 1-2: fonts.
    fonts = [("Calibri", Font(name="Calibri", size=11)),
             ("Bold", Font(name="Calibri", bold=True)),
             ("Italic", Font(name="Cambria", italic=True)),
             ("Big 16", Font(name="Calibri", size=16)),
             ("Under", Font(name="Arial", underline="single")),
             ("Strike", Font(name="Arial", strike=True)),
             ("Red", Font(color="FFC00000")),
             ("Theme 5", Font(color=Color(theme=4)))]
    for i, (text, font) in enumerate(fonts):
        cell = ws.cell(row=1, column=i + 1, value=text)
        cell.font = font
    ws.cell(row=2, column=1, value="Indexed").font = Font(color=Color(indexed=12))

    # Row 3: horizontal alignments; row 4: vertical ones; row 5: rotations and wrapping.
    for i, horizontal in enumerate(["left", "center", "right", "fill", "justify"]):
        cell = ws.cell(row=3, column=i + 1, value=horizontal.title())
        cell.alignment = Alignment(horizontal=horizontal)
    for i, vertical in enumerate(["top", "center", "bottom"]):
        cell = ws.cell(row=4, column=i + 1, value=vertical.title())
        cell.alignment = Alignment(vertical=vertical)
    ws.row_dimensions[5].height = 48
    for i, rotation in enumerate([45, 90, 135, 255]):
        cell = ws.cell(row=5, column=i + 1, value="Turn")
        cell.alignment = Alignment(text_rotation=rotation)
    cell = ws.cell(row=5, column=6, value="Wrapped text in a cell")
    cell.alignment = Alignment(wrap_text=True)

    # Rows 7-8: borders, one style per cell, some coloured.
    styles = ["thin", "medium", "thick", "dashed", "dotted", "double", "hair", "mediumDashDot"]
    colours = ["FF000000", "FFC00000", "FF0070C0", "FF00B050"]
    for i, style in enumerate(styles):
        side = Side(style=style, color=colours[i % 4])
        ws.cell(row=7, column=i + 1).border = Border(left=side, right=side, top=side, bottom=side)
    ws.cell(row=8, column=2).border = Border(diagonal=Side(style="thin"), diagonalUp=True,
                                             diagonalDown=True)

    # Rows 10-11: fills.
    ws.cell(row=10, column=1).fill = PatternFill("solid", fgColor="FFFFFF00")
    ws.cell(row=10, column=2).fill = PatternFill("solid", fgColor=Color(theme=5, tint=0.4))
    ws.cell(row=10, column=3).fill = PatternFill("solid", fgColor=Color(indexed=44))
    for i, pattern in enumerate(["gray125", "darkGrid", "lightTrellis", "darkDown"]):
        ws.cell(row=11, column=i + 1).fill = PatternFill(pattern, fgColor="FF1F4E79",
                                                         bgColor="FFDDEBF7")
    ws.cell(row=10, column=4).fill = GradientFill(stop=("FFFFFFFF", "FF4472C4"), degree=0)
    ws.cell(row=10, column=5).fill = GradientFill(type="path", stop=("FFFFFFFF", "FF70AD47"))
    ws.cell(row=10, column=6, value="On fill").fill = PatternFill("solid", fgColor="FF000000")
    ws.cell(row=10, column=6).font = Font(color="FFFFFFFF")

    # Rows 13-14: merges; row 15 hidden.
    ws.merge_cells("A13:C14")
    ws["A13"] = "Merged"
    ws["A13"].alignment = Alignment(horizontal="center", vertical="center")
    ws.merge_cells("E13:F13")
    ws["E13"] = "Filled merge"
    ws["E13"].fill = PatternFill("solid", fgColor="FFFCE4D6")
    ws["A15"] = "Hidden row"
    ws.row_dimensions[15].hidden = True

    # Rows 16-17: number formats with colours, and an overflowing text.
    values = [(-12.5, "0.00;[Red]-0.00"), (12.5, "[Blue]0.00"), (0.25, "0%"),
              (1234567.891, "#,##0.00"), (44927, "yyyy-mm-dd"), (123456789012, "0")]
    for i, (value, number_format) in enumerate(values):
        cell = ws.cell(row=16, column=i + 1, value=value)
        cell.number_format = number_format
    ws["A17"] = "A long text that runs over its empty neighbours"

    # Rows 19-23: conditional formats.
    for row in range(19, 24):
        ws.cell(row=row, column=1, value=row - 18)
        ws.cell(row=row, column=2, value=(row - 18) * 10)
        ws.cell(row=row, column=3, value=row - 21)
    ws.conditional_formatting.add("A19:A23", DataBarRule(start_type="min", end_type="max",
                                                         color="FF638EC6"))
    ws.conditional_formatting.add("B19:B23", ColorScaleRule(start_type="min", start_color="FFF8696B",
                                                            end_type="max", end_color="FF63BE7B"))
    ws.conditional_formatting.add("C19:C23", CellIsRule(operator="lessThan", formula=["0"],
                                                        fill=PatternFill("solid", bgColor="FFFFC7CE"),
                                                        font=Font(color="FF9C0006")))
    return wb


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    out.parent.mkdir(parents=True, exist_ok=True)
    build().save(out)
    print(out)


if __name__ == "__main__":
    main()
