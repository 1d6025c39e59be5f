#!/usr/bin/env python3
"""Writes the ZIP64 reader fixtures in ZedarIdev/tests/testdata/zip/ with two independent
writers: Python's zipfile (its size limits lowered so that small archives get every ZIP64 record)
and Info-ZIP's zip (-fz). Run once; the outputs are committed."""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ZedarIdev", "tests",
                   "testdata", "zip")

CONTENTS = [
    ("[Content_Types].xml", b"<?xml version=\"1.0\"?><Types/>", zipfile.ZIP_DEFLATED),
    ("xl/worksheets/sheet1.xml", b"<row r=\"1\"><c r=\"A1\"><v>42</v></c></row>" * 200,
     zipfile.ZIP_DEFLATED),
    ("docProps/stored.txt", b"kept as it is\n", zipfile.ZIP_STORED),
]


def python_zip64(path, comment=b""):
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0
    try:
        with zipfile.ZipFile(path, "w") as archive:
            for name, data, method in CONTENTS:
                info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
                info.compress_type = method
                archive.writestr(info, data)
            archive.comment = comment
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved


def infozip_zip64(path, comment=b""):
    work = tempfile.mkdtemp()
    try:
        for name, data, _ in CONTENTS:
            full = os.path.join(work, name)
            os.makedirs(os.path.dirname(full) or work, exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
            os.utime(full, (1577836800, 1577836800))
        if os.path.exists(path):
            os.remove(path)
        names = [name for name, _, _ in CONTENTS]
        # -fz: ZIP64 records; -X: no extra attributes; -n .txt: store the text file.
        # -z reads the archive comment from standard input, up to a line holding only ".".
        subprocess.run(["zip", "-q", "-X", "-D", "-fz", "-n", ".txt"] + (["-z"] if comment else [])
                       + [os.path.abspath(path)] + names, cwd=work, check=True,
                       input=comment + b"\n.\n" if comment else None)
    finally:
        shutil.rmtree(work)


def main():
    os.makedirs(OUT, exist_ok=True)
    python_zip64(os.path.join(OUT, "zip64-python.zip"))
    python_zip64(os.path.join(OUT, "zip64-python-comment-990.zip"), comment=b"c" * 990)
    infozip_zip64(os.path.join(OUT, "zip64-infozip.zip"))
    infozip_zip64(os.path.join(OUT, "zip64-infozip-comment-990.zip"), comment=b"c" * 990)
    for name in sorted(os.listdir(OUT)):
        print(name, os.path.getsize(os.path.join(OUT, name)))


if __name__ == "__main__":
    sys.exit(main())
