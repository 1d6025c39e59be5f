#!/usr/bin/env python3
"""Reads the cell values of an .xlsx/.xlsm package with another program and prints them in one
plain form, so tests can hold what we wrote against what other readers see:

    scripts/interop-read-back.py openpyxl|openpyxl-arrays|ssconvert|ssconvert-shown|soffice FILE
    scripts/interop-read-back.py soffice|soffice-stored FILE FILE...

One line per non-empty cell, sheets in workbook order, rows then columns:

    sheet <TAB> cell <TAB> kind <TAB> value

soffice-stored prints what LibreOffice shows with its default settings, which keep the results
a file stores instead of calculating. ssconvert-shown prints what Gnumeric shows without calculating, each field of kind ?, so the
values a file caches for formulas Gnumeric cannot calculate are read too. openpyxl-arrays prints
instead one line per array formula, of kind a, whose value is its range,
a space and its formula text as openpyxl gives it. The kind is what the reader holds: n (number), s (text), b (Boolean), e (error), or ? where
the reader gives only text (LibreOffice's CSV, and Gnumeric's for formula results). Values as
the reader gives them, unformatted: numbers in Python's repr (CSV: the reader's own text), TRUE
and FALSE, error codes, texts as they are. Dates are serial numbers, except from LibreOffice,
which writes them as ISO dates. Tab, line feed, carriage return and backslash in a sheet name or
value are written \\t, \\n, \\r and \\\\.

Exit status: 0 when read; 77 when the program is not installed (tests skip); 3 when the program
printed warnings (shown on stderr), after the lines; 1 when it failed to read the file.
openpyxl must be Debian's (python3-openpyxl); run this with /usr/bin/python3."""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

from peer_readers import (SKIP, WARNED, column_name, escaped, load_openpyxl, openpyxl_cells,
                          sheet_names, soffice_csv, ssconvert_csv)


def print_cell(sheet, row, column, kind, value):
    print(f"{escaped(sheet)}\t{column_name(column)}{row}\t{kind}\t{escaped(value)}")


def read_openpyxl(path):
    try:
        workbook, warnings = load_openpyxl(path, data_only=True)
    except ImportError:
        return SKIP
    for warning in warnings:
        sys.stderr.write(warning + "\n")
    for sheet, row, column, kind, value in openpyxl_cells(workbook):
        print_cell(sheet, row, column, kind, value)
    return 0


def read_openpyxl_arrays(path):
    try:
        import openpyxl
    except ImportError:
        return SKIP
    workbook = openpyxl.load_workbook(path)
    for sheet in workbook.worksheets:
        # Newer openpyxl gives an array formula as an object with its range; older versions
        # keep the formula's attributes beside the sheet.
        attributes = getattr(sheet, "formula_attributes", {})
        for row in sheet.iter_rows():
            for cell in row:
                value = cell.value
                if hasattr(value, "ref") and hasattr(value, "text"):
                    print_cell(sheet.title, cell.row, cell.column, "a",
                               f"{value.ref} {value.text}")
                elif attributes.get(cell.coordinate, {}).get("t") == "array":
                    ref = attributes[cell.coordinate].get("ref")
                    print_cell(sheet.title, cell.row, cell.column, "a", f"{ref} {value}")
    return 0


def print_csv(sheet, path):
    with open(path, newline="", encoding="utf-8") as f:
        for row_index, row in enumerate(csv.reader(f), start=1):
            for column_index, value in enumerate(row, start=1):
                if value != "":
                    print_cell(sheet, row_index, column_index, "?", value)


def gnumeric_cells(path):
    """Per sheet name, {(row, column): (kind, value)} of the cells of a .gnumeric file, 1-based;
    kind is None for a formula (Gnumeric stores no result for it)."""
    import gzip
    from xml.etree import ElementTree
    kinds = {"20": "b", "30": "n", "40": "n", "50": "e", "60": "s"}
    namespace = "{http://www.gnumeric.org/v10.dtd}"
    root = ElementTree.fromstring(gzip.open(path).read())
    sheets = {}
    for sheet in root.iter(namespace + "Sheet"):
        cells = {}
        for cell in sheet.iter(namespace + "Cell"):
            key = (int(cell.get("Row")) + 1, int(cell.get("Col")) + 1)
            cells[key] = (kinds.get(cell.get("ValueType")), cell.text or "")
        sheets[sheet.find(namespace + "Name").text] = cells
    return sheets


