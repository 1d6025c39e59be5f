#!/usr/bin/env python3
"""Makes the CSV writer's reference table: random grids of texts written by the library's writer
and read back by Python's csv module.

ZevuzOZA/tests/testdata/write-python.tsv, one line per grid: the line end ("crlf" or "lf"), the
grid (rows joined by "/", each row its fields in hex joined by ","; an empty field is no cell),
the bytes the writer wrote (bench tool csv_write_fields) in hex, and the records csv.reader
gives for them (text decoded as UTF-8, newline=''), written as in records-python.tsv: per record
"R" + the number of fields + ":" + the fields in hex joined by ",".

The test writes each grid again and checks that the bytes are still these (else this script
must run again so that Python reads the new output), that Python's records are the grid, and
that the library's own reader gives the grid back.

Run once from the repository root after building csv_write_fields:
    scripts/make-csv-write-table.py build/ci/bench/csv_write_fields
"""
import csv
import io
import random
import subprocess
import sys

driver = sys.argv[1] if len(sys.argv) > 1 else "build/ci/bench/csv_write_fields"
rng = random.Random(20240308)
# What quoting must protect (delimiter, quote, line breaks, outer spaces) and what it must not
# touch (inner spaces, tabs, other letters).
alphabet = [",", '"', "\r", "\n", "\r\n", " ", "a", "b c", "\u00e9", "\t", '""']


def random_grid():
    rows = rng.randint(1, 4)
    columns = rng.randint(1, 4)
    grid = []
    for _ in range(rows):
        row = []
        for _ in range(columns):
            row.append("".join(rng.choice(alphabet) for _ in range(rng.randint(0, 5))))
        grid.append(row)
    return grid


def trimmed(grid):
    """The grid cut to its used range, as the writer writes it: no trailing empty rows or
    columns (leading ones stay)."""
    while grid and not any(grid[-1]):
        grid.pop()
    columns = max((max((c + 1 for c, f in enumerate(row) if f), default=0) for row in grid),
                  default=0)
    return [row[:columns] for row in grid]


grids = [
    ("crlf", [["sep=;"], ["x"]]),
    ("crlf", [["sep=|"]]),
    ("lf", [["sep=,"], ["a"]]),
    ("crlf", [[" lead", "trail ", " "]]),
    ("crlf", [["", "", "x"], ["", "", ""], ["y"]]),
]
while len(grids) < 2000:
    grid = trimmed(random_grid())
    if grid:
        grids.append((rng.choice(["crlf", "lf"]), grid))
# Rows of one length each (the used range), padded where trimming left them short.
grids = [(newline, [row + [""] * (max(map(len, grid)) - len(row)) for row in grid])
         for newline, grid in grids]


def grid_text(grid):
    return "/".join(",".join(field.encode("utf-8").hex() for field in row) for row in grid)


lines = ["%s\t%s\n" % (newline, grid_text(grid)) for newline, grid in grids]
written = subprocess.run([driver], input="".join(lines), capture_output=True, text=True,
                         check=True).stdout.split("\n")

with open("ZevuzOZA/tests/testdata/write-python.tsv", "w", newline="") as out:
    for (newline, grid), line, hex_bytes in zip(grids, lines, written):
        text = bytes.fromhex(hex_bytes).decode("utf-8")
        records = list(csv.reader(io.StringIO(text, newline="")))
        encoded = "".join(
            "R%d:" % len(record) + ",".join(field.encode("utf-8").hex() for field in record)
            for record in records)
        out.write(line.rstrip("\n") + "\t" + hex_bytes + "\t" + encoded + "\n")
