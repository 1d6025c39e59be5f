#!/usr/bin/env python3
"""Reads the style sampler package with openpyxl and writes what it sees, one row per sampler
cell, to DovevADAZ/tests/testdata/writer/style-sampler-openpyxl.tsv. Make the package with the
test, then run this script once with Debian's python3-openpyxl and commit the table:

    CORVANE_STYLE_SAMPLER_PACKAGE=/tmp/sampler.xlsx \
        build/ci/DovevADAZ/DovevADAZTests --gtest_filter='StyleSampler.*'
    /usr/bin/python3 scripts/make-style-sampler-table.py /tmp/sampler.xlsx

The fields are printed in the form StyleSamplerTest.cpp gives the model's values, so the test
compares them as text."""
import os
import sys
import zipfile

import openpyxl

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "DovevADAZ", "tests",
                   "testdata", "writer", "style-sampler-openpyxl.tsv")


def number(value):
    return repr(float(value))


def color(c, absent_default=False):
    """A colour as type:value; openpyxl gives a pattern fill without a colour the default
    colour (RGB 00000000), which the sampler never uses, so that reads as no colour."""
    if c is None:
        return "-"
    if c.type == "theme":
        return f"theme:{c.theme}:{number(c.tint)}"
    if c.type == "indexed":
        return f"indexed:{c.indexed}"
    if c.type == "auto":
        return "auto"
    if absent_default and c.rgb == "00000000":
        return "-"
    return f"rgb:{c.rgb}"


def flag(value):
    return "1" if value else "0"


def fields(cell):
    f = cell.font
    font = (f"{f.name or '-'}|{number(f.sz) if f.sz is not None else '-'}|b={flag(f.b)}"
            f"|i={flag(f.i)}|u={f.u or '-'}|s={flag(f.strike)}|va={f.vertAlign or '-'}"
            f"|{color(f.color)}")
    fill = cell.fill
    if fill.tagname == "gradientFill":
        stops = "".join(f"{number(s.position)}={color(s.color)};" for s in fill.stop)
        fill_text = (f"gradient {fill.type}|{number(fill.degree)}|{number(fill.left)},"
                     f"{number(fill.right)},{number(fill.top)},{number(fill.bottom)}|{stops}")
    else:
        fill_text = (f"pattern {fill.fill_type or 'none'}|{color(fill.fgColor, True)}"
                     f"|{color(fill.bgColor, True)}")
    b = cell.border
    border = "".join(f"{side.style or '-'}/{color(side.color)}|"
                     for side in (b.left, b.right, b.top, b.bottom, b.diagonal))
    border += f"up={flag(b.diagonalUp)}|down={flag(b.diagonalDown)}"
    a = cell.alignment
    alignment = (f"{a.horizontal or '-'}|{a.vertical or '-'}|wrap={flag(a.wrap_text)}"
                 f"|shrink={flag(a.shrink_to_fit)}|indent={int(a.indent)}"
                 f"|rotation={int(a.text_rotation)}")
    p = cell.protection
    protection = f"locked={flag(p.locked)}|hidden={flag(p.hidden)}"
    return [font, fill_text, border, alignment, protection, cell.number_format]


def main():
    package = sys.argv[1]
    with zipfile.ZipFile(package) as archive:
        crc = archive.getinfo("xl/styles.xml").CRC
    sheet = openpyxl.load_workbook(package)["Sampler"]
    lines = ["# Made by scripts/make-style-sampler-table.py with openpyxl "
             + openpyxl.__version__ + "; do not edit.",
             f"styles.xml crc32\t{crc:08x}"]
    for row in range(1, sheet.max_row + 1):
        lines.append("\t".join([str(row)] + fields(sheet.cell(row=row, column=1))))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
