#!/usr/bin/python3
"""Applies every structural edit of edits.tsv to its fixture in LibreOffice and writes goldens.

Each fixture (fixtures/<name>.xlsx, one feature per workbook, written by openpyxl with
`--write-fixtures`) is opened in headless LibreOffice through UNO, takes one edit, and is saved
as XLSX; the project's reader describes the saved file (`xlsx_read --describe`) and the
description goes to goldens/<name>.tsv, one block of lines per edit. See README.md.

Run with Debian's python3 (it has openpyxl and the UNO bridge):
    /usr/bin/python3 structural_oracle.py [FIXTURE ...] [--xlsx-read PATH] [--write-fixtures]
        [--keep DIR]
Without FIXTURE every fixture is answered. The goldens depend only on the fixtures, the edits,
the LibreOffice version and the reader, so running it twice gives the same bytes.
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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
import oracle  # noqa: E402 (the formula oracle, whose LibreOffice set-up this one shares)

ROW_LIMIT = 1048576
COLUMN_LIMIT = 16384


class EditError(Exception):
    pass


# ---- Fixtures: one feature each, over the same small grid ----

def grid(ws, rows=6, columns=4):
    """Numbers in A1:D6 that tell their own place: row * 10 + column."""
    for r in range(1, rows + 1):
        for c in range(1, columns + 1):
            ws.cell(row=r, column=c, value=r * 10 + c)


def two_cell_anchor(start, end):
    """A drawing anchor from the top-left corner of `start` to that of `end`."""
    from openpyxl.drawing.spreadsheet_drawing import AnchorMarker, TwoCellAnchor
    from openpyxl.utils.cell import coordinate_to_tuple

    def marker(cell):
        row, column = coordinate_to_tuple(cell)
        return AnchorMarker(col=column - 1, row=row - 1)
    return TwoCellAnchor(_from=marker(start), to=marker(end))


def fixture_formulas_same_sheet(wb):
    ws = wb.active
    grid(ws)
    ws["F1"] = "=SUM(A2:A5)"
    ws["F2"] = "=A3*2+$B$4"
    ws["F3"] = "=A$2+$A3"
    ws["F4"] = "=SUM(B:B)"
    ws["F5"] = "=SUM(3:3)"
    ws["F6"] = "=C6-D6"


def fixture_formulas_across_sheets(wb):
    grid(wb.active)
    other = wb.create_sheet("Other")
    other["A1"] = "=Sheet1!A3"
    other["A2"] = "=SUM(Sheet1!A2:B5)"
    other["A3"] = "=Sheet1!$C$3*2"
    other["A4"] = "=SUM(Sheet1!B:B)"


def fixture_names_by_scope(wb):
    from openpyxl.workbook.defined_name import DefinedName
    grid(wb.active)
    wb.create_sheet("Other")
    wb.defined_names.append(DefinedName("Rate", attr_text="Sheet1!$B$3"))
    wb.defined_names.append(DefinedName("Block", localSheetId=0, attr_text="Sheet1!$A$2:$B$4"))
    wb.defined_names.append(DefinedName("Far", localSheetId=1, attr_text="Sheet1!$D$5"))
    wb.active["F1"] = "=Rate*2"
    wb.active["F2"] = "=SUM(Block)"


def fixture_merges(wb):
    ws = wb.active
    grid(ws)
    for cell in ("C3", "B4", "C4", "B6", "C6", "D6"):
        ws[cell] = None
    ws.merge_cells("B3:C4")
    ws.merge_cells("A6:D6")


def fixture_conditional_formats(wb):
    from openpyxl.formatting.rule import CellIsRule, FormulaRule
    ws = wb.active
    grid(ws)
    ws.conditional_formatting.add("A2:A6", FormulaRule(formula=["$A2>B2"]))
    ws.conditional_formatting.add("B2:C5", CellIsRule(operator="greaterThan", formula=["$D$3"]))


def fixture_rule_range_first_row(wb):
    from openpyxl.formatting.rule import FormulaRule
    from openpyxl.worksheet.datavalidation import DataValidation
    ws = wb.active
    grid(ws)
    # Rules whose first row the delete-first-row edit removes.
    ws.conditional_formatting.add("B3:B6", FormulaRule(formula=["B3>A3"]))
    dv = DataValidation(type="custom", formula1="C3>0")
    dv.add("C3:C6")
    ws.add_data_validation(dv)


def fixture_validations(wb):
    from openpyxl.worksheet.datavalidation import DataValidation
    ws = wb.active
    grid(ws)
    custom = DataValidation(type="custom", formula1="B2>A2")
    custom.add("B2:B6")
    ws.add_data_validation(custom)
    listed = DataValidation(type="list", formula1="$D$1:$D$3")
    listed.add("C3:C5")
    ws.add_data_validation(listed)


def fixture_table_with_totals(wb):
    from openpyxl.worksheet.table import Table, TableColumn
    ws = wb.active
    ws.append(["Item", "Amount", "Price"])
    for r in range(2, 6):
        ws.append([f"item{r}", r * 10, r * 1.5])
    ws["A6"] = "Total"
    ws["B6"] = "=SUBTOTAL(109,B2:B5)"
    table = Table(displayName="Sales", ref="A1:C6", totalsRowCount=1)
    table.tableColumns = [TableColumn(id=1, name="Item", totalsRowLabel="Total"),
                          TableColumn(id=2, name="Amount", totalsRowFunction="sum"),
                          TableColumn(id=3, name="Price")]
    table._initialise_columns = lambda: None
    ws.add_table(table)
    ws["E1"] = "=SUM(Sales[Amount])"
    ws["E2"] = "=B3*2"


def fixture_filter(wb):
    ws = wb.active
    grid(ws)
    ws.auto_filter.ref = "A1:D6"


def fixture_frozen_panes(wb):
    ws = wb.active
    grid(ws)
    ws.freeze_panes = "B3"


def fixture_page_breaks(wb):
    from openpyxl.worksheet.pagebreak import Break
    ws = wb.active
    grid(ws)
    ws.row_breaks.append(Break(id=3))
    ws.col_breaks.append(Break(id=2))


def fixture_hyperlinks(wb):
    from openpyxl.worksheet.hyperlink import Hyperlink
    ws = wb.active
    grid(ws)
    ws["B3"].hyperlink = "https://example.com/b3"
    ws["C4"].hyperlink = Hyperlink(ref="C4", location="Sheet1!A6")


def fixture_picture(wb):
    import io
    from openpyxl.drawing.image import Image
    from PIL import Image as PILImage
    ws = wb.active
    grid(ws)
    data = io.BytesIO()
    PILImage.new("RGB", (20, 20), (200, 40, 40)).save(data, "PNG")
    image = Image(data)
    image.anchor = two_cell_anchor("C3", "E5")
    ws.add_image(image)


def fixture_chart(wb):
    from openpyxl.chart import BarChart, Reference
    ws = wb.active
    grid(ws)
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=2, max_row=5))
    chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
    chart.anchor = two_cell_anchor("F3", "H8")
    ws.add_chart(chart)


FIXTURES = {name[len("fixture_"):].replace("_", "-"): f
            for name, f in sorted(globals().items()) if name.startswith("fixture_")}


def write_fixture(name, path):
    import openpyxl
    wb = openpyxl.Workbook()
    wb.active.title = "Sheet1"
    FIXTURES[name](wb)
    stamp = datetime.datetime(2024, 1, 1)
    wb.properties.created = stamp
    wb.properties.modified = stamp
    wb.save(path)


# ---- Edits ----

def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n


SHEET_RE = r"(?:'((?:[^']|'')+)'|([A-Za-z0-9_.]+))!"
BAND_RE = re.compile(rf"^{SHEET_RE}(\d+|[A-Z]+)(?::(\d+|[A-Z]+))?$")
CELLS_RE = re.compile(rf"^{SHEET_RE}([A-Z]+)(\d+)(?::([A-Z]+)(\d+))?$")


def band(text, columns, where):
    """'Sheet1!3:4' or 'Sheet1!B:C' -> (sheet, first, last), 1-based."""
    m = BAND_RE.match(text)
    if not m:
        raise EditError(f"{where}: '{text}' is not Sheet!first:last")
    first, last = m.group(3), m.group(4) or m.group(3)
    number = column_number if columns else int
    if first.isdigit() == columns or last.isdigit() == columns:
        raise EditError(f"{where}: '{text}' names the wrong axis")
    return ((m.group(1) or m.group(2)).replace("''", "'"), number(first), number(last))


def cells(text, where):
    """'Sheet1!B2:C3' -> (sheet, top, left, bottom, right), 1-based."""
    m = CELLS_RE.match(text)
    if not m:
        raise EditError(f"{where}: '{text}' is not Sheet!A1 or Sheet!A1:B2")
    top, left = int(m.group(4)), column_number(m.group(3))
    bottom = int(m.group(6)) if m.group(6) else top
    right = column_number(m.group(5)) if m.group(5) else left
    return ((m.group(1) or m.group(2)).replace("''", "'"), top, left, bottom, right)


class Edit:
    """One line of edits.tsv: fixture (or *), id, kind, arguments."""

    KINDS = ("insert-rows", "delete-rows", "insert-columns", "delete-columns",
             "insert-cells-down", "insert-cells-right", "move-row", "move-column", "move-cells",
             "move-rows", "move-columns")

    def __init__(self, where, fields):
        if len(fields) < 4:
            raise EditError(f"{where}: an edit needs a fixture, an id, a kind and its arguments")
        self.fixture, self.id, self.kind = fields[0], fields[1], fields[2]
        self.arguments = fields[3:]
        if not re.match(r"^[a-z0-9][a-z0-9-]*$", self.id):
            raise EditError(f"{where}: edit id '{self.id}' must be lower-case words and dashes")
        if self.kind not in self.KINDS:
            raise EditError(f"{where}: '{self.kind}' is no edit kind")
        count = 2 if self.kind in ("move-row", "move-column", "move-cells", "move-rows",
                                   "move-columns") else 1
        if len(self.arguments) != count:
            raise EditError(f"{where}: {self.kind} takes {count} argument(s)")
        # Parse now so that a bad line is refused before LibreOffice starts.
        self.plan(where)

    def plan(self, where="edits.tsv"):
        """The edit as (operation, arguments) for the LibreOffice side."""
        k, a = self.kind, self.arguments
        if k in ("insert-rows", "delete-rows", "insert-columns", "delete-columns"):
            sheet, first, last = band(a[0], k.endswith("columns"), where)
            return (k, sheet, first, last)
        if k.startswith("insert-cells"):
            return (k,) + cells(a[0], where)
        if k in ("move-row", "move-column"):
            columns = k == "move-column"
            sheet, index, last = band(a[0], columns, where)
            if index != last or a[1] not in ("+1", "-1"):
                raise EditError(f"{where}: {k} moves one row or column by +1 or -1")
            # A neighbour swap is the block move of that one row or column past its neighbour.
            target = index + 2 if a[1] == "+1" else index - 1
            return ("move-block", sheet, index, index, columns, target)
        if k in ("move-rows", "move-columns"):
            columns = k == "move-columns"
            sheet, first, last = band(a[0], columns, where)
            target = column_number(a[1]) if columns else int(a[1])
            return ("move-block", sheet, first, last, columns, target)
        source = cells(a[0], where)
        target = cells(a[1], where)
        return ("move-cells", source, target[:3])


def read_edits():
    edits = []
    with open(os.path.join(HERE, "edits.tsv"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                edits.append(Edit(f"edits.tsv:{number}", line.split("\t")))
    return edits


def edits_of(fixture, edits):
    """The edits a fixture takes: its own lines and those for every fixture ('*'), by id."""
    chosen = {}
    for edit in edits:
        if edit.fixture in ("*", fixture):
            chosen[edit.id] = edit
    return [chosen[i] for i in sorted(chosen)]


# ---- LibreOffice ----

class LibreOffice(oracle.LibreOffice):
    """The formula oracle's headless LibreOffice (its own profile, en-US), which here edits."""

    @staticmethod
    def _property(name, value):
        from com.sun.star.beans import PropertyValue
        p = PropertyValue()
        p.Name, p.Value = name, value
        return p

    @staticmethod
    def _range(index, top, left, bottom, right):
        from com.sun.star.table import CellRangeAddress
        r = CellRangeAddress()
        r.Sheet, r.StartRow, r.StartColumn, r.EndRow, r.EndColumn = (
            index, top - 1, left - 1, bottom - 1, right - 1)
        return r

    @staticmethod
    def _cell(index, row, column):
        from com.sun.star.table import CellAddress
        a = CellAddress()
        a.Sheet, a.Row, a.Column = index, row - 1, column - 1
        return a

    def _apply(self, doc, plan):
        from com.sun.star.sheet.CellInsertMode import DOWN, RIGHT
        sheets = doc.Sheets
        names = list(sheets.ElementNames)

        def sheet_of(name):
            return names.index(name), sheets.getByName(name)

        op = plan[0]
        if op in ("insert-rows", "delete-rows", "insert-columns", "delete-columns"):
            _, sheet = sheet_of(plan[1])
            axis = sheet.Columns if op.endswith("columns") else sheet.Rows
            count = plan[3] - plan[2] + 1
            if op.startswith("insert"):
                axis.insertByIndex(plan[2] - 1, count)
            else:
                axis.removeByIndex(plan[2] - 1, count)
        elif op.startswith("insert-cells"):
            index, sheet = sheet_of(plan[1])
            sheet.insertCells(self._range(index, *plan[2:]),
                              DOWN if op.endswith("down") else RIGHT)
        elif op == "move-cells":
            (source_name, top, left, bottom, right), (target_name, row, column) = plan[1], plan[2]
            source_index, sheet = sheet_of(source_name)
            target_index, _ = sheet_of(target_name)
            sheet.moveRange(self._cell(target_index, row, column),
                            self._range(source_index, top, left, bottom, right))
        else:
            # A block move: insert room before the target, move the block there, delete its
            # old place.
            _, name, first, last, columns, target = plan
            limit = COLUMN_LIMIT if columns else ROW_LIMIT
            if first < 1 or last > limit or target < 1 or target > limit:
                raise EditError("outside the sheet")
            if first <= target <= last + 1:
                return
            index, sheet = sheet_of(name)
            count = last - first + 1
            start = first + count if target < first else first
            axis = sheet.Columns if columns else sheet.Rows
            axis.insertByIndex(target - 1, count)
            if columns:
                source = self._range(index, 1, start, ROW_LIMIT, start + count - 1)
                sheet.moveRange(self._cell(index, 1, target), source)
            else:
                source = self._range(index, start, 1, start + count - 1, COLUMN_LIMIT)
                sheet.moveRange(self._cell(index, target, 1), source)
            axis.removeByIndex(start - 1, count)

    def edit(self, fixture, plan, out):
        """Applies the edit and saves the result to `out`; False when LibreOffice refuses."""
        import uno
        from com.sun.star.uno import Exception as UnoException
        from com.sun.star.uno import RuntimeException
        doc = self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(fixture), "_blank", 0,
                                                (self._property("Hidden", True),))
        try:
            try:
                self._apply(doc, plan)
            except (EditError, UnoException, RuntimeException):
                return False
            doc.storeToURL(uno.systemPathToFileUrl(out),
                           (self._property("FilterName", "Calc Office Open XML"),))
            return True
        finally:
            doc.close(True)


