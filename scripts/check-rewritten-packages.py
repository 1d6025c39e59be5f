#!/usr/bin/env python3
"""Holds packages that the preserving writer wrote unedited against their originals, with readers
other than our own. Make the rewritten packages with the corpus test, then run this script:

    CORVANE_REWRITTEN_PACKAGES=/tmp/rewritten \
        build/dev/ExcelEngine/ExcelEngineTests --gtest_filter='PreservingZIPCorpus.*'
    scripts/check-rewritten-packages.py ../shared/corpus /tmp/rewritten

For every entry it parses both header kinds of both files and requires the same name, extra
fields, times, compressed bytes, CRC and sizes (the central record's values; offsets may move
and flag bit 3 is cleared). zipfile.testzip() must find no bad entry and `unzip -t` must pass.

An edited package may come with a list beside it, FILE.rewritten, naming one entry a line: those
entries are the edit's (rewritten or removed) and are left out of the comparison, every other
entry must be as it was, in the same order."""
import os
import struct
import subprocess
import sys
import zipfile


def entries(data):
    """(name, local fields, central fields, stored bytes) of each central record, in order."""
    end = data.rfind(b"PK\x05\x06")
    count, dir_size, dir_offset = struct.unpack_from("<HII", data, end + 10)
    result = []
    at = dir_offset
    for _ in range(count):
        (flags, method, time, date, crc, csize, usize, nlen, xlen, clen, _disk, _iattr, _xattr,
         offset) = struct.unpack_from("<8xHHHHIIIHHHHHII", data, at)
        name = data[at + 46:at + 46 + nlen]
        central_extra = data[at + 46 + nlen:at + 46 + nlen + xlen]
        comment = data[at + 46 + nlen + xlen:at + 46 + nlen + xlen + clen]
        (lflags, lmethod, ltime, ldate, lcrc, lcsize, lusize, lnlen, lxlen) = struct.unpack_from(
            "<4x2xHHHHIIIHH", data, offset)
        local_name = data[offset + 30:offset + 30 + lnlen]
        local_extra = data[offset + 30 + lnlen:offset + 30 + lnlen + lxlen]
        start = offset + 30 + lnlen + lxlen
        result.append({
            "name": name, "local name": local_name, "central extra": central_extra,
            "local extra": local_extra, "comment": comment, "method": method,
            "local method": lmethod, "time": time, "date": date, "local time": ltime,
            "local date": ldate, "crc": crc, "compressed size": csize,
            "uncompressed size": usize, "flags": flags & ~0x08, "local flags": lflags & ~0x08,
            "data": data[start:start + csize],
            # what the local header must hold after a rewrite
            "local values": (lcrc, lcsize, lusize),
        })
    return result


def check(original_path, rewritten_path, edited=frozenset()):
    problems = []
    with open(original_path, "rb") as f:
        before = [e for e in entries(f.read()) if e["name"] not in edited]
    with open(rewritten_path, "rb") as f:
        after = [e for e in entries(f.read()) if e["name"] not in edited]
    if len(before) != len(after):
        return [f"{len(before)} entries before, {len(after)} after"]
    for b, a in zip(before, after):
        for key in b:
            if key == "local values":
                continue
            if a[key] != b[key]:
                problems.append(f"{b['name']!r}: {key} changed")
        if a["local values"] != (b["crc"], b["compressed size"], b["uncompressed size"]):
            problems.append(f"{b['name']!r}: local CRC and sizes differ from the central record")
    with zipfile.ZipFile(rewritten_path) as archive:
        bad = archive.testzip()
        if bad is not None:
            problems.append(f"zipfile.testzip() found {bad!r}")
    # unzip calls an archive without entries a failure ("zipfile is empty"), original or not.
    test = subprocess.run(["unzip", "-tqq", rewritten_path], capture_output=True)
    if after and test.returncode != 0:
        problems.append("unzip -t failed: " + test.stdout.decode(errors="replace")[-200:])
    return problems


def main():
    corpus, rewritten = sys.argv[1], sys.argv[2]
    checked = failed = 0
    for folder, _, files in os.walk(rewritten):
        for file in sorted(files):
            if file.endswith(".rewritten"):
                continue
            path = os.path.join(folder, file)
            relative = os.path.relpath(path, rewritten)
            edited = frozenset()
            if os.path.exists(path + ".rewritten"):
                with open(path + ".rewritten", "rb") as f:
                    edited = frozenset(line for line in f.read().split(b"\n") if line)
            problems = check(os.path.join(corpus, relative), path, edited)
            checked += 1
            if problems:
                failed += 1
                print(relative)
                for problem in problems:
                    print("   ", problem)
    print(f"{checked} packages checked, {failed} with differences")
    return 1 if failed or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
