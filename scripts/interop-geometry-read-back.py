#!/usr/bin/env python3
"""Reads the column widths, row heights, hidden flags and sheet format of .xlsx/.xlsm packages
with openpyxl and prints the size of each column and row in points, as the sheet geometry of the
display computes them, so a test can hold the geometry built from our reader's model against
another reader's view of the same file:

    scripts/interop-geometry-read-back.py FILE...

The rules: the default column width is the sheet's defaultColWidth, or when absent or not
finite the width baseColWidth gives (base x 7 + 5 pixels rounded up to a multiple of 8, back in
characters to the hundredth: 8.43 for base 8), 0 when negative, at most 255; the default row height is defaultRowHeight, 15 pt
when not finite, 0 when negative, at most 409. A hidden column has no width; otherwise its
width w in characters (its own, else the default, repaired the same way) is w x 12 pixels below
one character and w x 7 + 5 from one, rounded half away from zero, a pixel being 0.75 pt. A row
is hidden when its dimension says so, or when it has none and the sheet format's zeroHeight is
set; otherwise its height is its own (repaired like the default) or the default. Rows that hold
a cell whose font is larger than 11.5 pt are left out: such fonts raise rows without a height
of their own, which openpyxl does not model.

Lines, tab-separated, for each file in the order given:

    workbook <TAB> path <TAB> ok | unreadable
    sheet <TAB> name <TAB> rows <TAB> columns        (each worksheet openpyxl opens, in order)
    column <TAB> index <TAB> points                  (columns 1 to `columns`; points - when
                                                      unknown, see below)
    row <TAB> index <TAB> points                     (row 1, the last row and every row with a
                                                      dimension, ascending)

`rows` and `columns` are the last used row and column or the last with a dimension, whichever
is larger. openpyxl gives a column element without a width its own stand-in, 13 characters, so a
visible column of width 13 is printed as unknown. Tab, line feed, carriage return and backslash in names are written \\t, \\n, \\r and
\\\\. Points are Python floats.

Exit status: 0 when done (unreadable files included); 77 when openpyxl is not installed (tests
skip). openpyxl must be Debian's (python3-openpyxl); run this with /usr/bin/python3."""
import math
import sys
import warnings

SKIP = 77
ROW_CAP = 409.0
WIDTH_CAP = 255.0
LARGEST_PLAIN_FONT = 11.5
# What openpyxl reads for a column element that has no width.
OPENPYXL_MISSING_WIDTH = 13


def escaped(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def repaired(size, fallback, cap):
    if size is None or not math.isfinite(size):
        return fallback
    return min(max(size, 0.0), cap)


def column_points(characters):
    if not characters > 0:
        return 0.0
    pixels = characters * 12 if characters < 1 else characters * 7 + 5
    return math.floor(pixels + 0.5) * 0.75


def large_font_rows(sheet):
    rows = set()
    for (row, _), cell in sheet._cells.items():
        # A cell without a format of its own still shows the workbook's first font.
        size = cell.font.sz
        try:
            if size is not None and float(size) > LARGEST_PLAIN_FONT:
                rows.add(row)
        except (TypeError, ValueError):
            pass
    return rows


def base_width(base):
    """The default width in characters that a base width gives."""
    base = min(max(int(8 if base is None else base), 0), 255)
    pixels = (base * 7 + 5 + 7) // 8 * 8
    return round((pixels - 5) / 7, 2)


def print_sheet(sheet):
    sheet_format = sheet.sheet_format
    default_width = repaired(
        None if sheet_format.defaultColWidth is None else float(sheet_format.defaultColWidth),
        base_width(sheet_format.baseColWidth), WIDTH_CAP)
    default_height = repaired(float(sheet_format.defaultRowHeight), 15.0, ROW_CAP)
    zero_height = bool(sheet_format.zeroHeight)

    columns = {}
    for dimension in sheet.column_dimensions.values():
        if dimension.min is None or dimension.max is None:
            continue
        for index in range(dimension.min, dimension.max + 1):
            columns[index] = dimension
    rows = {index: dimension for index, dimension in sheet.row_dimensions.items()}
    used_rows = max((row for row, _ in sheet._cells), default=0)
    used_columns = max((column for _, column in sheet._cells), default=0)
    row_count = max([1, used_rows] + list(rows))
    column_count = max([1, used_columns] + list(columns))

    print("\t".join(["sheet", escaped(sheet.title), str(row_count), str(column_count)]))
    for index in range(1, column_count + 1):
        dimension = columns.get(index)
        if dimension is not None and dimension.hidden:
            points = repr(0.0)
        elif dimension is not None and dimension.width == OPENPYXL_MISSING_WIDTH:
            points = "-"
        else:
            width = default_width
            if dimension is not None and dimension.width is not None:
                width = repaired(float(dimension.width), default_width, WIDTH_CAP)
            points = repr(column_points(width))
        print("\t".join(["column", str(index), points]))

    skipped = large_font_rows(sheet)
    for index in sorted({1, row_count} | set(rows)):
        if index < 1 or index in skipped:
            continue
        dimension = rows.get(index)
        if dimension is None:
            points = 0.0 if zero_height else default_height
        elif dimension.hidden:
            points = 0.0
        elif dimension.ht is None:
            points = default_height
        else:
            points = repaired(float(dimension.ht), default_height, ROW_CAP)
        print("\t".join(["row", str(index), repr(points)]))


def main(paths):
    try:
        import openpyxl
    except ImportError:
        return SKIP
    for path in paths:
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                workbook = openpyxl.load_workbook(path)
        except Exception:  # any failure to open: the file is not compared
            print("\t".join(["workbook", escaped(path), "unreadable"]))
            continue
        print("\t".join(["workbook", escaped(path), "ok"]))
        for sheet in workbook.worksheets:
            print_sheet(sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
