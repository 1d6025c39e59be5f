#!/usr/bin/python3
"""Renders the packages of the picture-edit probe with headless LibreOffice and writes where the
red picture lies on the page against the cells it is anchored to, to the committed table
ExcelEngine/tests/testdata/interop/soffice-picture-probe.tsv.

Run by hand where LibreOffice, poppler-utils and Pillow are installed, from the source tree:

    /usr/bin/python3 scripts/libreoffice-picture-probe.py build/dev/ExcelEngine/ExcelEngineTests

The test binary writes the packages into a folder (CORVANE_PICTURE_PROBE_FILES). Their row 1
names each column and their column A each row, so the cells' left and top edges are found on
the page from the positions `pdftotext -bbox` gives those texts (a cell's text starts a little
inside its cell). The page is rendered at 72 dpi, one pixel a point, and the picture is the box
of its red pixels. Lines, tab-separated:

    label  SHA-256 of the package  expected cells  picture box (pt)  cell box (pt)  verdict

The verdict is "at-cells" when the picture lies inside the frame the package anchors it to
(within TOLERANCE points) with its centre within TOLERANCE points of the frame's centre,
"elsewhere" when not, "missing" when no red pixel was found. The centre is compared rather than
the corners because LibreOffice 25.2 draws an SVG picture about 8 points inside its frame on
every side, with or without a size in the SVG.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image

TABLE = "ExcelEngine/tests/testdata/interop/soffice-picture-probe.tsv"
# The inset of a cell's left-aligned text from the cell's edge, and how far a corner may lie
# from the edge found: both in points.
TEXT_INSET = 2.0
TOLERANCE = 3.0
# label -> (top-left cell, bottom-right corner): the corner is a cell whose top-left edge the
# picture's bottom-right corner meets, or a size in points from the top-left.
EXPECTED = {
    "inserted": (("C", 3), ("size", 80, 60)),
    "moved": (("E", 8), ("size", 80, 60)),
}


def word_boxes(pdf):
    """text -> (xMin, yMin) of its first occurrence on page 1."""
    html = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"], check=True,
                          capture_output=True, text=True).stdout
    boxes = {}
    pattern = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>'
    for x, y, word in re.findall(pattern, html):
        boxes.setdefault(word, (float(x), float(y)))
    return boxes


def red_box(png):
    image = Image.open(png).convert("RGB")
    width, height = image.size
    pixels = image.load()
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            r, g, b = pixels[x, y]
            if r > 200 and g < 80 and b < 80:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1)


def cell_edge(boxes, column, row):
    """The left and top edges of a cell, from the texts naming its column and its row."""
    return boxes[column][0] - TEXT_INSET, boxes["R" + str(row)][1] - TEXT_INSET


def probe(path, label, work):
    profile = "file://" + os.path.join(work, "profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                    "pdf", "--outdir", work, path], check=True, capture_output=True)
    pdf = os.path.join(work, label + ".pdf")
    subprocess.run(["pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", "-singlefile", pdf,
                    os.path.join(work, label)], check=True)
    box = red_box(os.path.join(work, label + ".png"))
    boxes = word_boxes(pdf)
    top_left, corner = EXPECTED[label]
    left, top = cell_edge(boxes, *top_left)
    if corner[0] == "size":
        right, bottom = left + corner[1], top + corner[2]
        expected = f"{top_left[0]}{top_left[1]} {corner[1]}x{corner[2]}pt"
    else:
        right, bottom = cell_edge(boxes, *corner)
        expected = f"{top_left[0]}{top_left[1]}:{corner[0]}{corner[1]}"
    cells = f"{left:.1f},{top:.1f},{right:.1f},{bottom:.1f}"
    if box is None:
        return expected, "-", cells, "missing"
    found = ",".join(str(value) for value in box)
    inside = (box[0] >= left - TOLERANCE and box[1] >= top - TOLERANCE
              and box[2] <= right + TOLERANCE and box[3] <= bottom + TOLERANCE)
    centred = (abs((box[0] + box[2]) / 2 - (left + right) / 2) <= TOLERANCE
               and abs((box[1] + box[3]) / 2 - (top + bottom) / 2) <= TOLERANCE)
    return expected, found, cells, "at-cells" if inside and centred else "elsewhere"


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: libreoffice-picture-probe.py TEST-BINARY\n")
        return 2
    version = subprocess.run(["soffice", "--version"], check=True, capture_output=True,
                             text=True).stdout.strip()
    lines = [f"# {version}",
             "# label\tSHA-256\texpected\tpicture box (pt)\tcell box (pt)\tverdict"]
    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, CORVANE_PICTURE_PROBE_FILES=folder)
        subprocess.run([sys.argv[1], "--gtest_filter=PictureEditsLibreOffice.*"],
                       env=environment, check=True, capture_output=True)
        for label in EXPECTED:
            path = os.path.join(folder, label + ".xlsx")
            with open(path, "rb") as file:
                digest = hashlib.sha256(file.read()).hexdigest()
            lines.append("\t".join([label, digest, *probe(path, label, folder)]))
    with open(TABLE, "w") as table:
        table.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
