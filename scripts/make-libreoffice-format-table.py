#!/usr/bin/env python3
"""Writes the values x codes display table as LibreOffice shows the same cells.

    python3 scripts/make-libreoffice-format-table.py \
        > ExcelEngine/tests/testdata/numberformat/libreoffice-format-reference.tsv

Each line is "<value>\t<code>\t<text>"; a value that does not read as a number is a text cell.
Every row becomes one cell of an XLSX workbook (written
with openpyxl), holding the value under the code as its number format; soffice --headless turns
the workbook into CSV with the cells' texts as shown, which are copied out unchanged, spaces
included, figure spaces read as spaces. Needs /usr/bin/python3 with openpyxl, and LibreOffice (run with a user profile of its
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
    # Sections, elapsed codes and text sections. Left out: the sign of a negative number that
    # a section without a condition takes after the conditions, where LibreOffice and Gnumeric
    # disagree, and the case of the A/P marker, which LibreOffice 7.4 writes in lower case.
    # Gnumeric drops the integer digits under ".00"; LibreOffice keeps them, as Excel does.
    ("0.5", ".00"), ("-0.5", ".00"), ("12.34", ".000"), ("1.5", ".00"),
    ("1234", "[<1]0.00;#,##0"), ("0.5", "[<1]0.00;#,##0"), ("-5", "[<1]0.00;#,##0"),
    ("5", '[<1000]0;[<1000000]0.0,"K";0.0,,"M"'), ("-5", '[<1000]0;[<1000000]0.0,"K";0.0,,"M"'),
    ("1500", '[<1000]0;[<1000000]0.0,"K";0.0,,"M"'),
    ("2500000", '[<1000]0;[<1000000]0.0,"K";0.0,,"M"'),
    ("5", "[>=100][Red]0;[<0][Blue]0;0.00"), ("-3", "[>=100][Red]0;[<0][Blue]0;0.00"),
    ("0", "[>=100][Red]0;[<0][Blue]0;0.00"), ("500", "[>=100][Red]0;[<0][Blue]0;0.00"),
    ("5", "[>100]0.0;0"), ("5", '[>100]0;"n"0;"z"'), ("0", '[>100]0;"n"0;"z"'),
    ("-3", '[>100]0;"n"0;"z"'), ("-3", "[<0]0"), ("5", "[<0]0"),
    ("-50", '[>10]"a"0;[<-20]"b"0;"c"0'),
    ("2.5", "[h]"), ("1.5", "[hh]"), ("0.01", "[hh]:mm"), ("0.5", "[m]"), ("0.5", "[s]"),
    ("61", '[h] "h"'), ("0.5", "-[h]:mm"), ("0.5", "[h]:ss"), ("-0.5", '[h]:mm;[h]"x"'),
    ("0.000694398", "[mm]:ss.00"),
    ("xyz", '"<"@">"'), ("abc", '@" kg"'), ("abc", '0;"t"@'), ("12.5", "[Red]@"),
    ("12.5", "[Cyan]@"), ("123456789012", "@"), ("-12.5", "@"),
    ("0.25", "h:mm a/p"), ("0.75", "h:mm a/p"), ("0.3", "HHMM"), ("0.3", "hhmm"),
    ("61", "hh mm"), ("61.06", "hh mm"), ("0.3", "s m"), ("0.3", 'h "x" m'),
    ("45218.25", "h:mm:ss m/d/yyyy"), ("1E+15", "yyyy-mm-dd"), ("1E+15", "h:mm"),
    # "?" pads a digit the number does not need with a space, in both parts, and a zero integer
    # part under "#" or "?" writes no digit: the accounting codes' zero is a dash alone.
    ("0", '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)'),
    ("0", '_(* #,##0_);_(* \\(#,##0\\);_(* "-"??_);_(@_)'),
    ("0", '"-"??'), ("0", '"$""-"??'), ("5", '"-"??'), ("0.5", "?.0"), ("-0.5", "?.0"),
    ("0", "#.??"), ("5", "??0"), ("1.5", "0.0?"), ("0", "?"), ("5", "?,???"), ("0.5", "#.#?"),
    ("0", "?.?"), ("0.5", "??.??"), ("12.5", "??.??"), ("42", "0_%"),
    # Three month letters or more name the month, whatever stands beside them.
    ("45292", "hh mmm"), ("45292", "mmm ss"), ("45292", "h:mmmm"), ("45292.5", "hh mmmmm"),
    # Conditions after a colour; a conditioned section only when its condition holds.
    ("999", '[Blue][>=1000]#,##0,"K";0.00'), ("1500", '[Blue][>=1000]#,##0,"K";0.00'),
    ("-5", '0;[>=1000]"big"'), ("5000", '0;[>=1000]"big"'), ("-5", "[Red]0;[Blue][<-10]0"),
    ("123456789012", "[<0]0;[<0]0"), ("1.5", "[<0]0;[<0]0"), ("0", '[>0]"p";[<0]"n"'),
    # Literal text between digit placeholders, the digits filled from the right.
    ("5551234567", "(000) 000-0000"), ("5551234567", "(###) ###-####"),
    ("1234567", "(###) ###-####"), ("123456789", "000-00-0000"),
    ("-123456789", "000-00-0000"), ("123456789", "00000-0000"), ("20240704", "0000-00-00"),
    ("1234.5", '0" "0.0'), ("1234567", '#,##0" x "0'), ("12345678", "#,###-####"),
    ("1234.5678", '0.0-0"x"0'),
    # A twelve-hour dial after an elapsed unit.
    ("0", "[h]:mm AM/PM"), ("0.25", "[h]:mm AM/PM"), ("0.75", "[h]:mm AM/PM"),
    ("0.75", "[h]:mm a/p"),
]


def cell_value(text):
    try:
        return float(text)
    except ValueError:
        return text


def main():
    workbook = Workbook()
    sheet = workbook.active
    for row, (value, code) in enumerate(ROWS, start=1):
        cell = sheet.cell(row=row, column=1, value=cell_value(value))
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
            # Later versions pad "?" with figure spaces, which read as spaces here.
            shown = [line[0].replace("\u2007", " ") if line else "" for line in csv.reader(text)]
    shown += [""] * (len(ROWS) - len(shown))
    for (value, code), text in zip(ROWS, shown):
        sys.stdout.write("{}\t{}\t{}\n".format(value, code, text))


if __name__ == "__main__":
    main()
