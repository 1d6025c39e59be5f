#!/usr/bin/python3
"""Writes testdata/reader/corpus-cell-counts.tsv: the number of `c` and `row` elements inside
`sheetData` of every worksheet part of every package in the shared corpus, counted with the
standard library's XML parser, for the inspection test.

Run once from this folder:
    /usr/bin/python3 make_corpus_cell_counts.py ../../../../shared/corpus \
        > ../testdata/reader/corpus-cell-counts.tsv

Rows (tab-separated): <package path>  <sheet position>  <cells>  <rows>. Worksheets are found
through the workbook part's relationships (type ending in /worksheet); sheet positions count
every sheet of the workbook part. A package that is not a readable ZIP, or a worksheet whose
XML does not parse, is left out.
"""
import os
import posixpath
import sys
import zipfile
import xml.etree.ElementTree as ET

from corpus_tables import packages

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
DOC_REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def local(tag):
    return tag.rsplit("}", 1)[-1]


def resolve(target, base):
    if target.startswith("/"):
        return target[1:]
    return posixpath.normpath(posixpath.join(base, target)).lstrip("/")


def relationships(z, path):
    directory, name = posixpath.split(path)
    rels = posixpath.join(directory, "_rels", name + ".rels")
    if rels not in z.namelist():
        return []
    root = ET.fromstring(z.read(rels))
    return [(r.get("Id"), r.get("Type"), r.get("Target")) for r in root.iter(PKG_REL + "Relationship")]


def count(z, part):
    cells = rows = 0
    depth_in_data = 0
    for event, element in ET.iterparse(z.open(part), events=("start", "end")):
        name = local(element.tag)
        if name == "sheetData":
            depth_in_data += 1 if event == "start" else -1
        elif depth_in_data and event == "start":
            if name == "c":
                cells += 1
            elif name == "row":
                rows += 1
        if event == "end":
            element.clear()
    return cells, rows


def main():
    corpus = sys.argv[1]
    for path in sorted(packages(corpus)):
        try:
            z = zipfile.ZipFile(os.path.join(corpus, path))
            office = [t for (_, ty, t) in relationships(z, "") if ty.endswith("/officeDocument")]
            workbook = resolve(office[0], "") if office else "xl/workbook.xml"
            book = ET.fromstring(z.read(workbook))
            rels = {i: (ty, t) for (i, ty, t) in relationships(z, workbook)}
        except Exception:
            continue
        base = posixpath.dirname(workbook)
        for position, sheet in enumerate(book.iter(MAIN + "sheet")):
            rel = rels.get(sheet.get(DOC_REL + "id"))
            if rel is None or not rel[0].endswith("/worksheet"):
                continue
            part = resolve(rel[1], base)
            try:
                cells, rows = count(z, part)
            except Exception:
                continue
            print("%s\t%d\t%d\t%d" % (path, position, cells, rows))


main()
