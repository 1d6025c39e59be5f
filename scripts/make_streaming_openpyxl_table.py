#!/usr/bin/python3
"""Makes the fixtures of the XLSX row reader's peer comparison and the table of what openpyxl's
read-only mode reads from them and from a few corpus packages of different producers.

Run once, from the repository root, with Debian's python3-openpyxl and python3-xlsxwriter:
    /usr/bin/python3 scripts/make_streaming_openpyxl_table.py ../shared/corpus

It writes DovevADAZ/tests/testdata/streaming/*.xlsx (the fixtures, made with XlsxWriter and
openpyxl; what neither writes, rows and cells without "r" and a phonetic run, is edited into the
XML of an XlsxWriter file) and DovevADAZ/tests/testdata/streaming/openpyxl-read-only.tsv.

Rows (tab-separated; in texts, backslash, tab, line feed and carriage return are written as
\\\\, \\t, \\n and \\r):
    package  <path>
    skipped  <path>     (openpyxl cannot open it)
    cell     <path>  <sheet>  <A1>  <kind>  <value>  <formula>
<path> is "testdata:<name>" for a fixture and the path under the corpus otherwise. Kinds: n (value:
the number), s (the text), b (1 or 0), e (the error text), d (a date, time or duration as its
serial number in the workbook's date system), z (no value). A formula cell's value is the cached
one (read with data_only) and <formula> its text without "="; "-" for no formula. Cells openpyxl
gives no value and no formula are left out (read-only mode also yields empty cells for gaps).
Only the first 300 cells of a sheet are listed, and no text longer than 500 characters.
"""
import datetime
import io
import os
import re
import sys
import zipfile

import openpyxl
import xlsxwriter
from openpyxl.utils.datetime import to_excel

MAX_CELLS = 300
MAX_TEXT = 500
OUT = os.path.join("DovevADAZ", "tests", "testdata", "streaming")

# Packages of several producers from the shared corpus.
CORPUS = [
    "XlsxWriter/rich_string01.xlsx",
    "PhpSpreadsheet/issue.3720.xlsx",
    "sheetjs-test_files/1904.xlsx",
    "sheetjs-test_files/LONumbers.xlsx",
    "sheetjs-test_files/wps-write.xlsx",
    "sheetjs-test_files/phonetic_text.xlsx",
    "sheetjs-test_files/xlsx-stream-d-date-cell.xlsx",
    "calamine/date_1904.xlsx",
    "calamine/inlineStr_cdata.xlsx",
    "calamine/rph.xlsx",
    "calamine/nonstandard-xml-ns-prefix.xlsx",
]


