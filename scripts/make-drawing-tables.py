#!/usr/bin/python3
"""Writes the drawing model's reference tables, taken once from independent sources.

  preset-shape-types.txt   the DrawingML preset shape names in schema order, from openpyxl
  corpus-image-sizes.tsv   format and pixel size of every PNG, GIF and JPEG media part of the
                           shared corpus's ZIP packages, as Pillow reads them
  corpus-drawing-anchors.tsv  (in DovevADAZ/tests/testdata/reader) the anchors of every drawing
                           part of the shared corpus's ZIP packages as openpyxl's drawing reader
                           gives them, or why it cannot read the part

Needs the Debian packages python3-openpyxl and python3-pil. Run from the repository root:
  /usr/bin/python3 scripts/make-drawing-tables.py [--anchors] [corpus folder]
(--anchors writes only the anchor table)
"""
import ast
import inspect
import io
import os
import sys
import zipfile

import openpyxl

from openpyxl.drawing.geometry import PresetGeometry2D
from openpyxl.drawing.spreadsheet_drawing import SpreadsheetDrawing
from openpyxl.xml.functions import fromstring
from PIL import Image

OUT = os.path.join("ZedarIdev", "tests", "testdata", "drawing")
READER_OUT = os.path.join("DovevADAZ", "tests", "testdata", "reader")
ARGUMENTS = [argument for argument in sys.argv[1:] if not argument.startswith("--")]
CORPUS = ARGUMENTS[0] if ARGUMENTS else os.path.join("..", "shared", "corpus")

# Pillow names a JPEG carrying a multi-picture index "MPO"; its first frame header is the size.
FORMATS = {"PNG": "png", "GIF": "gif", "JPEG": "jpeg", "MPO": "jpeg"}


def preset_names():
    # The descriptor keeps the names as a set; the class source keeps the schema's order.
    tree = ast.parse(inspect.getsource(PresetGeometry2D))
    for node in ast.walk(tree):
        if isinstance(node, ast.Assign) and node.targets[0].id == "prst":
            names = ast.literal_eval(node.value.keywords[0].value)
            assert set(names) == set(PresetGeometry2D.prst.values)
            return list(names)
    raise RuntimeError("no prst list in PresetGeometry2D")


def write_presets():
    names = preset_names()
    with open(os.path.join(OUT, "preset-shape-types.txt"), "w") as out:
        out.write("# DrawingML preset shape names in schema order (openpyxl PresetGeometry2D.prst)\n")
        for name in names:
            out.write(name + "\n")
    return len(names)


def corpus_packages():
    with open(os.path.join(CORPUS, "MANIFEST.tsv")) as manifest:
        next(manifest)
        for line in manifest:
            path = line.split("\t")[0]
            full = os.path.join(CORPUS, path)
            with open(full, "rb") as f:
                if f.read(4) != b"PK\x03\x04":
                    continue
            try:
                yield path, zipfile.ZipFile(full)
            except zipfile.BadZipFile:
                continue


def write_images():
    rows = []
    for path, package in corpus_packages():
        for entry in package.namelist():
            if "/media/" not in entry or entry.endswith("/"):
                continue
            try:
                data = package.read(entry)
                with Image.open(io.BytesIO(data)) as image:
                    kind = FORMATS.get(image.format)
                    width, height = image.size
            except Exception:
                continue
            if kind:
                rows.append((path, entry, kind, width, height))
    with open(os.path.join(OUT, "corpus-image-sizes.tsv"), "w") as out:
        out.write("# package\tmedia part\tformat\twidth\theight (Pillow)\n")
        for row in sorted(rows):
            out.write("\t".join(str(field) for field in row) + "\n")
    return len(rows)


SHEET_DRAWING_NS = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
# openpyxl reads the transitional namespaces only: a strict part is read with its drawing
# and relationships namespaces mapped to the transitional ones.
STRICT_DRAWING = b"http://purl.oclc.org/ooxml/drawingml/"
TRANSITIONAL_DRAWING = b"http://schemas.openxmlformats.org/drawingml/2006/"
STRICT_RELATIONSHIPS = b"http://purl.oclc.org/ooxml/officeDocument/relationships"
TRANSITIONAL_RELATIONSHIPS = b"http://schemas.openxmlformats.org/officeDocument/2006/relationships"
FORMS = (("twoCell", "twoCellAnchor"), ("oneCell", "oneCellAnchor"), ("absolute", "absoluteAnchor"))


def marker_text(marker):
    if marker is None:
        return "-"
    return ",".join(str(value) for value in (marker.col, marker.colOff, marker.row, marker.rowOff))


def pair_text(value, first, second):
    if value is None:
        return "-"
    return "%s,%s" % (getattr(value, first), getattr(value, second))


def drawing_rows(path, entry, data):
    """One row per anchor in openpyxl's order (anchors of each form in document order), or one
    row saying why openpyxl cannot read the part. Strict parts are read with their namespaces
    mapped."""
    try:
        root = fromstring(data.replace(STRICT_DRAWING, TRANSITIONAL_DRAWING)
                          .replace(STRICT_RELATIONSHIPS, TRANSITIONAL_RELATIONSHIPS))
    except Exception as error:
        return [(path, entry, "unreadable", "not XML: %s" % type(error).__name__)]
    if not root.tag.startswith("{%s}" % SHEET_DRAWING_NS):
        return [(path, entry, "unreadable", "the root is not a spreadsheet drawing")]
    try:
        drawing = SpreadsheetDrawing.from_tree(root)
    except Exception as error:
        return [(path, entry, "unreadable", "openpyxl fails: %s" % str(error).replace("\t", " "))]
    rows = []
    for form, attribute in FORMS:
        for index, anchor in enumerate(getattr(drawing, attribute)):
            rows.append((path, entry, form, index, marker_text(getattr(anchor, "_from", None)),
                         marker_text(getattr(anchor, "to", None)),
                         pair_text(getattr(anchor, "ext", None), "cx", "cy"),
                         pair_text(getattr(anchor, "pos", None), "x", "y"),
                         getattr(anchor, "editAs", None) or "-"))
    return rows


def write_anchors():
    rows = []
    parts = 0
    for path, package in corpus_packages():
        for entry in package.namelist():
            if not (entry.startswith("xl/drawings/") and entry.endswith(".xml")) or "/_rels/" in entry:
                continue
            parts += 1
            rows.extend(drawing_rows(path, entry, package.read(entry)))
    with open(os.path.join(READER_OUT, "corpus-drawing-anchors.tsv"), "w") as out:
        out.write("# package\tdrawing part\tform\tindex within the form\tfrom col,colOff,row,rowOff"
                  "\tto\text cx,cy\tpos x,y\teditAs (openpyxl %s; - for none)\n" % openpyxl.__version__)
        out.write("# or: package\tdrawing part\tunreadable\treason\n")
        for row in sorted(rows, key=lambda row: (row[0], row[1])):
            out.write("\t".join(str(field) for field in row) + "\n")
    return parts, len(rows)


if __name__ == "__main__":
    only_anchors = "--anchors" in sys.argv
    if not only_anchors:
        print("presets:", write_presets())
        print("pictures:", write_images())
    print("drawing parts, rows:", write_anchors())
