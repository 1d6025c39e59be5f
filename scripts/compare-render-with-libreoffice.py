#!/usr/bin/env python3
"""Compares a rendering of the render fixtures with LibreOffice's, cell by cell.

    python3 scripts/compare-render-with-libreoffice.py check PNG --origin X,Y --scale S
            [--expectations FILE] [--verbose]
    python3 scripts/compare-render-with-libreoffice.py record [--ours PNG] [--verbose]

check: PNG holds the cell area A1:H24 of the fixture workbook (ExcelRendering/tests/testdata/
fixtures/render-fixtures.xlsx, written by scripts/make-render-fixtures.py), shown in the light
appearance by this program: a rendering of sheet_render, a scene golden or a screenshot of a
window (with the selection and any other overlay outside A1:H24). X,Y is the pixel position of
A1's top-left corner in the image (fractions allowed) and S the pixels per point (1 for a window
at zoom 100 % on a 1x screen, 4/3 for 96 dpi; "4/3" is accepted). Each cell is measured where
this program lays it out (the boxes of the expectations file, in points from A1) and compared
with LibreOffice's measurements of the same cell: the fill (the per-channel median of the cell's
inside, within 8/255), each border side (present when a line runs along at least 30 % of the
edge; its ink colour within 64/255), the text colour (the ink furthest from the fill, within
64/255) and the text's horizontal placement (the ink's centre in the left, middle or right third
of the cell). Differences listed in TOLERANCES below are accepted (--verbose lists them with
their reasons). Prints one line per other difference and the count of matching cells; exits 0
when every cell matches, 1 otherwise, 2 on a wrong command line or an unreadable file.
FILE defaults to ExcelRendering/tests/testdata/libreoffice/expectations.json. Needs only Python 3
and Pillow (python3-pil), never LibreOffice.

From Python, `check(image, origin, scale, expectations)` returns the differences that are not
tolerated as (cell, description) pairs, the count of matching cells and the tolerated ones.

record (by hand, where LibreOffice and poppler-utils are installed): converts the fixture with
`soffice --headless --convert-to pdf`, rasterises the first page with `pdftoppm -r 96`, measures
every cell where LibreOffice prints it and writes the expectations file; with --ours, PNG (a
rendering of A1:H24 at 96 dpi: `sheet_render FIXTURE PNG --range A1:H24 --scale 1.3333`) is then
checked against the new file.

How LibreOffice's page was calibrated (by looking at its raster at 96 and 480 dpi): A1's corner
is at (47.9, 47.7) pixels, a fraction inside the half-inch margin; a column of width 12 is
88.8 pixels wide (it is 89 here); a row height is truncated to whole pixels at 96 dpi, so a
20-point row is 26 pixels (26.67 here) and a 48-point row 64. The fixture is set landscape so
that all eight columns fit on the first page.
"""
import json
import math
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURE = ROOT / "ExcelRendering/tests/testdata/fixtures/render-fixtures.xlsx"
EXPECTATIONS = ROOT / "ExcelRendering/tests/testdata/libreoffice/expectations.json"
COLUMNS = "ABCDEFGH"
ROWS = 24
# This program's layout of the fixture: width 12 of Calibri 11 is 89 pixels at 96 dpi.
COLUMN_POINTS = 89 * 0.75
# LibreOffice's page at 96 dpi, as calibrated above.
THEIR_ORIGIN = (47.9, 47.7)
THEIR_COLUMN_PIXELS = 88.8
SIDES = ("left", "right", "top", "bottom")
FILL_TOLERANCE = 8
INK_TOLERANCE = 64
# A pixel is ink when a channel differs from the fill by more than this.
INK_DISTANCE = 60
BORDER_DISTANCE = 40
# A side has a border when ink runs along at least this share of the edge (a dotted line at
# scale 2 covers a third of it, at 96 / 72 a quarter: its dots of 1.33 pixels take one each).
BORDER_COVERAGE = 0.22

# Accepted differences: cell -> {aspect: reason}. An aspect is "fill", a side, "text" or
# "placement"; "*" accepts every aspect of the cell.
PATTERN = ("LibreOffice paints a pattern fill as the one colour its pattern mixes to; this "
           "program draws the pattern, whose dots and lines the measure reads as ink")
GRADIENT = ("LibreOffice paints a gradient fill as one colour (its middle); this program paints "
            "the gradient, whose ends the measure reads as ink")
DATA_BAR = ("LibreOffice paints a data bar as a gradient from the cell's left edge; this program "
            "paints a translucent solid bar from 3 points inside it")
ROTATED = ("LibreOffice places text turned by 90 degrees or more at the cell's right; this "
           "program places turned text by its horizontal alignment (left for text)")
SHARED_EDGE = ("LibreOffice draws one of two different borders on a shared edge; this program "
               "strokes both, the later cell's on top, so the first shows through the gaps of a "
               "dotted second")