def escaped(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def make_inline(path):
    """Inline strings and rich text (constant-memory mode writes every string inline), numbers,
    Booleans, an error and formulas with cached results."""
    book = xlsxwriter.Workbook(path, {"constant_memory": True})
    sheet = book.add_worksheet("Inline")
    bold = book.add_format({"bold": True})
    red = book.add_format({"font_color": "red", "italic": True})
    sheet.write_string(0, 0, "plain inline")
    sheet.write_rich_string(0, 1, "a ", bold, "bold", " word")
    sheet.write_rich_string(0, 2, red, "red", " and plain")
    sheet.write_string(0, 3, "  spaced  ")
    sheet.write_number(1, 0, 42)
    sheet.write_number(1, 1, -0.125)
    sheet.write_number(1, 2, 1.5e300)
    sheet.write_boolean(1, 3, True)
    sheet.write_boolean(1, 4, False)
    sheet.write_formula(2, 0, "=A2*2", None, 84)
    sheet.write_formula(2, 1, '="x"&"y"', None, "xy")
    sheet.write_formula(2, 2, "=1/0", None, "#DIV/0!")
    sheet.write_string(3, 0, "line\nbreak")
    book.close()


def make_dates(path, date_1904):
    """Dates, times, date-times and durations under date and duration formats, row by row (the
    constant-memory mode writes each row once)."""
    book = xlsxwriter.Workbook(path, {"date_1904": date_1904, "constant_memory": True})
    sheet = book.add_worksheet("Dates")
    day, time, stamp, hours, minutes, short = [
        book.add_format({"num_format": code})
        for code in ("yyyy-mm-dd", "hh:mm:ss", "yyyy-mm-dd hh:mm", "[h]:mm:ss", "[mm]:ss",
                     "d-mmm-yy")]
    rows = [
        (datetime.datetime(2024, 2, 29), 0.75, 1.5, 0.01),
        (datetime.datetime(1904, 1, 1, 6, 30), 0.5, 30.25, 2.0),
        (datetime.datetime(1999, 12, 31, 23, 59, 59), 0.0, 0.0, 1e-9),
        (datetime.datetime(1904, 1, 2), 0.999, 100000.5, 0.5),
    ]
    for row, (moment, clock, elapsed, brief) in enumerate(rows):
        sheet.write_datetime(row, 0, moment, day)
        sheet.write_number(row, 1, clock, time)
        sheet.write_datetime(row, 2, moment, stamp)
        sheet.write_number(row, 3, elapsed, hours)
        sheet.write_number(row, 4, brief, minutes)
        sheet.write_datetime(row, 5, moment, short)
    book.close()


def make_openpyxl(path):
    """A workbook openpyxl writes itself: shared strings, dates and a duration."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Peer"
    sheet["A1"] = "shared"
    sheet["B1"] = "shared"
    sheet["C1"] = 7
    sheet["A2"] = datetime.datetime(2001, 2, 3, 4, 5, 6)
    sheet["B2"] = datetime.date(1970, 1, 1)
    sheet["C2"] = datetime.timedelta(hours=36, minutes=30)
    sheet["D2"] = datetime.time(18, 0)
    sheet["A3"] = "=C1*3"
    sheet["B3"] = True
    book.save(path)


def make_without_refs(path):
    """An XlsxWriter sheet whose XML is edited: the second and fourth rows and some cells lose
    "r", and one inline string gets a phonetic run."""
    buffer = io.BytesIO()
    book = xlsxwriter.Workbook(buffer, {"constant_memory": True})
    sheet = book.add_worksheet("NoRefs")
    for row in range(5):
        for column in range(4):
            if (row + column) % 3 != 2:
                sheet.write_number(row, column, row * 10 + column)
    sheet.write_string(5, 0, "kanji")
    sheet.write_string(5, 2, "after")
    book.close()
    source = zipfile.ZipFile(io.BytesIO(buffer.getvalue()))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            data = source.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                xml = data.decode("utf-8")
                xml = re.sub(r'<row r="(2|4)"', "<row", xml)
                xml = re.sub(r'<c r="[BD]3"', "<c", xml)
                xml = re.sub(r'<c r="C5"', "<c", xml)
                xml = xml.replace("<is><t>kanji</t></is>",
                                  '<is><t>kanji</t><rPh sb="0" eb="5"><t>KANA</t></rPh>'
                                  "<phoneticPr fontId=\"0\"/></is>")
                data = xml.encode("utf-8")
            target.writestr(item, data)


FIXTURES = [
    ("inline-rich.xlsx", make_inline),
    ("dates-1900.xlsx", lambda path: make_dates(path, False)),
    ("dates-1904.xlsx", lambda path: make_dates(path, True)),
    ("openpyxl-written.xlsx", make_openpyxl),
    ("no-refs-phonetic.xlsx", make_without_refs),
]


def value_fields(cell, epoch):
    value = cell.value
    if value is None:
        return "z", ""
    if isinstance(value, bool):
        return "b", "1" if value else "0"
    if isinstance(value, int):
        return "n", str(value)
    if isinstance(value, float):
        return "n", repr(value)
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return "d", repr(float(to_excel(value, epoch)))
    text = str(value)
    if len(text) > MAX_TEXT:
        return None
    return ("e" if cell.data_type == "e" else "s"), escaped(text)


def table_rows(full, label):
    formulas = openpyxl.load_workbook(full, read_only=True, data_only=False)
    values = openpyxl.load_workbook(full, read_only=True, data_only=True)
    lines = []
    for sheet in formulas.worksheets:
        if not hasattr(sheet, "iter_rows"):
            continue
        cached_rows = values[sheet.title].iter_rows()
        count = 0
        for row in sheet.iter_rows():
            cached = next(cached_rows, ())
            by_place = {(c.row, c.column): c for c in cached if hasattr(c, "column")}
            for cell in row:
                if not hasattr(cell, "column") or count >= MAX_CELLS:
                    continue
                value = by_place.get((cell.row, cell.column))
                formula = "-"
                if isinstance(cell.value, str) and cell.data_type == "f":
                    formula = escaped(cell.value[1:]) if len(cell.value) > 1 else "-"
                fields = value_fields(value, values.epoch) if value is not None else ("z", "")
                if fields is None or (fields[0] == "z" and formula == "-"):
                    continue
                count += 1
                lines.append("\t".join(["cell", label, escaped(sheet.title), cell.coordinate,
                                        fields[0], fields[1], formula]))
    return lines


def main(corpus):
    os.makedirs(OUT, exist_ok=True)
    packages = []
    for name, make in FIXTURES:
        path = os.path.join(OUT, name)
        make(path)
        packages.append((path, "testdata:" + name))
    for path in CORPUS:
        packages.append((os.path.join(corpus, path), path))
    with open(os.path.join(OUT, "openpyxl-read-only.tsv"), "w", encoding="utf-8") as table:
        for full, label in packages:
            try:
                lines = table_rows(full, label)
            except Exception:  # noqa: BLE001 - a package openpyxl refuses is skipped
                table.write("skipped\t%s\n" % label)
                continue
            table.write("package\t%s\n" % label)
            for line in lines:
                table.write(line + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
