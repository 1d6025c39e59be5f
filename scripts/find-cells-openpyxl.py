#!/usr/bin/env python3
"""Writes the Find fixture workbook, or lists the cells a plain search finds in it.

    find-cells-openpyxl.py write FILE
    find-cells-openpyxl.py search QUERY... FILE

`write` makes one sheet of texts, numbers under number formats, Booleans, dates and formulas
with openpyxl, then gives every formula the cached value a spreadsheet program would have
stored (openpyxl writes formulas without one). `search` prints, for each query, one line
"QUERY<TAB>A1 B2 ..." with the cells, in row-major order, whose stored value or cached formula
result contains the query ignoring case, each value spelled by Python's str().
"""
import datetime
import re
import shutil
import sys
import tempfile
import zipfile

# Cell, value, number format, and for a formula its cached value and the cached value's type.
CELLS = [
    ("A1", "Sum of sales", None, None),
    ("A2", 1, None, None),
    ("A3", 2, None, None),
    ("A4", 3, None, None),
    ("A5", "=SUM(A2:A4)", None, ("6", None)),
    ("B2", 0.5, "0%", None),
    ("B3", "=B2*1", "0.00", ("0.5", None)),
    ("B4", 50, "0%", None),
    ("B5", 1.05, None, None),
    ("C2", True, None, None),
    ("C3", "true story", None, None),
    ("C4", "=A2>0", None, ("1", "b")),
    ("D2", datetime.datetime(2024, 3, 5), "yyyy-mm-dd", None),
    ("D3", 2024, None, None),
    ("D4", "FY2024", None, None),
    ("D5", "=YEAR(D2)", None, ("2024", None)),
    ("E2", "=SUMPRODUCT(A2:A4,A2:A4)", None, ("14", None)),
    ("E3", "0.50", None, None),
    ("E4", "=CONCAT(\"x\",A2)", None, ("x1", "str")),
]


def write(path):
    import openpyxl

    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Data"
    for ref, value, number_format, _ in CELLS:
        cell = sheet[ref]
        cell.value = value
        if number_format:
            cell.number_format = number_format
    with tempfile.NamedTemporaryFile(suffix=".xlsx") as plain:
        book.save(plain.name)
        cached = {ref: result for ref, _, _, result in CELLS if result}
        with zipfile.ZipFile(plain.name) as source, zipfile.ZipFile(path, "w",
                                                                    zipfile.ZIP_DEFLATED) as out:
            for item in source.infolist():
                data = source.read(item.filename)
                if item.filename == "xl/worksheets/sheet1.xml":
                    data = with_cached_values(data.decode(), cached).encode()
                out.writestr(item, data)


def with_cached_values(xml, cached):
    def replace(match):
        ref, attributes, formula = match.group(1), match.group(2), match.group(3)
        value, kind = cached[ref]
        attributes = re.sub(r'\s+t="[^"]*"', "", attributes)
        typed = f' t="{kind}"' if kind else ""
        return f'<c r="{ref}"{attributes}{typed}><f>{formula}</f><v>{value}</v></c>'

    pattern = re.compile(r'<c r="([A-Z]+[0-9]+)"([^>]*)><f>(.*?)</f>(?:<v\s*/>|<v></v>)?</c>')
    return pattern.sub(replace, xml)


def search(queries, path):
    import openpyxl

    stored = openpyxl.load_workbook(path).worksheets[0]
    results = openpyxl.load_workbook(path, data_only=True).worksheets[0]
    for query in queries:
        folded = query.casefold()
        found = []
        for row in stored.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                texts = [str(cell.value)]
                if cell.data_type == "f":
                    result = results[cell.coordinate].value
                    if result is not None:
                        texts.append(str(result))
                if any(folded in text.casefold() for text in texts):
                    found.append(cell.coordinate)
        print(query + "\t" + " ".join(found))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "write":
        write(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "search":
        search(sys.argv[2:-1], sys.argv[-1])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