UNDERLINE_ON_EDGE = ("The underline of E1's bottom-aligned text lies 2.9 points above the cell's "
                     "bottom, 0.6 points lower than in LibreOffice's print; at 2x the measure "
                     "reads it as a line along that edge")
TOLERANCES = {
    **{f"{column}11": {"*": PATTERN} for column in "ABCD"},
    # The pattern's edge dots lie against the neighbouring cells' edges.
    **{f"{column}12": {"top": PATTERN} for column in "ABCD"},
    **{f"{column}10": {"bottom": PATTERN} for column in "ABC"},
    "D10": {"text": GRADIENT, "placement": GRADIENT, "bottom": PATTERN},
    "E11": {"left": PATTERN},
    # D7's dashed green right side and E7's dotted black left side share an edge.
    "D7": {"right": SHARED_EDGE},
    "E7": {"left": SHARED_EDGE},
    "E10": {"text": GRADIENT, "placement": GRADIENT},
    **{f"A{row}": {"*": DATA_BAR} for row in range(19, 24)},
    **{f"{column}5": {"placement": ROTATED} for column in "BCD"},
    "E1": {"bottom": UNDERLINE_ON_EDGE},
    "E2": {"top": UNDERLINE_ON_EDGE},
    "F16": {"placement": "LibreOffice shows a number too wide for its cell as three # at the "
                         "right; this program fills the cell's width with #"},
}


def row_points():
    heights = [20.0] * ROWS
    heights[4] = 48.0
    heights[14] = 0.0  # hidden
    return heights


def our_boxes():
    """name -> (left, top, width, height) in points from A1's corner, as this program lays out."""
    boxes = {}
    top = 0.0
    for row, height in enumerate(row_points(), start=1):
        for index, column in enumerate(COLUMNS):
            if height > 0:
                boxes[f"{column}{row}"] = (index * COLUMN_POINTS, top, COLUMN_POINTS, height)
        top += height
    return boxes


def their_pixel_boxes():
    """name -> (left, top, right, bottom) in pixels of LibreOffice's 96-dpi page."""
    boxes = {}
    top = THEIR_ORIGIN[1]
    for row, points in enumerate(row_points(), start=1):
        height = int(points * 96 / 72)
        for index, column in enumerate(COLUMNS):
            left = THEIR_ORIGIN[0] + index * THEIR_COLUMN_PIXELS
            if height > 0:
                boxes[f"{column}{row}"] = (left, top, left + THEIR_COLUMN_PIXELS, top + height)
        top += height
    return boxes


def pixel_boxes(boxes, origin, scale):
    return {name: (origin[0] + x * scale, origin[1] + y * scale, origin[0] + (x + w) * scale,
                   origin[1] + (y + h) * scale) for name, (x, y, w, h) in boxes.items()}


def distance(a, b):
    return max(abs(a[i] - b[i]) for i in range(3))


def unmixed(pixel, fill):
    """The ink colour seen through antialiasing: the pixel pushed away from the fill until a
    channel reaches 0 or 255. An edge or glyph covering a pixel only partly blends the ink with
    the fill; this undoes the blend without knowing the coverage (a grey ink reads as black)."""
    reach = 0.0
    for p, f in zip(pixel, fill):
        if p != f:
            reach = max(reach, (p - f) / ((255 if p > f else 0) - f))
    if reach <= 0:
        return list(fill)
    return [round(min(255, max(0, f + (p - f) / reach))) for p, f in zip(pixel, fill)]


def blended(pixel, first, second):
    """Whether the pixel is a mix of the fills on either side of an edge and the white canvas,
    as where a fill's edge covers a pixel only partly."""
    colours = (first, second, (255, 255, 255))
    slack = BORDER_DISTANCE / 2
    if any(not min(c[k] for c in colours) - slack <= pixel[k] <= max(c[k] for c in colours) + slack
           for k in range(3)):
        return False
    steps = 20
    for i in range(steps + 1):
        for j in range(steps + 1 - i):
            shares = (i / steps, j / steps, (steps - i - j) / steps)
            mix = [sum(w * c[k] for w, c in zip(shares, colours)) for k in range(3)]
            if distance(pixel, mix) <= BORDER_DISTANCE / 2:
                return True
    return False


class Pixels:
    """The RGB pixels of an image; reads outside it give None."""

    def __init__(self, image):
        self.image = image.convert("RGB")
        self.data = self.image.load()

    def get(self, x, y):
        if 0 <= x < self.image.width and 0 <= y < self.image.height:
            return self.data[x, y]
        return None


def centres(low, high):
    """Whole pixels whose centres lie in [low, high]."""
    return [i for i in range(math.floor(low) - 1, math.ceil(high) + 1) if low <= i + 0.5 <= high]


