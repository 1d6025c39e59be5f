#!/usr/bin/env python3
"""Holds many written packages at once to what another program reads of them:

    scripts/interop-corpus-read-back.py openpyxl DIR [--originals=DIR] [--skip=PATH]...
    scripts/interop-corpus-read-back.py ssconvert DIR [--originals=DIR|--original-warnings=TABLE]
        [--jobs=3]
    scripts/interop-corpus-read-back.py ssconvert-originals DIR --originals=DIR > TABLE
    scripts/interop-corpus-read-back.py soffice DIR [--jobs=3] > TABLE
    scripts/interop-corpus-read-back.py soffice-table DIR TABLE

DIR holds the packages, by relative path, and "model.tsv", what each must read as: a line
"package <TAB> path <TAB> 1900|1904" (its date system), then its lines

    value <TAB> sheet <TAB> cell <TAB> kind <TAB> value
    kept <TAB> sheet <TAB> filter|validation|rule
    <the feature lines of scripts/interop-features-read-back.py>

Value kinds are n, s, b and e (numbers, dates and times as serial numbers), in upper case for a
formula's cached result, and F (value -) for a formula without one, which may read as anything.
A "kept" line says the sheet keeps that kind of feature as its source's text: its lines are not
compared.

openpyxl reads each package once (cached values) and must give the values and feature lines;
ssconvert converts each, JOBS at a time, to a raw CSV per sheet that must hold the values, and
prints no warning. A warning is not reported when the package of the same relative path in the
originals' folder gives it too (it comes from what the writer kept of the original), or, with
--original-warnings, when the table that "ssconvert-originals" prints ("path <TAB> warning":
the originals' warnings that the written packages give too) lists it: converting the originals again costs as much as the
rest of the run. --skip passes over a package (reported as "skipped").

LibreOffice is too heavy to run often: "soffice" converts every package (JOBS runs of at most
20 packages at a time) and prints a table: per package "package <TAB> path <TAB> digest of its
value lines <TAB> number of value lines", then the differences LibreOffice showed, as below.
"soffice-table" holds the model to such a committed table: a package whose value lines no
longer have the table's digest is reported ("changed"), one the table lacks too ("unread"),
and the table's differences are reported as they stand.

Prints one line per difference, "path <TAB> what <TAB> detail", what being failed, warning,
value (a value read otherwise), formula (a formula's cached result read otherwise), missing
(not read), extra (read where the model holds nothing), feature (a feature line only the model
has, "-", or only the reader, "+"), changed, unread or skipped; in the LibreOffice table at
most ten a package and kind, then "and N more". The last line counts packages, values and packages with differences. Exit
status 0 without differences, 1 with, 77 when the reader is not installed, 2 on bad
arguments."""
import argparse
import collections
import concurrent.futures
import csv
import datetime
import hashlib
import math
import os
import re
import shutil
import sys
import tempfile

from peer_readers import (SKIP, escaped, load_openpyxl, openpyxl_cells, openpyxl_features,
                          sheet_names, soffice_csv, ssconvert_csv, column_name)

csv.field_size_limit(sys.maxsize)  # a cell may hold up to 32767 characters, escaped longer
ORIGINS = {"1900": datetime.date(1899, 12, 30), "1904": datetime.date(1904, 1, 1)}


class Package:
    def __init__(self, path, system):
        self.path = path
        self.system = system
        self.values = {}  # (sheet, cell) -> (kind, value)
        self.value_lines = []
        self.features = []


def read_model(directory):
    packages = []
    with open(os.path.join(directory, "model.tsv"), encoding="utf-8") as model:
        for line in model:
            line = line.rstrip("\n")
            fields = line.split("\t")
            if fields[0] == "package":
                packages.append(Package(unescaped(fields[1]), fields[2]))
            elif fields[0] == "value":
                package = packages[-1]
                package.values[(unescaped(fields[1]), fields[2])] = (fields[3],
                                                                    unescaped(fields[4]))
                package.value_lines.append(line)
            else:
                packages[-1].features.append(line)
    return packages


def unescaped(text):
    out = []
    characters = iter(text)
    for c in characters:
        if c == "\\":
            c = next(characters, "\\")
            c = {"t": "\t", "n": "\n", "r": "\r"}.get(c, c)
        out.append(c)
    return "".join(out)


