#!/usr/bin/python3
"""Lists the annotations LibreOffice finds in written packages, for the notes test's golden:

    check-notes-libreoffice.py PACKAGE_DIR > DovevADAZ/tests/testdata/writer/notes-libreoffice.tsv

Every .xlsx file under PACKAGE_DIR is converted to ODS with `soffice --headless`; the
annotations of its content.xml are printed, one per cell that carries one. PACKAGE_DIR is made
by the test that writes the packages:
    CORVANE_NOTES_PACKAGES_DIR=/tmp/notes-packages build/dev/DovevADAZ/DovevADAZTests \\
        --gtest_filter=CommentPartsPackage.PeersReadWrittenNotes

Rows (tab-separated; backslash, tab, line feed and carriage return written as \\\\, \\t, \\n,
\\r):
    file        <name>  <sha256 of the package checked>
    annotation  <name>  <sheet>  <cell>  <text: its paragraphs joined by line feeds>
Exit status 1 when soffice is missing or a conversion fails."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.etree import ElementTree

TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"


def escaped(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def column_letters(index):
    letters = ""
    while index > 0:
        index, rest = divmod(index - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def paragraph_text(element):
    parts = [element.text or ""]
    for child in element:
        if child.tag == TEXT + "s":
            parts.append(" " * int(child.get(TEXT + "c", "1")))
        elif child.tag == TEXT + "tab":
            parts.append("\t")
        elif child.tag == TEXT + "line-break":
            parts.append("\n")
        else:
            parts.append(paragraph_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def annotations(content):
    root = ElementTree.fromstring(content)
    for table in root.iter(TABLE + "table"):
        sheet = table.get(TABLE + "name")
        row = 0
        for table_row in table.iter(TABLE + "table-row"):
            rows = int(table_row.get(TABLE + "number-rows-repeated", "1"))
            column = 0
            for cell in table_row:
                if cell.tag not in (TABLE + "table-cell", TABLE + "covered-table-cell"):
                    continue
                repeat = int(cell.get(TABLE + "number-columns-repeated", "1"))
                note = cell.find(OFFICE + "annotation")
                if note is not None:
                    text = "\n".join(paragraph_text(p) for p in note.findall(TEXT + "p"))
                    yield sheet, column_letters(column + 1) + str(row + 1), text
                column += repeat
            row += rows


def main():
    if len(sys.argv) != 2 or shutil.which("soffice") is None:
        print(__doc__, file=sys.stderr)
        return 1
    directory = sys.argv[1]
    with tempfile.TemporaryDirectory() as out:
        for name in sorted(os.listdir(directory)):
            if not name.endswith(".xlsx"):
                continue
            path = os.path.join(directory, name)
            with open(path, "rb") as package:
                digest = hashlib.sha256(package.read()).hexdigest()
            subprocess.run(["soffice", "--headless", "--convert-to", "ods", "--outdir", out, path],
                           check=True, stdout=subprocess.DEVNULL)
            converted = os.path.join(out, name[:-len(".xlsx")] + ".ods")
            print("\t".join(["file", name, digest]))
            with zipfile.ZipFile(converted) as ods:
                for sheet, cell, text in annotations(ods.read("content.xml")):
                    print("\t".join(["annotation", name, escaped(sheet), cell, escaped(text)]))
    return 0


sys.exit(main())