def measure_fills(pixels, boxes, inset):
    fills = {}
    for name, (left, top, right, bottom) in boxes.items():
        inside = [pixels.get(x, y) for y in centres(top + inset, bottom - inset)
                  for x in centres(left + inset, right - inset)]
        inside = [p for p in inside if p is not None]
        fills[name] = [int(statistics.median_low(p[i] for p in inside)) for i in range(3)] \
            if inside else None
    return fills


def neighbour(name, side):
    column, row = COLUMNS.index(name[0]), int(name[1:])
    step = {"left": (-1, 0), "right": (1, 0), "top": (0, -1), "bottom": (0, 1)}[side]
    column += step[0]
    row += step[1]
    while 1 <= row <= ROWS and row_points()[row - 1] == 0:
        row += step[1]
    if 0 <= column < len(COLUMNS) and 1 <= row <= ROWS:
        return f"{COLUMNS[column]}{row}"
    return None


def measure_side(pixels, name, side, box, fills, band, inset):
    """The ink colour of the border on one side of a cell, or None."""
    left, top, right, bottom = box
    fill = fills[name]
    other = neighbour(name, side)
    other_fill = fills.get(other) if other else None
    edge = {"left": left, "right": right, "top": top, "bottom": bottom}[side]
    inward = 1 if side in ("left", "top") else -1
    # A line straddles its edge; at the area's outer edges only the inner half is read, so that
    # what lies around the area (a window's headers) does not count.
    if other_fill is None:
        across = centres(*sorted((edge - 0.45 * inward, edge + band * inward)))
    else:
        across = centres(edge - band, edge + band)
    along = centres(top + inset, bottom - inset) if side in ("left", "right") \
        else centres(left + inset, right - inset)

    def at(c, a):
        return pixels.get(c, a) if side in ("left", "right") else pixels.get(a, c)

    # A border is a line along the edge: ink at one distance from the edge along much of it
    # (dots and dashes included). Where the inside a few pixels from the edge holds ink as well,
    # text crosses the edge there, so the place does not count.
    backs = [fill] + ([other_fill] if other_fill else [])
    nearby = [edge + inward * (band + d) for d in (1.0, 2.0, 3.0)]
    if other_fill:
        nearby += [edge - inward * (band + d) for d in (1.0, 2.0, 3.0)]
    clear = [a for a in along
             if not any(p is not None and min(distance(p, f) for f in backs) > INK_DISTANCE
                        for p in (at(math.floor(c), a) for c in nearby))]
    coverage = 0
    strongest = None
    for c in across:
        darkest = None
        inked = 0
        for a in clear:
            p = at(c, a)
            reach = min(distance(p, f) for f in backs) if p is not None else 0
            if reach <= BORDER_DISTANCE or blended(p, fill, other_fill or fill):
                continue
            inked += 1
            if darkest is None or reach > darkest[0]:
                darkest = (reach, p)
        if inked / max(len(along), 1) > coverage:
            coverage = inked / len(along)
            strongest = darkest
    return unmixed(strongest[1], fill) if coverage >= BORDER_COVERAGE else None


def measure(image, boxes, scale):
    """Measures every cell of `boxes` (name -> pixel rectangle) in `image` drawn at `scale`
    pixels per point."""
    pixels = Pixels(image)
    # Borders are read within `band` of their edge: the widest line, a double one, reaches 1.4
    # points from it. The inside of a cell starts one pixel further.
    band = max(1.6, 1.75 * scale)
    inset = band + 1
    fills = measure_fills(pixels, boxes, inset)
    result = {}
    for name, (left, top, right, bottom) in boxes.items():
        fill = fills[name]
        if fill is None:
            continue
        borders = {side: measure_side(pixels, name, side, (left, top, right, bottom), fills,
                                      band, inset) for side in SIDES}
        ink = [(x, pixels.get(x, y)) for y in centres(top + inset, bottom - inset)
               for x in centres(left + inset, right - inset)]
        ink = [(x, p) for x, p in ink if p is not None and distance(p, fill) > INK_DISTANCE]
        text = placement = None
        if ink:
            text = unmixed(max((p for _, p in ink), key=lambda p: distance(p, fill)), fill)
            centre = sum(x + 0.5 for x, _ in ink) / len(ink)
            share = (centre - left) / max(right - left, 1)
            placement = "left" if share < 1 / 3 else "right" if share > 2 / 3 else "centre"
        result[name] = {"fill": fill, "borders": borders, "text": text, "placement": placement}
    return result


