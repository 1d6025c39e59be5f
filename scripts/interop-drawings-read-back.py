#!/usr/bin/env python3
"""Prints what other readers find of the pictures and shapes of a saved workbook:

    interop-drawings-read-back.py FILE

One line per picture as openpyxl reads it, "picture SHEET COL,ROW WIDTHxHEIGHT" (the 0-based
cell of the top-left anchor and the size in points, two decimals, from the one-cell anchor's
extent), then one line per shape of the drawing parts as Python's own XML reader finds them,
"shape GEOMETRY FROMCOL,FROMROW TOCOL,TOROW TEXT" (0-based cells; the text's runs joined). The
lines are sorted. Exit status 0 when both readers read the file, 1 otherwise."""
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

import openpyxl

DRAWING = "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}"
MAIN = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
EMU_PER_POINT = 12700


def pictures(path):
    lines = []
    workbook = openpyxl.load_workbook(path)
    for sheet in workbook.worksheets:
        for image in sheet._images:
            marker = image.anchor._from
            extent = image.anchor.ext
            lines.append(f"picture {sheet.title} {marker.col},{marker.row} "
                         f"{extent.width / EMU_PER_POINT:.2f}x{extent.height / EMU_PER_POINT:.2f}")
    return lines


def shapes(path):
    lines = []
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            if not (name.startswith("xl/drawings/") and name.endswith(".xml")) or "_rels" in name:
                continue
            root = ElementTree.fromstring(archive.read(name))
            for anchor in root.findall(f"{DRAWING}twoCellAnchor"):
                shape = anchor.find(f"{DRAWING}sp")
                if shape is None:
                    continue
                corner = lambda tag: (anchor.find(f"{DRAWING}{tag}/{DRAWING}col").text + ","
                                      + anchor.find(f"{DRAWING}{tag}/{DRAWING}row").text)
                geometry = shape.find(f".//{MAIN}prstGeom")
                text = "".join(t.text or "" for t in shape.iter(f"{MAIN}t"))
                lines.append(f"shape {geometry.get('prst') if geometry is not None else '?'} "
                             f"{corner('from')} {corner('to')} {text}".rstrip())
    return lines


def main():
    try:
        lines = pictures(sys.argv[1]) + shapes(sys.argv[1])
    except Exception as error:  # Any failure of a reader is the finding.
        print(f"unreadable: {error}")
        return 1
    for line in sorted(lines):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
