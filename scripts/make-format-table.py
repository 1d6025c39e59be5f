#!/usr/bin/env python3
"""Writes the codes x values display table, rendered once by Gnumeric's TEXT function.

Each line is "<code>\t<value>\t<text>". Run from the repository root with gnumeric installed
(apt-get install gnumeric):
    python3 scripts/make-format-table.py > ExcelEngine/tests/testdata/numberformat/format-reference.tsv

Left out, because our rendering deliberately differs:
- the sign of a negative number that a section without a condition takes after the
  conditions ([>100]0.0;0 shows -5 as 5, as LibreOffice does);
- decimals without integer placeholders keep the integer digits (.00 shows 1.5 as 1.50, as
  LibreOffice and Excel do);
- a zero integer part under "?" is a space, and a group separator beside "?" padding a space
  too (? shows 0 as a space, ?,??? shows 5 as "    5"), as LibreOffice shows them;
- "@" in a single-section code for a number, and General itself (its own table compares it);
- serial numbers before 1900-03-01, where the fictitious 29 February 1900 shifts the days;
- the width of [hh], [mm] and [ss] (total units are never padded);
- an escaped "\\%" is literal text and does not multiply by 100;
- "_" and "*" take no room in display text (the reference shows "_(" as a space).
"""
import csv
import io
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

NUMBER_CODES = [
    "0", "0.00", "#,##0", "#,##0.00", "0%", "0.00%", "0.0", "000", "#,##0,", "0.0,,",
    "0.00E+00", "#,##0.00;(#,##0.00)", "0;-0;\"zero\"", "0;(0)", "0;;",
    "\"Total \"0.0", "0.0\" kg\"", "[Red]0.00", "[Blue]#,##0;[Red]-#,##0",
    "[$€-407]#,##0.00", "$#,##0.00", "#,##0.000", "0.0000", "\\$0.00",
]
NUMBER_VALUES = [
    "0", "1", "-1", "0.5", "-0.5", "2.5", "3.14159", "0.125", "0.999", "12345.678",
    "-12345.678", "1234567.891", "123456789", "45000.75", "61.5", "0.0416666", "100", "-2.25",
]
# Date and time codes meet serial numbers from 1900-03-01 on, at whole seconds.
DATE_CODES = [
    "yyyy-mm-dd", "d-mmm-yy", "dd/mm/yyyy", "m/d/yyyy", "mmmm d, yyyy", "dddd", "ddd dd mmm",
    "h:mm", "hh:mm:ss", "h:mm AM/PM", "hh:mm:ss AM/PM", "mm:ss", "yyyy-mm-dd hh:mm",
    "[$-409]mmmm d, yyyy;@", "\"on \"d mmm yyyy",
]
DATE_VALUES = [
    "61", "61.5", "1000.25", "36526", "45000.75", "45292.5625", "45678.0006944444",
    "60000.9993055556", "2958465.5",
]
# Elapsed codes with single-letter units, whose width the reference does not pad.
ELAPSED_CODES = ["[h]:mm:ss", "[h]:mm", "[m]:ss", "[s]"]
ELAPSED_VALUES = ["0", "0.25", "1", "1.5", "2.0006944444", "0.0006944444", "100.75"]
# Sections, points and scaling commas among the placeholders, elapsed codes read as written,
# and minutes and the A/P marker of the clock, as pairs.
PAIRS = [
    ("#,##.#", "1234567"), ("#,##.#", "-1234567"), ("#,.#,", "1234567"), ("#,##0,.00", "1234567"),
    (".00", "0.5"), ("[<1]0.00;#,##0", "1234"),
    ("[<1000]0;[<1000000]0.0,\"K\";0.0,,\"M\"", "2500000"),
    ("[>=100][Red]0;[<0][Blue]0;0.00", "5"), ("[>=100][Red]0;[<0][Blue]0;0.00", "-3"),
    ("[>100]0.0;0", "5"), ("[h]", "2.5"), ("[m]", "0.5"), ("[h] \"h\"", "61"),
    ("-[h]:mm", "0.5"), ("[h]:ss", "0.5"), ("[hh]", "0.1"),
    ("h:mm A/P", "0.75"), ("h:mm a/p", "0.25"), ("HHMM", "0.3"), ("hh mm", "61.06"),
    ("s m", "0.3"), ("mmss.0", "45218.679131"),
    # A day before an elapsed unit is the day of the month, the hours beside it in total.
    ("d [h]:mm", "1.25"), ("dd [h]:mm", "2.5"), ("d [hh]:mm", "40.5"), ("d [mm]", "40.5"),
    ("[h] d", "35.25"),
    # A negative number under a conditioned second section that holds.
    ("0;[<-10]\"neg\";0.0", "-50"),
]


def formula_text(code):
    # Gnumeric's formula strings take no doubled quotes, so quotes are joined in with CHAR(34).
    return '"' + '"&CHAR(34)&"'.join(code.split('"')) + '"'


def main():
    rows = [(code, value) for code in NUMBER_CODES for value in NUMBER_VALUES]
    rows += [(code, value) for code in DATE_CODES for value in DATE_VALUES]
    rows += [(code, value) for code in ELAPSED_CODES for value in ELAPSED_VALUES]
    rows += PAIRS
    cells = []
    for index, (code, value) in enumerate(rows):
        formula = '=TEXT({},{})'.format(value, formula_text(code))
        cells.append('<gnm:Cell Row="{}" Col="0">{}</gnm:Cell>'.format(index, escape(formula)))
    workbook = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">'
        '<gnm:SheetNameIndex><gnm:SheetName>S</gnm:SheetName></gnm:SheetNameIndex>'
        '<gnm:Sheets><gnm:Sheet><gnm:Name>S</gnm:Name><gnm:MaxCol>1</gnm:MaxCol>'
        '<gnm:MaxRow>{}</gnm:MaxRow><gnm:Cells>{}</gnm:Cells></gnm:Sheet></gnm:Sheets>'
        '</gnm:Workbook>\n'.format(len(rows), "".join(cells)))
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "table.gnumeric")
        target = os.path.join(folder, "table.csv")
        with open(source, "w", encoding="utf-8") as out:
            out.write(workbook)
        subprocess.run(["ssconvert", source, target], check=True, capture_output=True)
        with open(target, encoding="utf-8", newline="") as text:
            rendered = [line[0] if line else "" for line in csv.reader(text)]
    rendered += [""] * (len(rows) - len(rendered))
    out = io.StringIO()
    for (code, value), text in zip(rows, rendered):
        out.write("{}\t{}\t{}\n".format(code, value, text))
    sys.stdout.write(out.getvalue())


if __name__ == "__main__":
    main()