def differences(ours, theirs):
    """(cell, aspect, description) for every measurement of `ours` that differs from `theirs`."""
    found = []
    for name, expected in sorted(theirs.items()):
        actual = ours.get(name)
        if actual is None:
            found.append((name, "*", "not measured here"))
            continue
        if distance(actual["fill"], expected["fill"]) > FILL_TOLERANCE:
            found.append((name, "fill", f"fill {actual['fill']} instead of {expected['fill']}"))
        for side in SIDES:
            a, e = actual["borders"][side], expected["borders"][side]
            if (a is None) != (e is None) or (a and distance(a, e) > INK_TOLERANCE):
                found.append((name, side, f"{side} border {a} instead of {e}"))
        a, e = actual["text"], expected["text"]
        if (a is None) != (e is None) or (a and distance(a, e) > INK_TOLERANCE):
            found.append((name, "text", f"text colour {a} instead of {e}"))
        if actual["placement"] != expected["placement"]:
            found.append((name, "placement",
                          f"placement {actual['placement']} instead of {expected['placement']}"))
    return found


def check(image, origin, scale, expectations):
    """Checks `image` (a PIL image or a path) against the expectations (a dict or a path).
    Returns the differences that TOLERANCES does not accept as (cell, description) pairs, the
    count of cells without such a difference, and the accepted ones as (cell, description,
    reason)."""
    if not isinstance(image, Image.Image):
        image = Image.open(image)
    if not isinstance(expectations, dict):
        expectations = json.loads(pathlib.Path(expectations).read_text())
    boxes = {name: tuple(cell["box"]) for name, cell in expectations["cells"].items()}
    ours = measure(image, pixel_boxes(boxes, origin, scale), scale)
    theirs = {name: cell["libreoffice"] for name, cell in expectations["cells"].items()}
    found, tolerated = [], []
    for name, aspect, text in differences(ours, theirs):
        reasons = TOLERANCES.get(name, {})
        reason = reasons.get(aspect, reasons.get("*"))
        if reason:
            tolerated.append((name, text, reason))
        else:
            found.append((name, text))
    matching = len(theirs) - len({name for name, _ in found})
    return found, matching, tolerated


def render_theirs(work):
    for tool in ("soffice", "pdftoppm"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", str(work),
                    str(FIXTURE)], check=True, capture_output=True)
    pdf = work / (FIXTURE.stem + ".pdf")
    subprocess.run(["pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", "-singlefile", str(pdf),
                    str(work / "theirs")], check=True)
    return measure(Image.open(work / "theirs.png"), their_pixel_boxes(), 96 / 72)


def record():
    with tempfile.TemporaryDirectory() as directory:
        theirs = render_theirs(pathlib.Path(directory))
    boxes = our_boxes()
    expectations = {
        "about": "LibreOffice's display of scripts/make-render-fixtures.py's workbook, measured "
                 "per cell by scripts/compare-render-with-libreoffice.py record; box is where "
                 "this program lays the cell out, in points from A1's top-left corner",
        "cells": {name: {"box": list(boxes[name]), "libreoffice": theirs[name]}
                  for name in sorted(theirs, key=lambda n: (int(n[1:]), n[0]))},
    }
    EXPECTATIONS.parent.mkdir(parents=True, exist_ok=True)
    # One line per cell, so that a new recording reads as a diff of cells.
    lines = [f"  {json.dumps(name)}: {json.dumps(cell)}" for name, cell in
             expectations["cells"].items()]
    EXPECTATIONS.write_text("{\n \"about\": " + json.dumps(expectations["about"])
                            + ",\n \"cells\": {\n" + ",\n".join(lines) + "\n }\n}\n")
    print(f"wrote {EXPECTATIONS}")


def report(found, matching, tolerated, verbose):
    for name, difference in found:
        print(f"{name}: {difference}")
    if verbose:
        for name, difference, reason in tolerated:
            print(f"{name}: {difference}: tolerated: {reason}")
    cells = len({name for name, _, _ in tolerated})
    print(f"{matching} cells match ({cells} of them with tolerated differences)")
    return 1 if found else 0


def option(args, name, default=None):
    if name in args:
        index = args.index(name)
        if index + 1 < len(args):
            return args[index + 1]
        sys.exit(2)
    return default


def number(text):
    if "/" in text:
        a, b = text.split("/")
        return float(a) / float(b)
    return float(text)


def main():
    args = sys.argv[1:]
    try:
        if args[:1] == ["record"]:
            record()
            ours = option(args, "--ours")
            if ours:
                return report(*check(ours, (0, 0), 4 / 3, EXPECTATIONS), "--verbose" in args)
            return 0
        if args[:1] == ["check"] and len(args) >= 2:
            origin = tuple(number(v) for v in option(args, "--origin", "0,0").split(","))
            scale = number(option(args, "--scale", "1"))
            expectations = option(args, "--expectations", str(EXPECTATIONS))
            if len(origin) != 2 or scale <= 0:
                raise ValueError
            return report(*check(args[1], origin, scale, expectations), "--verbose" in args)
    except ValueError:
        pass
    except OSError as error:
        print(error, file=sys.stderr)
        return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