def number(text, system):
    """The number a reader's text stands for, and how closely the text gives it: a plain number
    or a percentage, or a date, time or date and time as LibreOffice writes them (a serial
    number in the package's date system, to the second; LibreOffice counts days from
    1899-12-30 throughout, without a 29 February 1900)."""
    try:
        return float(text), 0.0
    except ValueError:
        pass
    if text.endswith("%"):
        inner, precision = number(text[:-1], system)
        return (None, 0.0) if inner is None else (inner / 100, precision)
    if text.startswith("-"):  # a negative duration
        inner, precision = number(text[1:], system)
        return (None, 0.0) if inner is None else (-inner, precision)
    day, _, clock = text.partition(" ") if "-" in text or "/" in text else ("", "", text)
    serial = 0.0
    try:
        if day:
            date = (datetime.datetime.strptime(day, "%Y-%m-%d") if "-" in day
                    else datetime.datetime.strptime(day, "%m/%d/%Y")).date()
            serial = (date - ORIGINS[system]).days
        if clock:
            shift = None
            if clock.endswith((" AM", " PM")):
                shift, clock = (12 if clock.endswith("PM") else 0), clock[:-3]
            hours, minutes, seconds = clock.split(":")
            hour = int(hours) % 12 + shift if shift is not None else int(hours)
            serial += hour / 24 + int(minutes) / 1440 + float(seconds) / 86400
    except ValueError:
        return None, 0.0
    return serial, 1 / 86400


def agree(model, read, system):
    """Whether a value read (kind ? where the reader gives only text) is the model's."""
    (kind, value), (read_kind, read_value) = model, read
    kind = kind.lower()
    if read_kind != "?" and read_kind != kind:
        return False
    if kind != "n":
        return read_value == value
    x, (y, precision) = float(value), number(read_value, system)
    return y is not None and math.isclose(x, y, rel_tol=1e-14, abs_tol=max(precision, 1e-9))


class Report:
    """Difference lines; with a limit, at most that many a package and kind."""

    def __init__(self, limit=None):
        self.limit = limit
        self.counts = collections.Counter()
        self.packages = set()
        self.values = 0

    def add(self, path, what, detail):
        # Other control characters as \xNN, so that the lines stay text.
        detail = re.sub(r"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]",
                        lambda match: "\\x%02x" % ord(match.group()), detail)
        self.packages.add(path)
        self.counts[(path, what)] += 1
        if self.limit is None or self.counts[(path, what)] <= self.limit:
            print(f"{escaped(path)}\t{what}\t{detail}")

    def finish(self, checked):
        for (path, what), count in sorted(self.counts.items()):
            if self.limit is not None and count > self.limit:
                print(f"{escaped(path)}\t{what}\tand {count - self.limit} more")
        print(f"{checked} packages, {self.values} values compared, "
              f"{len(self.packages)} with differences")
        return 1 if self.packages else 0


def cell_text(key):
    return escaped(f"{key[0]}!{key[1]}")


def compare_values(package, read, report):
    """Holds the cells a reader read, {(sheet, cell): (kind, value)}, to the model's. A text
    without characters reads as no value; a formula's result that differs is reported apart
    ("formula"), and a formula without a cached result may read as anything."""
    for key, model in package.values.items():
        found = read.pop(key, None)
        if model[0] == "F":
            continue
        report.values += 1
        what = "formula" if model[0].isupper() else "value"
        if found is None and model[1] == "" and model[0] in "sS":
            continue
        if found is None:
            report.add(package.path, "missing", f"{cell_text(key)} {model[0]} {escaped(model[1])}")
        elif not agree(model, found, package.system):
            report.add(package.path, what, f"{cell_text(key)} {model[0]} {escaped(model[1])}"
                       f" read {found[0]} {escaped(found[1])}")
    for key, (kind, value) in sorted(read.items()):
        if value != "":
            report.add(package.path, "extra", f"{cell_text(key)} {kind} {escaped(value)}")


def new_warnings(warnings, original):
    """The warnings of a written package that its original (a callable giving its warnings)
    does not give."""
    if not warnings:
        return []
    known = set(original())
    return [warning for warning in warnings if warning not in known]


def check_openpyxl(packages, directory, originals, report):
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        return SKIP
    for package in packages:
        try:
            workbook, warnings = load_openpyxl(os.path.join(directory, package.path), True)
            read = {(sheet, column_name(column) + str(row)): (kind, value)
                    for sheet, row, column, kind, value in openpyxl_cells(workbook)}
            features = collections.Counter(openpyxl_features(workbook))
        except Exception as error:  # the reader refused the package
            report.add(package.path, "failed", escaped(f"{type(error).__name__}: {error}"))
            continue
        compare_values(package, read, report)
        features.subtract(package.features)
        # The kinds of feature a sheet keeps as its source's text ("kept" lines) are not known.
        kept = {tuple(line.split("\t")[1:3]) for line in package.features
                if line.startswith("kept\t")}
        for line in list(features):
            fields = line.split("\t")
            if fields[0] == "kept" or (fields[1], fields[0]) in kept:
                del features[line]
        for line, count in sorted(features.items()):
            for _ in range(abs(count)):
                report.add(package.path, "feature", ("+ " if count > 0 else "- ") + line)
        original = os.path.join(originals, package.path) if originals else None
        for warning in new_warnings(warnings, lambda: openpyxl_warnings(original)):
            report.add(package.path, "warning", escaped(warning))
    return None


