#!/usr/bin/env python3
"""Writes a workbook of nested row and column groups with openpyxl and prints its outline bands.

    python3 scripts/interop-outline-bands.py FILE

FILE is written with three sheets: "Rows" (nested row groups, levels 1 to 7, some collapsed and
hidden), "Columns" (the same for columns) and "Both" (rows and columns, with gaps between
groups), all from a fixed seed. The file is then read back with openpyxl and, for each sheet,
one line per band is printed: the sheet name, then the band's axis ("true" for columns), level,
first and last number and "hidden" or "shown", colon-separated. A band is a run of consecutive
rows (columns) whose outline level is at least the band's level; a row (column) of a lower level
or without settings ends a run. All row bands come first, level 1 before level 2, each level top
to bottom, then the column bands in the same order.
"""
import random
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def nested_groups(rng, first, last, level, out):
    """Fills `out` (number -> level) with groups nested inside first..last, down to level 7."""
    position = first
    while position <= last and level <= 7:
        start = position + rng.randint(0, 2)
        end = min(last, start + rng.randint(2, max(2, (last - first) * 2 // 3)))
        if start > end:
            break
        for number in range(start, end + 1):
            out[number] = max(out.get(number, 0), level)
        if end - start >= 2:
            nested_groups(rng, start + 1, end - 1, level + 1, out)
        position = end + 2


def chain(first, out):
    """Groups nested seven deep from `first`: level L over first + L ... first + 30 - L."""
    for level in range(1, 8):
        for number in range(first + level, first + 31 - level):
            out[number] = max(out.get(number, 0), level)


def write(path):
    rng = random.Random(20261215)
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, rows, columns in (("Rows", True, False), ("Columns", False, True),
                                ("Both", True, True)):
        sheet = book.create_sheet(name)
        sheet["A1"] = name
        if rows:
            levels = {}
            nested_groups(rng, 2, 120, 1, levels)
            chain(130, levels)
            for number, level in sorted(levels.items()):
                dimension = sheet.row_dimensions[number]
                dimension.outline_level = level
                # The deepest groups are collapsed: their rows hidden, the row after marked.
                if level >= 5 or rng.random() < 0.1:
                    dimension.hidden = True
                if level == 7:
                    sheet.row_dimensions[number + 1].collapsed = True
        if columns:
            levels = {}
            nested_groups(rng, 2, 90, 1, levels)
            chain(100, levels)
            for number, level in sorted(levels.items()):
                letter = get_column_letter(number)
                sheet.column_dimensions[letter].outline_level = level
                sheet.column_dimensions[letter].hidden = level >= 6 or rng.random() < 0.1
    book.save(path)


def bands(levels):
    """The bands of a map number -> (level, hidden)."""
    found = []
    deepest = max((level for level, _ in levels.values()), default=0)
    for level in range(1, deepest + 1):
        run = None
        for number in sorted(levels):
            at, hidden = levels[number]
            if at < level:
                continue
            if run and number == run[1] + 1:
                run = [run[0], number, run[2] or hidden]
                continue
            if run:
                found.append((level, *run))
            run = [number, number, hidden]
        if run:
            found.append((level, *run))
    return found


def read(path):
    book = openpyxl.load_workbook(path)
    for sheet in book.worksheets:
        rows = {number: (dimension.outline_level or 0, bool(dimension.hidden))
                for number, dimension in sheet.row_dimensions.items()
                if dimension.outline_level or dimension.hidden}
        columns = {}
        for dimension in sheet.column_dimensions.values():
            if not (dimension.outline_level or dimension.hidden):
                continue
            for number in range(dimension.min, dimension.max + 1):
                columns[number] = (dimension.outline_level or 0, bool(dimension.hidden))
        for axis, levels in (("false", rows), ("true", columns)):
            for level, first, last, hidden in bands(levels):
                print(f"{sheet.title}:{axis}:{level}:{first}:{last}:"
                      f"{'hidden' if hidden else 'shown'}")


def main():
    write(sys.argv[1])
    read(sys.argv[1])


if __name__ == "__main__":
    main()
