#!/usr/bin/python3
"""Writes the table of the pictures and charts openpyxl reads from every sheet of the shared
corpus's ZIP packages (DovevADAZ/tests/testdata/reader/corpus-drawing-contents.tsv).

Pictures carry the format Pillow names and the anchor; charts carry kind, title, series
references and the anchor. Run once from the repository root with Debian's python3-openpyxl
(3.0.9) and python3-pil:
  /usr/bin/python3 scripts/make-drawing-contents-table.py [corpus folder]
"""
import os
import sys
import warnings
import zipfile

import openpyxl

OUT = os.path.join("DovevADAZ", "tests", "testdata", "reader", "corpus-drawing-contents.tsv")
CORPUS = sys.argv[1] if len(sys.argv) > 1 else os.path.join("..", "shared", "corpus")
FORMATS = {"png": "png", "gif": "gif", "jpeg": "jpeg", "mpo": "jpeg"}


def marker(m):
    return "%d,%d,%d,%d" % (m.col, m.colOff, m.row, m.rowOff)


def anchor_columns(anchor):
    kind = type(anchor).__name__
    if kind == "OneCellAnchor":
        return ["oneCell", marker(anchor._from), "-", "%d,%d" % (anchor.ext.width, anchor.ext.height), "-"]
    if kind == "TwoCellAnchor":
        return ["twoCell", marker(anchor._from), marker(anchor.to), "-", "-"]
    if kind == "AbsoluteAnchor":
        return ["absolute", "-", "-", "%d,%d" % (anchor.ext.width, anchor.ext.height),
                "%d,%d" % (anchor.pos.x, anchor.pos.y)]
    return [kind, "-", "-", "-", "-"]


def chart_kind(chart):
    tag = chart.tagname
    if tag == "barChart":
        return "bar" if chart.barDir == "bar" else "column"
    return {"lineChart": "line", "pieChart": "pie"}.get(tag, tag)


def title_text(chart):
    title = chart.title
    if title is None or title.tx is None or title.tx.rich is None:
        return "-"
    runs = []
    for paragraph in title.tx.rich.p:
        for run in paragraph.r or []:
            runs.append(run.t or "")
    text = "".join(runs)
    return text if text else "-"


def reference(data):
    if data is None:
        return "-"
    for name in ("numRef", "strRef", "multiLvlStrRef"):
        ref = getattr(data, name, None)
        if ref is not None and ref.f is not None:
            return ref.f
    return "-"


def series_text(series):
    values = reference(series.val if series.val is not None else getattr(series, "yVal", None))
    categories = reference(series.cat if series.cat is not None else getattr(series, "xVal", None))
    name = "-"
    if series.tx is not None and series.tx.strRef is not None and series.tx.strRef.f is not None:
        name = series.tx.strRef.f
    return "%s;%s;%s" % (values, categories, name)


def packages():
    with open(os.path.join(CORPUS, "MANIFEST.tsv")) as manifest:
        next(manifest)
        for line in manifest:
            path = line.split("\t")[0]
            full = os.path.join(CORPUS, path)
            if not (path.endswith(".xlsx") or path.endswith(".xlsm")):
                continue
            with open(full, "rb") as f:
                if f.read(4) != b"PK\x03\x04":
                    continue
            yield path, full


def main():
    rows = []
    for path, full in packages():
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                book = openpyxl.load_workbook(full)
        except Exception as error:  # noqa: BLE001 - every failure is a row
            rows.append([path, "-", "unreadable", type(error).__name__])
            continue
        for sheet in book.worksheets:
            for index, image in enumerate(sheet._images):
                fmt = FORMATS.get((image.format or "").lower(), (image.format or "").lower())
                rows.append([path, sheet.title, "image", str(index)] + anchor_columns(image.anchor)
                            + [fmt])
            for index, chart in enumerate(sheet._charts):
                series = "|".join(series_text(s) for s in chart.series) or "-"
                rows.append([path, sheet.title, "chart", str(index)] + anchor_columns(chart.anchor)
                             + [chart_kind(chart), title_text(chart), series])
    with open(OUT, "w") as out:
        out.write("# package\tsheet\timage\tindex\tform\tfrom col,colOff,row,rowOff\tto\text cx,cy"
                  "\tpos x,y\tformat (openpyxl %s, Pillow; - for none)\n" % openpyxl.__version__)
        out.write("# package\tsheet\tchart\tindex\tform\tfrom\tto\text\tpos\tkind\ttitle"
                  "\tseries as values;categories;name reference joined by |\n")
        out.write("# or: package\t-\tunreadable\treason\n")
        for row in rows:
            out.write("\t".join(c.replace("\t", " ").replace("\n", " ") for c in row) + "\n")
    print(len(rows), "rows")


if __name__ == "__main__":
    main()
