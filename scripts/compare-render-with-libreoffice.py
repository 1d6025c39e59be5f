#!/usr/bin/env python3
"""Compares the display of the render fixtures with another program's, cell by cell.

    python3 scripts/compare-render-with-libreoffice.py SHEET_RENDER [--record]

SHEET_RENDER is the built driver (build/release/bench/sheet_render). The fixture workbook of
scripts/make-render-fixtures.py is painted by sheet_render at 96 dpi (scale 4/3) and measured per
cell of A1:H24: the fill (the most common colour of the cell's inside), each border side (the
colour along the edge furthest from the fill, or none), the text colour (the pixel furthest from
the fill) and
the text's horizontal placement (left, centre or right third of the cell).

--record (by hand, where LibreOffice and poppler-utils are installed) also converts the fixture
with `soffice --headless --convert-to pdf`, rasterises its first page with `pdftoppm -r 96`,
measures that the same way and writes the measurements to
ExcelRendering/tests/testdata/libreoffice/expectations.json. Without --record the committed
expectations are read instead, so no LibreOffice is needed.

Either way the cells whose measurements differ are listed (fill beyond 8/255 per channel, border
presence or colour per side, text colour, placement), except those written down in
EXPECTED_DIFFERENCES with their reasons. Exits 1 when an unexplained difference remains.
"""
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURE = ROOT / "ExcelRendering/tests/testdata/fixtures/render-fixtures.xlsx"
EXPECTATIONS = ROOT / "ExcelRendering/tests/testdata/libreoffice/expectations.json"
COLUMNS = "ABCDEFGH"
# Width 12 characters of Calibri 11: 89 pixels at 96 dpi, 66.75 points.
COLUMN_POINTS = 89 * 0.75
ROWS = 24
SCALE = 96 / 72
# The page origin of A1 in the other program's PDF at 96 dpi: the fixture's half-inch margins.
PAGE_ORIGIN = (48, 48)
FILL_TOLERANCE = 8

# Cell -> reason, for differences that are known and accepted.
# None is known before the first recorded run.
EXPECTED_DIFFERENCES = {}


def row_heights():
    heights = [20.0] * ROWS
    heights[4] = 48.0
    heights[14] = 0.0  # hidden
    return heights


def cell_boxes(origin, scale):
    """(name, (left, top, right, bottom)) in pixels for every visible cell of A1:H24."""
    boxes = []
    top = origin[1]
    for row, height in enumerate(row_heights(), start=1):
        left = origin[0]
        for column in COLUMNS:
            width = COLUMN_POINTS * scale
            if height > 0:
                boxes.append((f"{column}{row}", (left, top, left + width, top + height * scale)))
            left += width
        top += height * scale
    return boxes


def measure(image, origin, scale):
    converted = image.convert("RGB")

    class Clamped:
        # Edges of the outer cells lie on the image's border; reads past it take the nearest pixel.
        @staticmethod
        def getpixel(xy):
            x = min(max(xy[0], 0), converted.width - 1)
            y = min(max(xy[1], 0), converted.height - 1)
            return converted.getpixel((x, y))

    rgb = Clamped
    result = {}
    for name, (left, top, right, bottom) in cell_boxes(origin, scale):
        l, t, r, b = (int(round(v)) for v in (left, top, right, bottom))
        inside = [rgb.getpixel((x, y)) for y in range(t + 3, b - 3) for x in range(l + 3, r - 3)]
        if not inside:
            continue
        fill = max(set(inside), key=inside.count)

        def distance(p):
            return max(abs(p[i] - fill[i]) for i in range(3))

        def strongest(pixels, threshold):
            pixels = [p for p in pixels if distance(p) > threshold]
            return max(pixels, key=distance) if pixels else None

        # A border straddles its edge, so its inner half lies in the cell's own first or last
        # two pixels; the neighbour's fill lies outside them.
        sides = {
            "left": [rgb.getpixel((x, y)) for y in range(t + 3, b - 3) for x in (l, l + 1)],
            "right": [rgb.getpixel((x, y)) for y in range(t + 3, b - 3) for x in (r - 2, r - 1)],
            "top": [rgb.getpixel((x, y)) for x in range(l + 3, r - 3) for y in (t, t + 1)],
            "bottom": [rgb.getpixel((x, y)) for x in range(l + 3, r - 3) for y in (b - 2, b - 1)],
        }
        ink = [(x, rgb.getpixel((x, y))) for y in range(t + 3, b - 3) for x in range(l + 3, r - 3)
               if distance(rgb.getpixel((x, y))) > 60]
        text = strongest([p for _, p in ink], 60)
        placement = None
        if ink:
            centre = sum(x for x, _ in ink) / len(ink)
            third = (centre - l) / max(r - l, 1)
            placement = "left" if third < 1 / 3 else "right" if third > 2 / 3 else "centre"
        result[name] = {
            "fill": fill,
            "borders": {side: strongest(pixels, 40) for side, pixels in sides.items()},
            "text": text,
            "placement": placement,
        }
    return result