def read_gnumeric(path, recalculate, print_sheet):
    """Converts the package with Gnumeric twice: to its own format, which gives kinds,
    positions and stored values (an array formula is one cell with its size), and to a raw CSV
    per sheet (named by sheet number), which starts at the sheet's first used row and column and
    gives the values Gnumeric shows, after recalculating when asked. Calls
    print_sheet(name, cells, top, left, shown rows) for each sheet that has cells."""
    if shutil.which("ssconvert") is None:
        return SKIP
    with tempfile.TemporaryDirectory() as directory:
        native = os.path.join(directory, "book.gnumeric")
        warnings = ""
        for convert in (lambda: subprocess.run(["ssconvert", path, native], capture_output=True,
                                               text=True),
                        lambda: ssconvert_csv(path, directory, recalculate)):
            result = convert()
            if result.returncode != 0:
                sys.stderr.write(result.stderr)
                return 1
            warnings += result.stderr
        sheets = gnumeric_cells(native)
        for index, name in enumerate(sheet_names(path)):
            cells = sheets.get(name, {})
            if not cells:
                continue
            top = min(row for row, _ in cells)
            left = min(column for _, column in cells)
            with open(os.path.join(directory, f"{index}.csv"), newline="",
                      encoding="utf-8") as f:
                shown = list(csv.reader(f))
            print_sheet(name, cells, top, left, shown)
        if warnings.strip():
            sys.stderr.write(warnings)
            return WARNED
    return 0


def read_ssconvert(path):
    # Kinds and stored values from Gnumeric's own format; formula results from the CSV.
    def print_sheet(name, cells, top, left, shown):
        for (row, column), (kind, value) in sorted(cells.items()):
            if kind is None:
                line = shown[row - top] if row - top < len(shown) else []
                value = line[column - left] if column - left < len(line) else ""
                kind = "?"
            print_cell(name, row, column, kind, value)
    return read_gnumeric(path, True, print_sheet)


def read_ssconvert_shown(path):
    # Only what Gnumeric shows, without calculating: every non-empty CSV field.
    def print_sheet(name, cells, top, left, shown):
        for row_index, row in enumerate(shown):
            for column_index, value in enumerate(row):
                if value != "":
                    print_cell(name, top + row_index, left + column_index, "?", value)
    return read_gnumeric(path, False, print_sheet)


def read_soffice_stored(*paths):
    """As soffice, with LibreOffice's default settings, which show the results a file stores
    rather than calculating them."""
    return read_soffice(*paths, recalculate=False)


def read_soffice(*paths, recalculate=True):
    """One LibreOffice run converts every file. With more than one file, each file's lines
    follow a line "file <TAB> name <TAB> its sheet names joined by /" (names escaped), or
    "file <TAB> name <TAB> not converted" when LibreOffice wrote nothing for it."""
    stems = [os.path.splitext(os.path.basename(path))[0] for path in paths]
    if len(set(stems)) != len(stems):
        sys.stderr.write("soffice: the files must have different names\n")
        return 2
    with tempfile.TemporaryDirectory() as directory:
        result = soffice_csv(paths, directory, recalculate)
        if result is None:
            return SKIP
        missing = 0
        for path, stem in zip(paths, stems):
            try:
                names = sheet_names(path)
            except Exception as error:  # not a package LibreOffice could have read either
                sys.stderr.write(f"{path}: {error}\n")
                names = []
            found = 0
            lines = []
            for name in names:
                output = os.path.join(directory, "out", f"{stem}-{name}.csv")
                if os.path.exists(output):
                    lines.append((name, output))
                    found += 1
            if len(paths) > 1:
                header = "/".join(escaped(name) for name in names) if found else "not converted"
                print(f"file\t{escaped(stem)}\t{header}")
            for name, output in lines:
                print_csv(name, output)
            missing += found == 0
        if result.returncode != 0 or missing:
            sys.stderr.write(result.stdout + result.stderr)
            return 1
    return 0


def main():
    readers = {"openpyxl": read_openpyxl, "openpyxl-arrays": read_openpyxl_arrays,
               "ssconvert": read_ssconvert, "ssconvert-shown": read_ssconvert_shown,
               "soffice": read_soffice, "soffice-stored": read_soffice_stored}
    if len(sys.argv) < 3 or sys.argv[1] not in readers or (
            len(sys.argv) > 3 and not sys.argv[1].startswith("soffice")):
        sys.stderr.write(__doc__)
        return 2
    return readers[sys.argv[1]](*sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