def openpyxl_warnings(path):
    """The warnings openpyxl gives for a package (none when there is no such file or openpyxl
    cannot read it either)."""
    try:
        return load_openpyxl(path, True)[1] if path and os.path.exists(path) else []
    except Exception:
        return []


def csv_cells(path, sheet, top, left):
    """{(sheet, cell): ("?", text)} of a CSV whose first row and column are `top` and `left`."""
    cells = {}
    with open(path, newline="", encoding="utf-8") as f:
        for row, fields in enumerate(csv.reader(f)):
            for column, value in enumerate(fields):
                if value != "":
                    cells[(sheet, column_name(left + column) + str(top + row))] = ("?", value)
    return cells


def position(cell):
    letters = cell.rstrip("0123456789")
    column = 0
    for letter in letters:
        column = column * 26 + ord(letter) - ord("A") + 1
    return int(cell[len(letters):]), column


def placed(package, sheet, read):
    """A sheet's CSV cells moved to where they stand: the CSV starts at the first row and column
    Gnumeric uses, which objects and calculated formulas move, so the shift is the one under
    which most of the first values read meet the model's."""
    model = sorted((position(cell), value) for (name, cell), value in package.values.items()
                   if name == sheet and value[1] != "")
    found = sorted((position(cell), value) for (_, cell), value in read.items())
    if not model or not found:
        return read
    shifts = {(m[0] - f[0], m[1] - f[1]) for m, _ in model[:5] for f, _ in found[:5]}
    by_position = dict(model)

    def score(shift):
        return sum(1 for (row, column), value in found[:50]
                   if (row + shift[0], column + shift[1]) in by_position
                   and agree(by_position[(row + shift[0], column + shift[1])], value,
                             package.system))
    rows, columns = max(sorted(shifts), key=score)
    return {(sheet, column_name(column + columns) + str(row + rows)): value
            for (row, column), value in found}


def gnumeric_read(package, directory):
    """Converts one package; returns (its cells, its warnings) or raises with the reason."""
    path = os.path.join(directory, package.path)
    with tempfile.TemporaryDirectory() as out:
        result = ssconvert_csv(path, out)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.strip() or f"exit status {result.returncode}")
        cells = {}
        for index, sheet in enumerate(sheet_names(path)):
            csv_path = os.path.join(out, f"{index}.csv")
            if not os.path.exists(csv_path):
                continue
            cells.update(placed(package, sheet, csv_cells(csv_path, sheet, 1, 1)))
    return cells, gnumeric_warning_lines(result.stderr)


def gnumeric_warning_lines(stderr):
    """Gnumeric's warnings without the process id and time that some of them carry."""
    return [re.sub(r"\(ssconvert:\d+\)|\d\d:\d\d:\d\d\.\d+", "", line)
            for line in stderr.splitlines() if line.strip()]


def gnumeric_warnings(path):
    if not path or not os.path.exists(path):
        return []
    with tempfile.TemporaryDirectory() as out:
        return gnumeric_warning_lines(ssconvert_csv(path, out).stderr)


def original_warnings_table(path):
    """{package path: its original's Gnumeric warnings} from a table of "path <TAB> warning"
    lines (escaped)."""
    table = collections.defaultdict(list)
    with open(path, encoding="utf-8") as f:
        for line in f:
            package, _, warning = line.rstrip("\n").partition("\t")
            table[unescaped(package)].append(unescaped(warning))
    return table


def print_original_warnings(packages, directory, originals, jobs):
    """Prints the table of the originals' Gnumeric warnings that the written packages give too
    (the others are of no use, and would make the table large)."""
    if shutil.which("ssconvert") is None:
        return SKIP

    def shared(package):
        written = set(gnumeric_warnings(os.path.join(directory, package.path)))
        return sorted(written & set(gnumeric_warnings(os.path.join(originals, package.path)))
                      if written else [])
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for package, warnings in zip(packages, pool.map(shared, packages)):
            for warning in warnings:
                print(f"{escaped(package.path)}\t{escaped(warning)}")
    return None


