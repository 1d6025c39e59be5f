#!/usr/bin/env python3
"""Reads the formatting of chosen cells of an .xlsx/.xlsm package with another program and prints
it in one plain form, so tests can hold the formats we wrote against what other readers see:

    scripts/interop-style-read-back.py openpyxl|ssconvert SHEET CELL,CELL,... FILE

One line per cell, in the order given:

    cell <TAB> bold <TAB> fill <TAB> borders <TAB> horizontal <TAB> number format

bold is 1 or 0; fill is the six upper-case hex digits of a solid fill's colour, "-" for none
(Gnumeric shows no fill as white, so white is "-" there); borders are the line styles of the
left, right, top and bottom edges joined by ",", each "-" when there is none (Gnumeric gives
its own style numbers, 1 for thin); horizontal is the alignment ("left", "center", ...) or "-";
the number format is the code as the reader holds it.

Exit status: 0 when read; 77 when the program is not installed (tests skip); 3 when the program
printed warnings (shown on stderr), after the lines; 1 when it failed to read the file.
openpyxl must be Debian's (python3-openpyxl); run this with /usr/bin/python3."""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

SKIP = 77
WARNED = 3


def cell_position(cell):
    """"B12" -> (12, 2), 1-based."""
    letters = "".join(c for c in cell if c.isalpha())
    column = 0
    for letter in letters:
        column = column * 26 + ord(letter.upper()) - ord("A") + 1
    return int(cell[len(letters):]), column


def read_openpyxl(path, sheet_name, cells):
    try:
        import openpyxl
    except ImportError:
        return SKIP
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        workbook = openpyxl.load_workbook(path)
    sheet = workbook[sheet_name]
    for name in cells:
        cell = sheet[name]
        fill = "-"
        if cell.fill is not None and cell.fill.fill_type == "solid":
            rgb = cell.fill.fgColor.rgb
            fill = rgb[-6:].upper() if isinstance(rgb, str) else "?"
        edges = [cell.border.left, cell.border.right, cell.border.top, cell.border.bottom]
        borders = ",".join((edge.style if edge is not None and edge.style else "-")
                           for edge in edges)
        print("\t".join([name, "1" if cell.font.b else "0", fill, borders,
                         cell.alignment.horizontal or "-", cell.number_format]))
    if caught:
        for warning in caught:
            sys.stderr.write(f"{warning.category.__name__}: {warning.message}\n")
        return WARNED
    return 0


def gnumeric_styles(path, sheet_name):
    """The style regions of one sheet of a .gnumeric file: (top, left, bottom, right, style
    element), 1-based and inclusive."""
    from xml.etree import ElementTree
    namespace = "{http://www.gnumeric.org/v10.dtd}"
    root = ElementTree.fromstring(gzip.open(path).read())
    for sheet in root.iter(namespace + "Sheet"):
        if sheet.find(namespace + "Name").text != sheet_name:
            continue
        regions = []
        for region in sheet.iter(namespace + "StyleRegion"):
            bounds = [int(region.get(key)) + 1
                      for key in ("startRow", "startCol", "endRow", "endCol")]
            regions.append((*bounds, region.find(namespace + "Style")))
        return namespace, regions
    return namespace, []


def describe_gnumeric(namespace, style):
    font = style.find(namespace + "Font")
    bold = "1" if font is not None and font.get("Bold") == "1" else "0"
    fill = "-"
    back = style.get("Back", "")
    if style.get("Shade", "0") != "0" and back != "FFFF:FFFF:FFFF":
        fill = "".join(channel.zfill(4)[:2] for channel in back.split(":")).upper()
    border = style.find(namespace + "StyleBorder")
    edges = []
    for edge in ("Left", "Right", "Top", "Bottom"):
        found = border.find(namespace + edge) if border is not None else None
        line = found.get("Style", "0") if found is not None else "0"
        edges.append("-" if line == "0" else line)
    horizontal = style.get("HAlign", "GNM_HALIGN_GENERAL").replace("GNM_HALIGN_", "").lower()
    return [bold, fill, ",".join(edges), "-" if horizontal == "general" else horizontal,
            style.get("Format", "")]


def read_ssconvert(path, sheet_name, cells):
    if shutil.which("ssconvert") is None:
        return SKIP
    with tempfile.TemporaryDirectory() as directory:
        native = os.path.join(directory, "book.gnumeric")
        result = subprocess.run(["ssconvert", path, native], capture_output=True, text=True)
        if result.returncode != 0 or not os.path.exists(native):
            sys.stderr.write(result.stderr)
            return 1
        namespace, regions = gnumeric_styles(native, sheet_name)
        for name in cells:
            row, column = cell_position(name)
            found = None
            for top, left, bottom, right, style in regions:
                if top <= row <= bottom and left <= column <= right:
                    found = style
            fields = describe_gnumeric(namespace, found) if found is not None else ["?"] * 5
            print("\t".join([name] + fields))
        if result.stderr.strip():
            sys.stderr.write(result.stderr)
            return WARNED
    return 0


def main():
    readers = {"openpyxl": read_openpyxl, "ssconvert": read_ssconvert}
    if len(sys.argv) != 5 or sys.argv[1] not in readers:
        sys.stderr.write(__doc__)
        return 2
    return readers[sys.argv[1]](sys.argv[4], sys.argv[2], sys.argv[3].split(","))


if __name__ == "__main__":
    sys.exit(main())