def differences(ours, theirs):
    found = []
    for name, expected in theirs.items():
        actual = ours.get(name)
        if actual is None:
            found.append((name, "missing here"))
            continue
        if max(abs(a - b) for a, b in zip(actual["fill"], expected["fill"])) > FILL_TOLERANCE:
            found.append((name, f"fill {actual['fill']} instead of {expected['fill']}"))
        for side in ("left", "right", "top", "bottom"):
            a, e = actual["borders"][side], expected["borders"][side]
            if (a is None) != (e is None) or (a and max(abs(x - y) for x, y in zip(a, e)) > 48):
                found.append((name, f"{side} border {a} instead of {e}"))
        a, e = actual["text"], expected["text"]
        if (a is None) != (e is None) or (a and max(abs(x - y) for x, y in zip(a, e)) > 64):
            found.append((name, f"text colour {a} instead of {e}"))
        if actual["placement"] != expected["placement"]:
            found.append((name, f"placement {actual['placement']} instead of {expected['placement']}"))
    return found


def render_ours(sheet_render, work):
    out = work / "ours.png"
    subprocess.run([sheet_render, str(FIXTURE), str(out), "--range", "A1:H24", "--scale",
                    str(SCALE)], check=True)
    return measure(Image.open(out), (0, 0), SCALE)


def render_theirs(work):
    for tool in ("soffice", "pdftoppm"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", str(work),
                    str(FIXTURE)], check=True, capture_output=True)
    pdf = work / (FIXTURE.stem + ".pdf")
    subprocess.run(["pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", "-singlefile", str(pdf),
                    str(work / "theirs")], check=True)
    return measure(Image.open(work / "theirs.png"), PAGE_ORIGIN, SCALE)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        sys.exit(__doc__)
    record = "--record" in sys.argv
    with tempfile.TemporaryDirectory() as directory:
        work = pathlib.Path(directory)
        ours = render_ours(args[0], work)
        if record:
            theirs = render_theirs(work)
            EXPECTATIONS.parent.mkdir(parents=True, exist_ok=True)
            EXPECTATIONS.write_text(json.dumps(theirs, indent=1, sort_keys=True) + "\n")
        elif EXPECTATIONS.exists():
            theirs = json.loads(EXPECTATIONS.read_text())
        else:
            print(f"no expectations at {EXPECTATIONS}: run once with --record where LibreOffice "
                  "is installed")
            return 0
    unexplained = [(n, d) for n, d in differences(ours, theirs) if n not in EXPECTED_DIFFERENCES]
    for name, difference in unexplained:
        print(f"{name}: {difference}")
    for name, reason in EXPECTED_DIFFERENCES.items():
        print(f"{name}: expected difference: {reason}")
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