def check_ssconvert(packages, directory, originals, jobs, report, known=None):
    if shutil.which("ssconvert") is None:
        return SKIP
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        reads = {package.path: pool.submit(gnumeric_read, package, directory)
                 for package in packages}
        for package in packages:
            try:
                cells, warnings = reads[package.path].result()
            except Exception as error:
                report.add(package.path, "failed", escaped(f"{type(error).__name__}: {error}"))
                continue
            compare_values(package, cells, report)
            original = os.path.join(originals, package.path) if originals else None
            for warning in new_warnings(warnings, lambda: known[package.path] if known is not None
                                        else gnumeric_warnings(original)):
                report.add(package.path, "warning", escaped(warning))
    return None


def digest(package):
    return hashlib.sha256("\n".join(sorted(package.value_lines)).encode()).hexdigest()[:16]


def soffice_batch(batch, directory):
    """Converts packages with unique file names in one LibreOffice run; their cells by path."""
    with tempfile.TemporaryDirectory() as out:
        result = soffice_csv([os.path.join(directory, package.path) for package in batch], out)
        reads = {}
        for package in batch:
            stem = os.path.splitext(os.path.basename(package.path))[0]
            cells, converted = {}, False
            for sheet in sheet_names(os.path.join(directory, package.path)):
                csv_path = os.path.join(out, "out", f"{stem}-{sheet}.csv")
                if os.path.exists(csv_path):
                    converted = True
                    cells.update(csv_cells(csv_path, sheet, 1, 1))
            reads[package.path] = cells if converted else result.stderr.strip() or "no output"
    return reads


def check_soffice(packages, directory, jobs, report):
    if shutil.which("soffice") is None:
        return SKIP
    batches = []
    for package in packages:
        stem = os.path.basename(package.path)
        batch = next((b for b in batches if len(b) < 20
                      and all(os.path.basename(p.path) != stem for p in b)), None)
        if batch is None:
            batches.append([package])
        else:
            batch.append(package)
    reads = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for batch_reads in pool.map(lambda batch: soffice_batch(batch, directory), batches):
            reads.update(batch_reads)
    for package in packages:
        print(f"package\t{escaped(package.path)}\t{digest(package)}\t{len(package.values)}")
        read = reads[package.path]
        if isinstance(read, str):
            report.add(package.path, "failed", escaped(read))
        else:
            compare_values(package, read, report)
    return None


def check_table(packages, table, report):
    """Holds the model to a committed LibreOffice table."""
    digests, differences = {}, []
    with open(table, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t", 2)
            if fields[0] == "package":
                digests[unescaped(fields[1])] = fields[2].split("\t")[0]
            elif len(fields) == 3:
                differences.append(fields)
    for package in packages:
        report.values += len(package.values)
        if package.path not in digests:
            report.add(package.path, "unread", "LibreOffice's read of it is not in the table")
        elif digests[package.path] != digest(package):
            report.add(package.path, "changed", "its values are not those LibreOffice read")
    listed = {package.path for package in packages}
    for path, what, detail in differences:
        if unescaped(path) in listed:
            report.add(unescaped(path), what, detail)


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("reader", choices=("openpyxl", "ssconvert", "ssconvert-originals",
                                           "soffice", "soffice-table"))
    parser.add_argument("directory")
    parser.add_argument("table", nargs="?")
    parser.add_argument("--originals")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--skip", action="append", default=[])
    parser.add_argument("--original-warnings")
    arguments = parser.parse_args()
    if not os.path.isdir(arguments.directory) or (arguments.reader == "soffice-table")  \
            != (arguments.table is not None):
        sys.stderr.write(__doc__)
        return 2
    packages = read_model(arguments.directory)
    # The committed table lists at most ten differences a package and kind.
    report = Report(10 if arguments.reader == "soffice" else None)
    read = [package for package in packages if package.path not in arguments.skip]
    for package in packages:
        if package.path in arguments.skip:
            report.add(package.path, "skipped", "not read")
    if arguments.reader == "openpyxl":
        status = check_openpyxl(read, arguments.directory, arguments.originals, report)
    elif arguments.reader == "ssconvert":
        known = (original_warnings_table(arguments.original_warnings)
                 if arguments.original_warnings else None)
        status = check_ssconvert(read, arguments.directory, arguments.originals, arguments.jobs,
                                 report, known)
    elif arguments.reader == "ssconvert-originals":
        return print_original_warnings(read, arguments.directory, arguments.originals,
                                       arguments.jobs) or 0
    elif arguments.reader == "soffice":
        status = check_soffice(read, arguments.directory, arguments.jobs, report)
    else:
        status = check_table(read, arguments.table, report)
    return status if status == SKIP else report.finish(len(packages))


if __name__ == "__main__":
    sys.exit(main())
