#!/usr/bin/python3
"""Answers every case of the formula tables with two other spreadsheet programs.

Each case of tables/<table>.tsv becomes a small .xlsx workbook (written with openpyxl, formulas
stored with the prefixes files give newer functions), which Gnumeric's ssconvert recalculates
and headless LibreOffice loads and recalculates through UNO. The answers go to
goldens/<table>.tsv, one line per case, cell and oracle. See README.md for the formats.

Run with Debian's python3 (it has openpyxl and the UNO bridge):
    /usr/bin/python3 oracle.py [TABLE ...] [--keep-fixtures DIR]
Without TABLE every table is answered. The output depends only on the tables and the oracle
versions, so running it twice gives the same bytes.
"""

import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
from openpyxl.workbook.defined_name import DefinedName

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
PREFIX_TABLE = os.path.join(ROOT, "ZedarIdev", "tests", "testdata", "formula",
                            "future-functions.tsv")
ORACLES = ("gnumeric", "libreoffice")


class TableError(Exception):
    pass


# ---- Tables ----

CELL_RE = re.compile(r"^(?:(?:'([^']+)'|([A-Za-z0-9_.]+))!)?(\$?[A-Z]{1,3}\$?[0-9]+)$")
DATE_RE = re.compile(r"^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2}))?$")


def split_cell(text, where):
    """'Sheet2!B3' -> ('Sheet2', 'B3'); a cell without a sheet is on Sheet1."""
    m = CELL_RE.match(text)
    if not m:
        raise TableError(f"{where}: '{text}' is not a cell")
    return (m.group(1) or m.group(2) or "Sheet1", m.group(3).replace("$", ""))


def parse_literal(text, where):
    """An input cell's content as (kind, value)."""
    if text.startswith("="):
        return ("formula", text)
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        return ("text", text[1:-1])
    if text in ("TRUE", "FALSE"):
        return ("boolean", text == "TRUE")
    if text.startswith("#"):
        return ("error", text)
    m = DATE_RE.match(text)
    if m:
        parts = [int(p) for p in m.groups() if p is not None]
        return ("date", datetime.datetime(*parts) if len(parts) == 6 else datetime.date(*parts))
    try:
        float(text)
    except ValueError:
        raise TableError(f"{where}: '{text}' is no number, text, Boolean, error, date or formula")
    return ("number", text)


class Case:
    def __init__(self, table, line_number, fields):
        where = f"tables/{table}.tsv:{line_number}"
        if len(fields) < 3:
            raise TableError(f"{where}: a case needs an id, a cell and a formula")
        self.id = fields[0]
        if not re.match(r"^[a-z0-9][a-z0-9-]*$", self.id):
            raise TableError(f"{where}: case id '{self.id}' must be lower-case words and dashes")
        anchor, _, last = fields[1].partition(":")
        self.sheet, self.cell = split_cell(anchor, where)
        self.range_end = split_cell(last, where)[1] if last else None
        if not fields[2].startswith("="):
            raise TableError(f"{where}: the formula must start with '='")
        self.formula = fields[2]
        self.sheets = ["Sheet1"]
        self.oracles = ORACLES
        self.inputs = []  # (sheet, cell, kind, value)
        self.names = []   # (sheet or None, name, formula text without '=')
        self._use_sheet(self.sheet)
        for field in fields[3:]:
            if field.startswith("name:"):
                left, eq, right = field[5:].partition("=")
                if not eq or not left:
                    raise TableError(f"{where}: '{field}' is not name:[Sheet!]Name=formula")
                scope, bang, name = left.rpartition("!")
                if bang:
                    self._use_sheet(scope)
                self.names.append((scope if bang else None, name, right))
            elif field.startswith("tolerance:"):
                float(field[10:])  # checked here, used by the test
            elif field.startswith("only:"):
                if field[5:] not in ORACLES:
                    raise TableError(f"{where}: '{field}' names no oracle")
                self.oracles = (field[5:],)
            else:
                left, eq, right = field.partition("=")
                if not eq:
                    raise TableError(f"{where}: '{field}' is not Cell=content")
                sheet, cell = split_cell(left, where)
                self._use_sheet(sheet)
                self.inputs.append((sheet, cell) + parse_literal(right, where))

    def _use_sheet(self, name):
        if name not in self.sheets:
            self.sheets.append(name)

    def asked_cells(self):
        """The asked cell, or every cell of the array formula's range, row by row."""
        if not self.range_end:
            return [self.cell]
        from openpyxl.utils.cell import range_boundaries, get_column_letter
        c1, r1, c2, r2 = range_boundaries(f"{self.cell}:{self.range_end}")
        return [f"{get_column_letter(c)}{r}" for r in range(r1, r2 + 1) for c in range(c1, c2 + 1)]


