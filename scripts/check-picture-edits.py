#!/usr/bin/env python3
"""Holds packages after picture edits against the packages before them, with readers other than
our own:

    check-picture-edits.py MANIFEST

Each line of MANIFEST is tab-separated: the package before the edit, the package after it, the
comma-separated names the edit may change or remove, the sheet's name, the cells ("col,row",
0-based, ";" between them) where openpyxl must find a picture's top-left anchor, the package the
edits started from and the number of pictures that sheet held there. Every entry of the package
before whose name is not listed must be in the package after with the same method, CRC, sizes
and stored bytes; `unzip -t` must accept the package after. openpyxl is held to the cells only
where it reads the starting package's pictures of the sheet: it fails on some packages and drops
whole drawings holding pictures it cannot decode (EMF, WMF). Prints one line per
problem and a summary line; exit status 0 when no problem was found, 1 otherwise."""
import struct
import subprocess
import sys
import zipfile

import openpyxl


def stored_entries(path):
    """name -> (method, CRC, compressed size, size, stored bytes) of every entry."""
    with open(path, "rb") as handle:
        data = handle.read()
    result = {}
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
            start = info.header_offset + 30 + name_length + extra_length
            result[info.filename] = (info.compress_type, info.CRC, info.compress_size,
                                     info.file_size, data[start:start + info.compress_size])
    return result


def picture_cells(path, sheet):
    workbook = openpyxl.load_workbook(path)
    cells = set()
    for image in workbook[sheet]._images:
        marker = getattr(image.anchor, "_from", None)
        if marker is not None:
            cells.add(f"{marker.col},{marker.row}")
    return cells


def openpyxl_reads(original, sheet, count):
    with zipfile.ZipFile(original) as archive:
        if any(name.lower().endswith((".emf", ".wmf")) for name in archive.namelist()):
            return False
    try:
        return len(openpyxl.load_workbook(original)[sheet]._images) >= int(count)
    except Exception:
        return False


def check(before, after, changed, sheet, cells, original, count):
    problems = []
    old = stored_entries(before)
    new = stored_entries(after)
    for name, entry in old.items():
        if name in changed:
            continue
        if name not in new:
            problems.append(f"{name} is missing")
        elif new[name] != entry:
            problems.append(f"{name} changed")
    test = subprocess.run(["unzip", "-tqq", after], capture_output=True, text=True)
    if test.returncode != 0:
        problems.append("unzip -t: " + (test.stdout + test.stderr).strip())
    if not cells or not openpyxl_reads(original, sheet, count):
        return problems
    found = picture_cells(after, sheet)
    for cell in cells:
        if cell not in found:
            problems.append(f"openpyxl finds no picture at {cell} (found {sorted(found)})")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    checked = failed = 0
    with open(sys.argv[1], encoding="utf-8") as manifest:
        for line in manifest:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 7:
                continue
            before, after, changed, sheet, cells, original, count = fields
            try:
                problems = check(before, after, set(filter(None, changed.split(","))), sheet,
                                 [cell for cell in cells.split(";") if cell], original, count)
            except Exception as error:  # a reader that fails is a finding, not a crash
                problems = [f"{type(error).__name__}: {error}"]
            checked += 1
            if problems:
                failed += 1
                for problem in problems:
                    print(f"{after}\t{problem}")
    print(f"{checked} edits checked, {failed} with problems")
    return 1 if failed or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
