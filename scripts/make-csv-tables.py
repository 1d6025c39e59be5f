#!/usr/bin/env python3
"""Makes the CSV reader's reference tables from Python's own csv module and UTF-8 decoder.

ZevuzOZA/tests/testdata/records-python.tsv: random texts over the characters the record rules
care about, with the records csv.reader gives for them (comma, double quote, text read with
newline=''). One line per text: the text in hex, a tab, then per record "R" + the number of
fields + ":" + the fields in hex joined by ",".

ZevuzOZA/tests/testdata/utf8-python.tsv: random bytes with bytes.decode('utf-8', 'replace') in hex
and the start of the first UnicodeDecodeError (-1 when the bytes are valid). One line per case:
bytes in hex, the repaired text in hex, the offset.

Run once from the repository root; the output is committed.
"""
import csv
import io
import random

rng = random.Random(20240305)
alphabet = [",", '"', "\r", "\n", "a", "\u00e9", " "]

with open("ZevuzOZA/tests/testdata/records-python.tsv", "w", newline="") as out:
    for _ in range(10000):
        text = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 24)))
        records = list(csv.reader(io.StringIO(text, newline="")))
        encoded = "".join(
            "R%d:" % len(record) + ",".join(field.encode("utf-8").hex() for field in record)
            for record in records)
        out.write(text.encode("utf-8").hex() + "\t" + encoded + "\n")

# Bytes leaning towards UTF-8 structure so that truncated, overlong and surrogate forms occur.
pieces = [b"a", b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\x80", b"\xbf", b"\xc0",
          b"\xc1", b"\xc2", b"\xe0", b"\xe0\x80", b"\xed", b"\xed\xa0", b"\xef\xbf", b"\xf0",
          b"\xf0\x90", b"\xf4\x90", b"\xf5", b"\xff", b"\xe1\x80"]
with open("ZevuzOZA/tests/testdata/utf8-python.tsv", "w", newline="") as out:
    for _ in range(5000):
        data = b"".join(rng.choice(pieces) for _ in range(rng.randint(0, 8)))
        if rng.random() < 0.3:
            data = bytes(rng.randrange(256) for _ in range(rng.randint(0, 12)))
        try:
            data.decode("utf-8")
            offset = -1
        except UnicodeDecodeError as error:
            offset = error.start
        repaired = data.decode("utf-8", "replace")
        out.write(data.hex() + "\t" + repaired.encode("utf-8").hex() + "\t" + str(offset) + "\n")

# Every CSV and TSV file of the shared corpus, read as the reader reads it without options:
# byte-order mark or UTF-8, undecodable bytes replaced, a "sep=" first line, else the most
# frequent of comma, semicolon and tab in the first record (tab for a .tsv name), then
# csv.reader with that delimiter. One line per file: path, records, non-empty fields.
import os
import sys

corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join("..", "shared", "corpus")


def decoded(data):
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", "replace")
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace")
    return data.decode("utf-8", "replace")


def delimiter(text, name):
    if name.lower().endswith(".tsv"):
        return "\t", text
    first = text.split("\n", 1)[0].split("\r", 1)[0]
    if len(first) == 5 and first.startswith("sep="):
        rest = text[5:]
        return first[4], rest[2:] if rest.startswith("\r\n") else rest[1:]
    counts = {",": 0, ";": 0, "\t": 0}
    quoted = False
    for c in text:
        if c == '"':
            quoted = not quoted
        elif quoted:
            continue
        elif c in "\r\n":
            break
        elif c in counts:
            counts[c] += 1
    best = max(counts.values())
    for c in (",", ";", "\t"):
        if counts[c] == best:
            return c, text


rows = []
for root, _, files in os.walk(corpus):
    for name in files:
        if name.lower().endswith((".csv", ".tsv")):
            path = os.path.join(root, name)
            text = decoded(open(path, "rb").read())
            d, body = delimiter(text, name)
            records = list(csv.reader(io.StringIO(body, newline=""), delimiter=d))
            cells = sum(1 for record in records for field in record if field)
            rows.append((os.path.relpath(path, corpus), len(records), cells))
with open("ZevuzOZA/tests/testdata/corpus-cells.tsv", "w", newline="") as out:
    for path, records, cells in sorted(rows):
        out.write("%s\t%d\t%d\n" % (path, records, cells))
