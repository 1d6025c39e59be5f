#!/usr/bin/python3
"""Writes the table of the shapes and pictures of every sheet of the shared corpus's ZIP
packages that have a drawing part, read with zipfile and ElementTree alone
(ExcelEngine/tests/testdata/document/corpus-sheet-drawings.tsv).

Each row is one object: file, sheet index, kind, then
  picture: drawing part, anchor number, name, aspect lock (0/1), image size and CRC-32 ("-"
           without one), SVG ("-" none, "svg" bytes found, "missing" for an svgBlip without);
  shape:   anchor, geometry, fill, line colour and width, text (line feeds written as \\n).
Numbers are written with four decimals. Run once from the repository root:
  /usr/bin/python3 scripts/make-sheet-drawings-table.py [corpus folder]
"""
import os
import posixpath
import sys
import zipfile
import zlib
import xml.etree.ElementTree as ET

OUT = os.path.join("ExcelEngine", "tests", "testdata", "document", "corpus-sheet-drawings.tsv")
CORPUS = sys.argv[1] if len(sys.argv) > 1 else os.path.join("..", "shared", "corpus")
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
THEME = ["lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4", "accent5",
         "accent6", "hlink", "folHlink"]
ALIAS = {"tx1": "dk1", "bg1": "lt1", "tx2": "dk2", "bg2": "lt2"}


def local(element):
    return element.tag.rsplit("}", 1)[-1]


def first(element, name):
    if element is None:
        return None
    for e in element.iter():
        if local(e) == name:
            return e
    return None


def child(element, name):
    if element is None:
        return None
    for e in element:
        if local(e) == name:
            return e
    return None


def number(text):
    if text is None or text == "" or not text.isascii() or text[0] in " \t\n\r\f\v\0" \
            or text[-1] in " \t\n\r\f\v\0":
        return None
    try:
        value = float(text)
    except ValueError:
        return None
    if value != value or value in (float("inf"), float("-inf")):
        return None
    low = text.lower()
    if "inf" in low or "nan" in low or "x" in low or "_" in text:
        return None
    return value


def attr_number(element, name, default=0.0):
    if element is None:
        return default
    value = number(element.get(name))
    return default if value is None else value


def fmt(value):
    text = "%.4f" % value
    return "0.0000" if text == "-0.0000" else text


def resolve(target, source):
    parts = [] if target.startswith("/") else [p for p in posixpath.dirname(source).split("/") if p]
    for segment in target.split("/"):
        if segment in ("", "."):
            continue
        if segment == "..":
            if parts:
                parts.pop()
        else:
            parts.append(segment)
    return "/".join(parts)


def relationships(archive, names, part):
    rels = posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")
    if rels not in names:
        return []
    result = []
    for e in ET.fromstring(archive.read(rels)).iter():
        if local(e) != "Relationship" or e.get("TargetMode") == "External":
            continue
        if e.get("Id") is None or e.get("Target") is None:
            continue
        result.append((e.get("Id"), e.get("Type", ""), resolve(e.get("Target"), part)))
    return result


def marker_index(element, limit):
    value = number("".join(element.itertext())) if element is not None else None
    value = 0.0 if value is None else value
    return int(min(max(value, 0.0), limit - 1)) + 1


def marker(anchor, name):
    m = first(anchor, name)
    off = lambda n: (number("".join(first(m, n).itertext())) or 0.0) if first(m, n) is not None else 0.0
    return "%d,%d,%s,%s" % (marker_index(first(m, "col"), 16384), marker_index(first(m, "row"), 1048576),
                            fmt(off("colOff") / 12700), fmt(off("rowOff") / 12700))


def anchor_text(anchor):
    kind = local(anchor)
    if kind == "twoCellAnchor":
        return "cells %s %s" % (marker(anchor, "from"), marker(anchor, "to"))
    ext = child(anchor, "ext")
    size = "%s,%s" % (fmt(attr_number(ext, "cx") / 12700), fmt(attr_number(ext, "cy") / 12700))
    if kind == "oneCellAnchor":
        return "cell %s %s" % (marker(anchor, "from"), size)
    pos = first(anchor, "pos")
    return "absolute %s,%s %s" % (fmt(attr_number(pos, "x") / 12700), fmt(attr_number(pos, "y") / 12700), size)


def hex_color(text):
    text = text.upper().lstrip("#")
    return "FF" + text if len(text) == 6 else text


def color(element):
    if element is None:
        return None
    rgb = first(element, "srgbClr")
    if rgb is not None and rgb.get("val") is not None:
        return "rgb:" + hex_color(rgb.get("val"))
    scheme = first(element, "schemeClr")
    if scheme is not None:
        name = scheme.get("val")
        if name is None:
            return None
        name = ALIAS.get(name, name)
        if name not in THEME:
            return None
        mod = attr_number(first(scheme, "lumMod"), "val", 100000.0)
        off = attr_number(first(scheme, "lumOff"), "val", None)
        # A shade darkens in linear light: the lightness left is its sRGB encoding.
        shade = min(max(attr_number(first(scheme, "shade"), "val", 100000.0) / 100000, 0.0), 1.0)
        shade = shade * 12.92 if shade <= 0.0031308 else 1.055 * shade ** (1 / 2.4) - 0.055
        tint = off / 100000 if off is not None and off > 0 else mod / 100000 * shade - 1
        return "theme:%d:%s" % (THEME.index(name), fmt(tint))
    system = first(element, "sysClr")
    if system is not None and system.get("lastClr") is not None:
        return "rgb:" + hex_color(system.get("lastClr"))
    return None


