#!/usr/bin/env python3
"""Writes the values x codes display table as LibreOffice shows the same cells.

    python3 scripts/make-libreoffice-format-table.py \
        > ExcelEngine/tests/testdata/numberformat/libreoffice-format-reference.tsv

Each line is "<value>\t<code>\t<text>". Every row becomes one cell of an XLSX workbook (written
with openpyxl), holding the value under the code as its number format; soffice --headless turns
the workbook into CSV with the cells' texts as shown, which are copied out unchanged, spaces
included. Needs /usr/bin/python3 with openpyxl, and LibreOffice (run with a user profile of its
own, so that it neither disturbs nor waits for another instance).

ReferenceTableTest compares our display texts with this table; the rows where ours differ from
LibreOffice's on purpose are listed there with the reason.
"""
import csv
import os
import subprocess
import sys
import tempfile

from openpyxl import Workbook

ROWS = [
    # Fractions: the whole part, the literal text between the parts and "?" padding as written.
    ("2.25", "# ?/4"), ("-2.25", "# ?/4"), ("3", "# ?/4"), ("2.25", "?/4"), ("2.25", "# ??/4"),
    ("0.75", "# ?/?"), ("-0.75", "# ?/?"), ("5", "# ?/?"), ("5.5", "# ?/?"), ("1.999", "# ?/?"),
    ("0", "# ?/?"), ("0.0001", "# ?/?"), ("1.5", "?/?"), ("7", "?/?"), ("0.3333", "# ??/??"),
    ("3.14159", "# ??/16"), ("0.5", "# ??/16"), ("3.14159", "# ???/???"), ("2.33", "# ?/10"),
    ("0.375", "# ?/4"),
    ("2.25", '#" and "?/4'), ("2.25", '# ?/4" in"'), ("12345.5", "#,##0 ?/?"),
    ("0.5", "# ?/00"), ("0.5", "0 ?/?"), ("3", "# 0/0"), ("3", "# #/#"),
    # Scientific: the exponent's digits and sign as the code writes them, engineering form.
    ("0.5", "0.0E+0"), ("0", "0.0E+0"), ("9.99", "0.0E+0"), ("1.25", "0.0E+0"),
    ("1E+100", "0.0E+0"), ("12345", "0.00E+00"), ("-0.00012", "0.00E+00"),
    ("12345", "0.00E+000"), ("12345", "0.0E-0"), ("0.00012", "0.0E-0"), ("12345", "0.00e+00"),
    ("0.00012", "0.0e+0"), ("12345", '0.0E+00" m"'), ("12345", "##0.0E+0"),
    ("123456", "##0.0E+0"), ("1234567", "##0.0E+0"), ("0.00012", "##0.0E+0"),
    ("0.5", "##0.0E+0"), ("999.96", "##0.0E+0"), ("-12345", "##0.0E+0"), ("12345", "##0E+0"),
    ("12345", "##0.0##E+0"), ("0.00012", "##0.00E+00"),
    # Fractions of a second, on the clock and in elapsed time.
    ("0.00001", "h:mm:ss.000"), ("0.00001", "h:mm:ss.00"), ("0.00001", "h:mm:ss.0"),
    ("0.000876", "mm:ss.00"), ("0.000694438", "mm:ss.00"), ("45000.50069", "yyyy-mm-dd hh:mm:ss.0"),
    ("0.00001", "h:mm:ss.000 AM/PM"), ("0.00001", "[h]:mm:ss.000"),
    ("-0.00001", "[h]:mm:ss.000"), ("0.000694438", "[h]:mm:ss.000"), ("0.000876", "[m]:ss.00"),
    ("1.5", "[h]:mm:ss.00"), ("0.0000115740740740741", "[s].0"),
    # Day names of the first serial days, whose calendar has a 29 February 1900.
    ("1", "ddd"), ("2", "ddd"), ("2", "dddd"), ("59", "dddd"), ("60", "dddd"), ("61", "dddd"),
    ("1.5", "ddd h:mm"), ("60", "mmmm"), ("60", "d mmm"), ("45000", "ddd"),
    # "#" shows nothing for an insignificant digit.
    ("0", "#"), ("0.4", "#"), ("-0.4", "#"), ("5", "#"), ("0.5", "#.##"), ("-0.5", "#.##"),
    ("0", "#.##"), ("0.5", "#,###.00"), ("0", '#" kg"'),
    # Common codes, which must read as before.
    ("0", "0.00"), ("1234.5678", "0.00"), ("-0.5", "0.00"), ("0.125", "0.00"),
    ("1234567.891", "#,##0"), ("-1234.5", "#,##0"), ("0", "#,##0"),
    ("0.125", "0%"), ("-0.5", "0%"), ("1", "0%"),
    ("45000", "yyyy-mm-dd"), ("61", "yyyy-mm-dd"), ("45000.75", "yyyy-mm-dd"),
    ("45000", "mmm d"), ("45292.5", "mmm d"),
    ("0.75", "h:mm"), ("45000.5", "h:mm"), ("0.999", "h:mm"),
    ("1234.5", "$#,##0.00"), ("-1234.5", "$#,##0.00"), ("0.005", "$#,##0.00"),
]


def main():
    workbook = Workbook()
    sheet = workbook.active
    for row, (value, code) in enumerate(ROWS, start=1):
        cell = sheet.cell(row=row, column=1, value=float(value))
        cell.number_format = code
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "codes.xlsx")
        workbook.save(source)
        # Filter options: comma, double quote, UTF-8, from line 1, ..., cell texts as shown.
        subprocess.run(
            ["soffice", "-env:UserInstallation=file://" + os.path.join(folder, "profile"),
             "--headless", "--convert-to",
             "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true",
             "--outdir", folder, source],
            check=True, capture_output=True)
        with open(os.path.join(folder, "codes.csv"), encoding="utf-8", newline="") as text:
            shown = [line[0] if line else "" for line in csv.reader(text)]
    shown += [""] * (len(ROWS) - len(shown))
    for (value, code), text in zip(ROWS, shown):
        sys.stdout.write("{}\t{}\t{}\n".format(value, code, text))


if __name__ == "__main__":
    main()