def read_table(name):
    cases = []
    with open(os.path.join(HERE, "tables", name + ".tsv"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cases.append(Case(name, number, line.split("\t")))
    ids = [c.id for c in cases]
    for i in ids:
        if ids.count(i) > 1:
            raise TableError(f"tables/{name}.tsv: case id '{i}' is used twice")
    return cases


# ---- Fixtures ----

def read_prefixes():
    stored = {}
    with open(PREFIX_TABLE, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            stored[fields[0]] = fields[1]
    return stored


FUNCTION_RE = re.compile(r"(?<![A-Za-z0-9_.])([A-Za-z][A-Za-z0-9_.]*)\(")


def stored_formula(text, prefixes):
    """The formula as files store it: newer functions carry their prefix. Texts in double quotes
    are left alone."""
    pieces = re.split(r'("(?:[^"]|"")*")', text)
    for i in range(0, len(pieces), 2):
        pieces[i] = FUNCTION_RE.sub(
            lambda m: prefixes.get(m.group(1).upper(), m.group(1)) + "(", pieces[i])
    return "".join(pieces)


def write_fixture(case, path, prefixes):
    wb = openpyxl.Workbook()
    wb.active.title = case.sheets[0]
    for name in case.sheets[1:]:
        wb.create_sheet(name)
    for sheet, cell, kind, value in case.inputs:
        ws = wb[sheet]
        if kind == "formula":
            ws[cell] = stored_formula(value, prefixes)
        elif kind == "number":
            ws[cell] = int(value) if re.match(r"^-?\d+$", value) else float(value)
        elif kind == "error":
            ws[cell] = value
            ws[cell].data_type = "e"
        else:
            ws[cell] = value
        if kind == "text":
            ws[cell].data_type = "s"  # a text that looks like a formula stays text
    ws = wb[case.sheet]
    ws[case.cell] = stored_formula(case.formula, prefixes)
    if case.range_end:
        ws.formula_attributes[case.cell] = {"t": "array", "ref": f"{case.cell}:{case.range_end}"}
    for scope, name, formula in case.names:
        local = case.sheets.index(scope) if scope else None
        wb.defined_names.append(DefinedName(name, localSheetId=local,
                                            attr_text=stored_formula(formula, prefixes)))
    wb.save(path)


# ---- Answers ----

def number_text(x):
    """Shortest text that reads back as the same double, without a trailing '.0'."""
    text = repr(float(x))
    return text[:-2] if text.endswith(".0") else text


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}


def xlsx_values(path, sheet_name, cells):
    """The cached values of the cells in a saved workbook as (kind, text)."""
    with zipfile.ZipFile(path) as z:
        book = ET.fromstring(z.read("xl/workbook.xml"))
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels}
        part = None
        for s in book.iter(f"{{{NS['m']}}}sheet"):
            if s.get("name") == sheet_name:
                part = targets[s.get(f"{{{NS['r']}}}id")].lstrip("/")
                part = part if part.startswith("xl/") else "xl/" + part
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")):
                shared.append("".join(t.text or "" for t in si.iter(f"{{{NS['m']}}}t")))
        found = {}
        for c in ET.fromstring(z.read(part)).iter(f"{{{NS['m']}}}c"):
            if c.get("r") in cells:
                v = c.find("m:v", NS)
                t = c.get("t", "n")
                text = v.text if v is not None and v.text is not None else ""
                if v is None:
                    found[c.get("r")] = ("blank", "")
                elif t == "s":
                    found[c.get("r")] = ("text", shared[int(text)])
                elif t in ("str", "inlineStr"):
                    found[c.get("r")] = ("text", text)
                elif t == "b":
                    found[c.get("r")] = ("boolean", "TRUE" if text in ("1", "true") else "FALSE")
                elif t == "e":
                    found[c.get("r")] = ("error", text)
                else:
                    x = float(text)
                    found[c.get("r")] = ("number",
                                         number_text(x) if x not in (float("inf"), float("-inf"))
                                         else text)
    return [found.get(cell, ("blank", "")) for cell in cells]


class Gnumeric:
    name = "gnumeric"

    def __init__(self, work):
        self.work = work
        out = subprocess.run(["ssconvert", "--version"], capture_output=True, text=True).stdout
        self.version = re.search(r"version '([^']+)'", out).group(1)

    def answer(self, case, fixture):
        out = os.path.join(self.work, "gnumeric.xlsx")
        subprocess.run(["ssconvert", "--recalc", fixture, out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return xlsx_values(out, case.sheet, case.asked_cells())

    def close(self):
        pass


# LibreOffice's error numbers and the codes it shows for them; others show as "Err:<n>".
LIBREOFFICE_ERRORS = {519: "#VALUE!", 521: "#NULL!", 524: "#REF!", 525: "#NAME?",
                      503: "#NUM!", 532: "#DIV/0!", 32767: "#N/A"}


class LibreOffice:
    name = "libreoffice"

    def __init__(self, work):
        import uno  # noqa: F401 (comes with LibreOffice)
        out = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout
        self.version = re.search(r"LibreOffice (\S+)", out).group(1)
        profile = os.path.join(work, "profile")
        # Load every XLSX with a full recalculation, never with its cached values.
        os.makedirs(os.path.join(profile, "user"))
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                    'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                    '<item oor:path="/org.openoffice.Office.Calc/Formula/Load">'
                    '<prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop>'
                    '</item>\n'
                    # Texts made from numbers and dates in one locale, whatever the machine's.
                    '<item oor:path="/org.openoffice.Setup/L10N">'
                    '<prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-US</value></prop>'
                    '</item>\n</oor:items>\n')
        pipe = f"oracle{os.getpid()}"
        self.process = subprocess.Popen(
            ["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--invisible",
             "--norestore", "--nologo", f"--accept=pipe,name={pipe};urp;"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(120):
            try:
                context = resolver.resolve(
                    f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        else:
            raise RuntimeError("LibreOffice did not start")
        self.desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)

    def answer(self, case, fixture):
        import uno
        from com.sun.star.beans import PropertyValue
        from com.sun.star.table.CellContentType import EMPTY, FORMULA, TEXT
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        doc = self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(fixture), "_blank", 0,
                                                (hidden,))
        try:
            doc.calculateAll()
            sheet = doc.Sheets.getByName(case.sheet)
            formats = doc.NumberFormats
            answers = []
            for name in case.asked_cells():
                cell = sheet.getCellRangeByName(name)
                kind = cell.getType()
                if cell.getError():
                    code = cell.getError()
                    answers.append(("error", LIBREOFFICE_ERRORS.get(code, f"Err:{code}")))
                elif kind == EMPTY:
                    answers.append(("blank", ""))
                elif kind == TEXT or (kind == FORMULA and cell.FormulaResultType2 == 2):
                    answers.append(("text", cell.getString()))
                else:
                    # Calc keeps a Boolean as a number shown with a Boolean format.
                    logical = formats.getByKey(cell.NumberFormat).Type & 1024
                    if logical:
                        answers.append(("boolean", "TRUE" if cell.getValue() != 0 else "FALSE"))
                    else:
                        answers.append(("number", number_text(cell.getValue())))
            return answers
        finally:
            doc.close(True)

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()


def answer_table(name, oracles, prefixes, work, keep):
    cases = read_table(name)
    lines = [f"# The oracles' answers to tables/{name}.tsv, written by oracle.py: do not edit.\n"]
    lines += [f"# oracle\t{o.name}\t{o.version}\n" for o in oracles]
    lines.append("# case\tcell\toracle\tkind\tvalue\n")
    for case in cases:
        fixture = os.path.join(keep or work, f"{name}--{case.id}.xlsx")
        write_fixture(case, fixture, prefixes)
        asked = [o for o in oracles if o.name in case.oracles]
        answers = {o.name: o.answer(case, fixture) for o in asked}
        for i, cell in enumerate(case.asked_cells()):
            for o in asked:
                kind, value = answers[o.name][i]
                lines.append(f"{case.id}\t{cell}\t{o.name}\t{kind}\t{escaped(value)}\n")
    with open(os.path.join(HERE, "goldens", name + ".tsv"), "w", encoding="utf-8") as f:
        f.writelines(lines)
    print(f"{name}: {len(cases)} cases")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tables", nargs="*", help="table names (default: every table)")
    parser.add_argument("--keep-fixtures", metavar="DIR", help="keep the .xlsx fixtures here")
    args = parser.parse_args()
    names = args.tables or sorted(f[:-4] for f in os.listdir(os.path.join(HERE, "tables"))
                                  if f.endswith(".tsv"))
    if args.keep_fixtures:
        os.makedirs(args.keep_fixtures, exist_ok=True)
    prefixes = read_prefixes()
    work = tempfile.mkdtemp(prefix="formula-oracle-")
    oracles = []
    try:
        for name in names:
            read_table(name)  # refuse a bad table before starting anything
        oracles = [Gnumeric(work), LibreOffice(work)]
        for name in names:
            answer_table(name, oracles, prefixes, work, args.keep_fixtures)
    except TableError as e:
        print(e, file=sys.stderr)
        return 1
    finally:
        for o in oracles:
            o.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
