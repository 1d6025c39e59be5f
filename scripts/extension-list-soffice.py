#!/usr/bin/env python3
"""What LibreOffice reads of the sparkline groups and data bars of written packages:

    scripts/extension-list-soffice.py convert DIR > TABLE
    scripts/extension-list-soffice.py check DIR TABLE

"convert" converts every .xlsx under DIR to OpenDocument with `soffice --headless` and prints
one line per package, tab-separated: the path relative to DIR, a digest of the package's bytes
(the first 16 hexadecimal digits of its SHA-256), the number of sparkline groups in the
converted content.xml, and the colours (#rrggbb, sorted, joined by ,) that its sparkline groups
and data bars carry.

"check" needs no LibreOffice: for every .xlsx under DIR it prints its path, "same" when the
table holds it with the same digest ("changed" or "missing" otherwise), and the table's group
count and colours, so a test can hold the packages it writes to the committed conversion.

Exit status: 0 when done; 77 when "convert" finds no soffice; 1 when a conversion failed."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

CALCEXT = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"
COLOUR = re.compile(r"^#[0-9a-fA-F]{6}$")


def packages(directory):
    found = []
    for root, _, files in os.walk(directory):
        for name in files:
            if name.endswith(".xlsx"):
                found.append(os.path.relpath(os.path.join(root, name), directory))
    return sorted(found)


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()[:16]


def converted_features(ods):
    with zipfile.ZipFile(ods) as archive:
        root = ElementTree.fromstring(archive.read("content.xml"))
    groups = 0
    colours = set()
    for element in root.iter():
        if element.tag == "{%s}sparkline-group" % CALCEXT:
            groups += 1
        elif element.tag != "{%s}data-bar" % CALCEXT:
            continue
        for value in element.attrib.values():
            if COLOUR.match(value):
                colours.add(value.lower())
    return groups, sorted(colours)


def convert(directory):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice is not installed", file=sys.stderr)
        return 77
    status = 0
    with tempfile.TemporaryDirectory() as scratch:
        profile = "file://" + os.path.join(scratch, "profile")
        for relative in packages(directory):
            source = os.path.join(directory, relative)
            out = os.path.join(scratch, str(abs(hash(relative))))
            os.makedirs(out)
            result = subprocess.run(
                [soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                 "ods", "--outdir", out, source], capture_output=True, timeout=300)
            converted = [name for name in os.listdir(out) if name.endswith(".ods")]
            if result.returncode != 0 or not converted:
                print(f"{relative}: conversion failed", file=sys.stderr)
                status = 1
                continue
            groups, colours = converted_features(os.path.join(out, converted[0]))
            print(f"{relative}\t{digest(source)}\t{groups}\t{','.join(colours)}")
    return status


def check(directory, table):
    rows = {}
    with open(table, encoding="utf-8") as file:
        for line in file:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 4:
                rows[fields[0]] = fields[1:]
    for relative in packages(directory):
        row = rows.get(relative)
        if row is None:
            print(f"{relative}\tmissing\t0\t")
            continue
        state = "same" if row[0] == digest(os.path.join(directory, relative)) else "changed"
        print(f"{relative}\t{state}\t{row[1]}\t{row[2]}")
    return 0


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "convert":
        return convert(arguments[1])
    if len(arguments) == 3 and arguments[0] == "check":
        return check(arguments[1], arguments[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
