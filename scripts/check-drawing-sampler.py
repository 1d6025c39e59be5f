#!/usr/bin/python3
"""Checks the drawing sampler as openpyxl loads it: its five pictures (format and anchor form)
and four charts (kind, series references, cells).

Write the sampler with the DovevADAZ test DrawingSampler.WrittenAndReadBackKeepsEveryObject and
the environment variable CORVANE_DRAWING_SAMPLER_OUT=<path>, then run with Debian's
python3-openpyxl:
  /usr/bin/python3 scripts/check-drawing-sampler.py <path>
"""
import sys

import openpyxl

EXPECTED_IMAGES = sorted([("png", "OneCellAnchor"), ("gif", "OneCellAnchor"),
                          ("jpeg", "TwoCellAnchor"), ("png", "AbsoluteAnchor"),
                          ("gif", "OneCellAnchor")])
EXPECTED_CHARTS = [("barChart", "col", (8, 1, 11, 16)), ("barChart", "bar", (8, 17, 11, 32)),
                   ("lineChart", None, (11, 1, 18, 16)), ("pieChart", None, (19, 18, 25, 32))]
SERIES = [("Data!$B$2:$B$5", "Data!$A$2:$A$5"), ("Data!$C$2:$C$5", "Data!$A$2:$A$5")]


def main():
    sheet = openpyxl.load_workbook(sys.argv[1])["Data"]
    images = sorted((image.format, type(image.anchor).__name__) for image in sheet._images)
    charts = []
    for chart in sheet._charts:
        anchor = chart.anchor
        series = [(s.val.numRef.f, (s.cat.numRef or s.cat.strRef).f) for s in chart.series]
        if series != SERIES:
            print("series differ:", chart.tagname, series)
            return 1
        charts.append((chart.tagname, getattr(chart, "barDir", None),
                       (anchor._from.col, anchor._from.row, anchor.to.col, anchor.to.row)))
    ok = images == EXPECTED_IMAGES and charts == EXPECTED_CHARTS
    print("images", images)
    print("charts", charts)
    print("same" if ok else "DIFFERENT")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
