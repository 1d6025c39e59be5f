#!/usr/bin/env python3
"""Prints Count and Sum of each column of the first worksheet of an XLSX file as openpyxl reads
it, for Tavelle's Count and Sum interop test.

    /usr/bin/python3 scripts/interop-column-summary.py FILE

One line per column holding a value: the column letter, the count and the sum (Python's shortest
text of the float), tab-separated, for the whole column; then the same for rows 1 to 60 with the
letter followed by "60". A cell counts when its value is a number: not a Boolean, a text, a
date, a time, a duration or an error. Cached formula results are read as stored; a formula
without a cached result (openpyxl writes none) is evaluated when it is arithmetic over cell
references and numbers (a referenced Boolean reads as 1 or 0, an empty cell as 0), and counts
only when that gives a number. Exits 77 without openpyxl."""
import datetime
import re
import sys

try:
    import openpyxl
    from openpyxl.utils import get_column_letter
except ImportError:
    sys.exit(77)

REFERENCE = re.compile(r"\$?([A-Z]{1,3})\$?([0-9]+)")
ARITHMETIC = re.compile(r"[0-9.eE+\-*/() ]*")


def number(value):
    if isinstance(value, bool) or value is None:
        return None
    if isinstance(value, (int, float)):
        return float(value)
    return None


def evaluate(formula, formulas, cached, seen=()):
    """The number an arithmetic formula gives, or None (an error, a text or an unknown form)."""
    body = formula[1:]
    failed = False

    def value_of(match):
        nonlocal failed
        key = match.group(1) + match.group(2)
        if key in seen:
            failed = True
            return "0"
        found = cell_number(key, formulas, cached, seen + (key,))
        if isinstance(cached.get(key), bool) and key not in formulas:
            return "1" if cached[key] else "0"  # arithmetic reads TRUE as 1
        if found is None:
            if cached.get(key) is None and formulas.get(key) is None:
                return "0"  # an empty cell reads as zero
            failed = True
            return "0"
        return repr(found)

    expression = REFERENCE.sub(value_of, body)
    if failed or not ARITHMETIC.fullmatch(expression):
        return None
    try:
        result = eval(expression, {"__builtins__": {}}, {})  # digits and operators only
    except ZeroDivisionError:
        return None
    return float(result)


def cell_number(key, formulas, cached, seen=()):
    formula = formulas.get(key)
    value = cached.get(key)
    if isinstance(formula, str) and formula.startswith("=") and value is None:
        return evaluate(formula, formulas, cached, seen)
    return number(value)


def main():
    path = sys.argv[1]
    cached_book = openpyxl.load_workbook(path, data_only=True)
    formula_book = openpyxl.load_workbook(path, data_only=False)
    cached_sheet = cached_book.worksheets[0]
    formula_sheet = formula_book.worksheets[0]
    cached, formulas = {}, {}
    for row in cached_sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                cached[cell.coordinate] = cell.value
    for row in formula_sheet.iter_rows():
        for cell in row:
            if isinstance(cell.value, str) and cell.value.startswith("="):
                formulas[cell.coordinate] = cell.value
    columns = {}
    for key in set(cached) | set(formulas):
        letters, digits = REFERENCE.fullmatch(key).groups()
        found = cell_number(key, formulas, cached)
        whole = columns.setdefault(letters, [0, 0.0, 0, 0.0])
        if found is not None:
            whole[0] += 1
            whole[1] += found
            if int(digits) <= 60:
                whole[2] += 1
                whole[3] += found
    for letters in sorted(columns, key=lambda text: (len(text), text)):
        count, total, first_count, first_total = columns[letters]
        print(f"{letters}\t{count}\t{total!r}")
        print(f"{letters}60\t{first_count}\t{first_total!r}")


if __name__ == "__main__":
    main()