# ---- Goldens ----

def describe(xlsx_read, path):
    out = subprocess.run([xlsx_read, "--describe", path], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"xlsx_read --describe {path}: {out.stderr.strip()}")
    return out.stdout.splitlines()


def answer_fixture(name, edits, office, xlsx_read, work, keep):
    fixture = os.path.join(HERE, "fixtures", name + ".xlsx")
    lines = [f"# LibreOffice's results of the edits in edits.tsv on fixtures/{name}.xlsx, "
             "written by structural_oracle.py: do not edit.\n",
             f"# oracle\tlibreoffice\t{office.version}\n",
             "# edit\tfield\tvalue\n"]
    for edit in edits_of(name, edits):
        out = os.path.join(keep or work, f"{name}--{edit.id}.xlsx")
        if office.edit(fixture, edit.plan(), out):
            lines.append(f"{edit.id}\tresult\tapplied\n")
            lines += [f"{edit.id}\t{line}\n" for line in describe(xlsx_read, out)]
        else:
            lines.append(f"{edit.id}\tresult\trefused\n")
    with open(os.path.join(HERE, "goldens", name + ".tsv"), "w", encoding="utf-8") as f:
        f.writelines(lines)
    print(f"{name}: {len(edits_of(name, edits))} edits")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fixtures", nargs="*", help="fixture names (default: every fixture)")
    parser.add_argument("--xlsx-read", default=os.path.join(ROOT, "build", "release", "bench",
                                                            "xlsx_read"),
                        help="the reader's driver (default: the release build's)")
    parser.add_argument("--write-fixtures", action="store_true",
                        help="write the fixtures with openpyxl first")
    parser.add_argument("--keep", metavar="DIR", help="keep LibreOffice's edited files here")
    args = parser.parse_args()
    names = args.fixtures or sorted(FIXTURES)
    unknown = [n for n in names if n not in FIXTURES]
    if unknown:
        print(f"no fixture {', '.join(unknown)}", file=sys.stderr)
        return 1
    try:
        edits = read_edits()
    except EditError as e:
        print(e, file=sys.stderr)
        return 1
    for edit in edits:
        if edit.fixture != "*" and edit.fixture not in FIXTURES:
            print(f"edits.tsv: {edit.id} names no fixture '{edit.fixture}'", file=sys.stderr)
            return 1
    if args.write_fixtures:
        for name in names:
            write_fixture(name, os.path.join(HERE, "fixtures", name + ".xlsx"))
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    work = tempfile.mkdtemp(prefix="structural-oracle-")
    office = None
    try:
        office = LibreOffice(work)
        for name in names:
            answer_fixture(name, edits, office, args.xlsx_read, work, args.keep)
    finally:
        if office:
            office.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
