#!/usr/bin/python3
"""Writes testdata/reader/corpus-custom-properties.tsv: the user-defined document properties
(docProps/custom.xml) of every package in the shared corpus, read with Python's own ZIP and XML
modules (openpyxl 3.0.9 does not read them), for the reader's comparison.

Run once from this folder:
    /usr/bin/python3 make_corpus_custom_properties_table.py ../../../../shared/corpus \
        > ../testdata/reader/corpus-custom-properties.tsv

Rows (tab-separated; in texts, backslash, tab, line feed and carriage return are written as
\\\\, \\t, \\n and \\r):
    package   <path>
    property  <path>  <name>  <value element's local name, or "link">  <value text or link target>
Only packages with a custom properties part get rows; properties come in document order.
"""
import os
import sys
import zipfile
import xml.etree.ElementTree as ElementTree

from corpus_tables import packages, row


def main():
    corpus = sys.argv[1]
    for path in sorted(packages(corpus)):
        try:
            with zipfile.ZipFile(os.path.join(corpus, path)) as package:
                root = ElementTree.fromstring(package.read("docProps/custom.xml"))
        except Exception:
            continue
        row("package", path)
        for prop in root:
            name = prop.get("name")
            if not name:
                continue
            if prop.get("linkTarget"):
                row("property", path, name, "link", prop.get("linkTarget"))
                continue
            values = list(prop)
            if values:
                row("property", path, name, values[0].tag.rsplit("}", 1)[-1],
                    (values[0].text or "").strip())


main()
