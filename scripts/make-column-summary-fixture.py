#!/usr/bin/env python3
"""Writes Tavelle/tests/testdata/column-summary.xlsx with openpyxl: columns of numbers, texts,
Booleans, dates and times, errors and formulas, and a column of 5,000 numbers, for the Count and
Sum interop test (scripts/interop-column-summary.py computes the expected figures).

    /usr/bin/python3 scripts/make-column-summary-fixture.py

openpyxl writes no cached values for formulas, so the formulas here are plain arithmetic that
the reading script evaluates itself."""
import datetime
import pathlib

import openpyxl

OUT = pathlib.Path(__file__).resolve().parent.parent / "Tavelle/tests/testdata/column-summary.xlsx"

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Mixed"
columns = {
    "A": [1, 2.5, -3, 1e6, 0.1, 0.2, "text", None, 7],
    "B": ["12", 3, True, False, 4, " 5 ", "1e3"],
    "C": [datetime.date(2024, 1, 31), datetime.datetime(2023, 5, 6, 7, 8, 9),
          datetime.time(12, 30), 5, datetime.timedelta(hours=36)],
    "D": ["#N/A", "#DIV/0!", 8, "#VALUE!", 9],
    "E": ["=A1*2", "=A2+A3", "=A7*2", "=B2/0", "=C4-1", "=A1+B3"],
}
for letter, values in columns.items():
    for row, value in enumerate(values, start=1):
        sheet[f"{letter}{row}"] = value
# Past 4,096 cells, so that a whole-column selection counts the stored cells only.
for row in range(1, 5001):
    sheet[f"F{row}"] = row * 0.5 if row % 7 else f"t{row}"
book.save(OUT)
print(f"wrote {OUT}")
