#!/usr/bin/python3
"""Writes testdata/reader/corpus-styles-openpyxl.tsv: what openpyxl reads from the styles and
shared strings parts of every package in the shared corpus, for the reader's comparison test.

Run once with Debian's python3-openpyxl (apt-get install python3-openpyxl), from this folder:
    /usr/bin/python3 make_corpus_styles_table.py ../../../../shared/corpus \
        > ../testdata/reader/corpus-styles-openpyxl.tsv

Rows (tab-separated; in texts, backslash, tab, line feed and carriage return are written as
\\\\, \\t, \\n and \\r):
    package  <path>  <styles part or ->  <shared strings part or ->
    xf       <path>  <index>  <numFmtId>  <format code>  <font>  <fill>
    string   <path>  <index>  <plain text>
    named    <path>  <name>
A package openpyxl cannot open gets one "skipped" row and nothing else. To keep the table
small, only the first 100 shared strings of a package are listed, and none longer than 500
characters. <font> is
name|size|bold|italic|colour, each empty when the font has none, the colour as written
(rgb:AARRGGBB, theme:N:tint, indexed:N, auto); "-" when the index is outside the font list.
<fill> is the pattern type, "none", "gradient", or "-" when the index is outside the fill list.
"""
import os
import sys
import zipfile

import openpyxl
from openpyxl.reader.excel import ExcelReader
from openpyxl.styles.fills import GradientFill
from openpyxl.styles.numbers import BUILTIN_FORMATS, BUILTIN_FORMATS_MAX_SIZE
from openpyxl.styles.stylesheet import Stylesheet
from openpyxl.xml.functions import fromstring

from corpus_tables import color_text, escaped, number_text


MAX_STRINGS = 100
MAX_STRING_LENGTH = 500


def font_text(font):
    size = "" if font.sz is None else number_text(font.sz)
    return "|".join([font.name or "", size, "1" if font.b else "0", "1" if font.i else "0",
                     color_text(font.color)])


def fill_text(fill):
    if isinstance(fill, GradientFill):
        return "gradient"
    return fill.patternType or "none"


def number_format(wb, style):
    # The code openpyxl gives a cell of this format (Cell.number_format).
    fmt = style.numFmtId
    if fmt < BUILTIN_FORMATS_MAX_SIZE:
        return BUILTIN_FORMATS.get(fmt, "General")
    return wb._number_formats[fmt - BUILTIN_FORMATS_MAX_SIZE]


def describe(root, relative, out):
    path = os.path.join(root, relative)
    try:
        reader = ExcelReader(path, read_only=False, keep_vba=False, data_only=False,
                             keep_links=True)
        reader.read()
    except Exception as error:  # openpyxl refuses the package: nothing to compare
        out.append(["skipped", relative, type(error).__name__])
        return
    wb = reader.wb
    names = set(zipfile.ZipFile(path).namelist())
    styles = "xl/styles.xml" if "xl/styles.xml" in names else "-"
    strings = reader.package.find(
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml")
    strings_path = strings.PartName.lstrip("/") if strings is not None else "-"
    out.append(["package", relative, styles, strings_path])
    if styles != "-":
        # openpyxl adds a default format to a part without any: only the part's own are listed.
        part = Stylesheet.from_tree(fromstring(zipfile.ZipFile(path).read(styles)))
        for index, style in enumerate(wb._cell_styles[:len(part.cellXfs.xf)]):
            try:
                code = number_format(wb, style)
            except IndexError:
                code = "-"
            font = font_text(wb._fonts[style.fontId]) if style.fontId < len(wb._fonts) else "-"
            fill = fill_text(wb._fills[style.fillId]) if style.fillId < len(wb._fills) else "-"
            out.append(["xf", relative, str(index), str(style.numFmtId), escaped(code), escaped(font),
                        fill])
        # Likewise openpyxl names a "Normal" style for a part without named styles.
        for style in part.cellStyles.names:
            out.append(["named", relative, escaped(style.name)])
    for index, text in enumerate(reader.shared_strings[:MAX_STRINGS]):
        if len(text) <= MAX_STRING_LENGTH:
            out.append(["string", relative, str(index), escaped(text)])


def main():
    root = sys.argv[1]
    rows = []
    with open(os.path.join(root, "MANIFEST.tsv"), encoding="utf-8") as manifest:
        next(manifest)
        for line in manifest:
            relative, _, _, _, _, features = line.rstrip("\n").split("\t")
            kinds = {f for f in features.split(",") if f.startswith("pkg:")}
            if kinds & {"pkg:xlsx", "pkg:xlsm", "pkg:xltx", "pkg:xltm"}:
                describe(root, relative, rows)
    print("# made by make_corpus_styles_table.py from openpyxl " + openpyxl.__version__)
    for row in rows:
        print("\t".join(row))


if __name__ == "__main__":
    main()
