#!/usr/bin/env python3
"""Writes the data-descriptor packages in ExcelEngine/tests/testdata/package/ with two
independent writers: Python's zipfile writing to a stream it cannot seek (so every entry's CRC
and sizes follow its data in a descriptor) and Info-ZIP's zip -fd. Run once; the outputs are
committed."""
import io
import os
import shutil
import subprocess
import tempfile
import zipfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ExcelEngine", "tests",
                   "testdata", "package")

CONTENTS = [
    ("[Content_Types].xml", b"<?xml version=\"1.0\"?><Types/>", zipfile.ZIP_DEFLATED),
    ("xl/worksheets/sheet1.xml", b"<row r=\"1\"><c r=\"A1\"><v>42</v></c></row>" * 200,
     zipfile.ZIP_DEFLATED),
    ("docProps/stored.txt", b"kept as it is\n", zipfile.ZIP_STORED),
]


class Unseekable(io.RawIOBase):
    """A write-only stream without tell or seek, as a pipe would be."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def python_streamed(path):
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w") as archive:
        for name, data, method in CONTENTS:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, data)
    with open(path, "wb") as out:
        out.write(sink.data)


def infozip_descriptors(path):
    work = tempfile.mkdtemp()
    try:
        for name, data, method in CONTENTS:
            target = os.path.join(work, name)
            os.makedirs(os.path.dirname(target) or work, exist_ok=True)
            with open(target, "wb") as out:
                out.write(data)
            os.utime(target, (1577836800, 1577836800))
        if os.path.exists(path):
            os.remove(path)
        names = [name for name, _, _ in CONTENTS]
        stored = [name for name, _, method in CONTENTS if method == zipfile.ZIP_STORED]
        # -fd forces data descriptors; -n keeps the named suffixes stored.
        subprocess.run(["zip", "-q", "-fd", "-n", ":".join(os.path.splitext(n)[1] for n in stored),
                        os.path.abspath(path)] + names, cwd=work, check=True)
    finally:
        shutil.rmtree(work)


def main():
    os.makedirs(OUT, exist_ok=True)
    python_streamed(os.path.join(OUT, "python-streamed-descriptors.xlsx"))
    infozip_descriptors(os.path.join(OUT, "infozip-descriptors.xlsx"))
    for name in ("python-streamed-descriptors.xlsx", "infozip-descriptors.xlsx"):
        with zipfile.ZipFile(os.path.join(OUT, name)) as archive:
            assert archive.testzip() is None
            for info in archive.infolist():
                assert info.flag_bits & 0x08, (name, info.filename)
                print(name, info.filename, info.compress_type, hex(info.flag_bits))


if __name__ == "__main__":
    main()