def shape_row(shape, anchor):
    sp_pr = child(shape, "spPr")
    text_box = (first(shape, "cNvSpPr") is not None
                and first(shape, "cNvSpPr").get("txBox") in ("1", "true"))
    prst = first(sp_pr, "prstGeom")
    geometry = "textBox" if text_box else (prst.get("prst") if prst is not None and prst.get("prst") is not None else "rect")
    if child(sp_pr, "noFill") is not None:
        fill = None
    elif child(sp_pr, "solidFill") is not None:
        fill = color(child(sp_pr, "solidFill"))
    else:
        fill = color(first(shape, "fillRef"))
    ln = child(sp_pr, "ln")
    reference = first(shape, "lnRef")
    if reference is not None and number(reference.get("idx")) == 0:
        reference = None  # index 0 names no line of the theme
    source = first(ln, "solidFill") if first(ln, "solidFill") is not None else reference
    line_color = color(source)
    if line_color is None or first(ln, "noFill") is not None:
        line = "-"
    else:
        width = number(ln.get("w")) if ln is not None else None
        line = "%s %s" % (line_color, fmt(0.75 if width is None else width / 12700))
    runs = []
    body = first(shape, "txBody")
    paragraphs = [p for p in body if local(p) == "p"] if body is not None else []
    for position, p in enumerate(paragraphs):
        if position:
            runs.append("\n")
        for run in p:
            if local(run) == "br":
                runs.append("\n")
            elif local(run) in ("r", "fld"):
                t = first(run, "t")
                runs.append("".join(t.itertext()) if t is not None else "")
    text = "".join(runs).replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")
    return ["shape", anchor_text(anchor), geometry, fill or "-", line, text]


def collect(element, depth, anchor, rows):
    name = local(element)
    if name == "grpSp":
        if depth >= 32:
            return
        for e in element:
            collect(e, depth + 1, anchor, rows)
    elif name in ("sp", "cxnSp"):
        rows.append(shape_row(element, anchor))


def sheet_paths(archive, names):
    root_rels = relationships(archive, names, "")
    workbook = next((t for _, ty, t in root_rels if ty.endswith("/officeDocument")), "xl/workbook.xml")
    targets = {i: t for i, _, t in reversed(relationships(archive, names, workbook))}
    paths = []
    for e in ET.fromstring(archive.read(workbook)).iter():
        if local(e) == "sheet":
            paths.append(targets.get(e.get("{%s}id" % REL_NS)))
    return paths


def part_data(archive, names, element, targets):
    embed = next((v for k, v in element.attrib.items() if k.endswith("}embed")), None)
    if embed is None or embed not in targets or targets[embed] not in names:
        return None
    try:
        return archive.read(targets[embed])
    except (zipfile.BadZipFile, zlib.error):
        return None


def sheet_rows(archive, names, sheet):
    rows = []
    pictures = []
    drawings = [t for _, ty, t in relationships(archive, names, sheet) if ty.endswith("/drawing") and t in names]
    for path in drawings:
        ws_dr = first(ET.fromstring(archive.read(path)), "wsDr")
        if ws_dr is None:
            continue
        targets = {}
        for i, _, t in relationships(archive, names, path):
            targets.setdefault(i, t)
        anchors = [a for a in ws_dr if local(a) in ("oneCellAnchor", "twoCellAnchor", "absoluteAnchor")]
        for number_, anchor in enumerate(anchors):
            for e in anchor:
                collect(e, 0, anchor, rows)
            pic = child(anchor, "pic")
            if pic is None:
                continue
            cnv = first(pic, "cNvPr")
            locks = first(pic, "picLocks")
            blip = first(pic, "blip")
            image = part_data(archive, names, blip, targets) if blip is not None else None
            svg_blip = first(pic, "svgBlip")
            svg = "-"
            if svg_blip is not None:
                svg = "svg" if part_data(archive, names, svg_blip, targets) is not None else "missing"
            pictures.append(["picture", path, str(number_), cnv.get("name", "") if cnv is not None else "",
                         "1" if locks is not None and locks.get("noChangeAspect") in ("1", "true") else "0",
                         "-" if image is None else "%d:%08X" % (len(image), zlib.crc32(image)), svg])
    return rows + pictures


def main():
    out = ["# file\tsheet\tkind\t... (see scripts/make-sheet-drawings-table.py)"]
    for folder, _, files in sorted(os.walk(CORPUS)):
        for name in sorted(files):
            if not name.endswith((".xlsx", ".xlsm")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, CORPUS)
            try:
                archive = zipfile.ZipFile(path)
                names = set(archive.namelist())
                if not any(n.startswith("xl/drawings/") for n in names):
                    continue
                sheets = sheet_paths(archive, names)
            except (zipfile.BadZipFile, ET.ParseError, KeyError, OSError):
                continue
            if None in sheets:
                continue
            rows = []
            for index, sheet in enumerate(sheets):
                for row in sheet_rows(archive, names, sheet):
                    rows.append([relative, str(index)] + row)
            out.append("%s\t-\tfile" % relative)
            out.extend("\t".join(r) for r in rows)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
