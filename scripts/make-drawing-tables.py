#!/usr/bin/python3
"""Writes the drawing model's reference tables, taken once from independent sources.

  preset-shape-types.txt   the DrawingML preset shape names in schema order, from openpyxl
  corpus-image-sizes.tsv   format and pixel size of every PNG, GIF and JPEG media part of the
                           shared corpus's ZIP packages, as Pillow reads them

Needs the Debian packages python3-openpyxl and python3-pil. Run from the repository root:
  /usr/bin/python3 scripts/make-drawing-tables.py [corpus folder]
"""
import ast
import inspect
import io
import os
import sys
import zipfile

from openpyxl.drawing.geometry import PresetGeometry2D
from PIL import Image

OUT = os.path.join("ZedarIdev", "tests", "testdata", "drawing")
CORPUS = sys.argv[1] if len(sys.argv) > 1 else os.path.join("..", "shared", "corpus")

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


if __name__ == "__main__":
    print("presets:", write_presets())
    print("pictures:", write_images())
