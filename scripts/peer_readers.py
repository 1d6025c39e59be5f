"""What the interop scripts share: reading a package with openpyxl, Gnumeric's ssconvert and
headless LibreOffice, and printing what they read in one plain line form.

Fields are tab-separated; tab, line feed, carriage return and backslash in a field are written
\\t, \\n, \\r and \\\\; an absent value is -, a flag 1 or 0. openpyxl must be Debian's
(python3-openpyxl); run the scripts with /usr/bin/python3."""
import datetime
import os
import re
import shutil
import subprocess
import warnings
import zipfile
from xml.etree import ElementTree

SKIP = 77
WARNED = 3


def escaped(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def text(value):
    """A field: absent as -, a flag as 1 or 0, anything else as its escaped text."""
    if value is None:
        return "-"
    if isinstance(value, bool):
        return "1" if value else "0"
    return escaped(str(value))


def line_text(*fields):
    return "\t".join(text(field) for field in fields)


def column_name(index):
    """1 -> A, 27 -> AA."""
    name = ""
    while index:
        index, remainder = divmod(index - 1, 26)
        name = chr(ord("A") + remainder) + name
    return name


def load_openpyxl(path, data_only):
    """The workbook openpyxl reads and the warnings it gave while reading, as lines."""
    import openpyxl
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        workbook = openpyxl.load_workbook(path, data_only=data_only)
    return workbook, [f"{w.category.__name__}: {w.message}" for w in caught]


def stored_cells(sheet):
    """The cells openpyxl holds for a sheet, rows then columns (iterating its rows would visit
    every position up to the last cell, however sparse the sheet)."""
    return (cell for _, cell in sorted(sheet._cells.items()))


def openpyxl_cells(workbook):
    """(sheet, row, column, kind, value text) of every cell with a value: kind n (numbers, and
    dates, times and durations as serial numbers), s, b (TRUE or FALSE) or e."""
    from openpyxl.utils.datetime import to_excel
    for sheet in workbook.worksheets:
        for cell in stored_cells(sheet):
            value = cell.value
            if value is None:
                continue
            if isinstance(value, bool):
                kind, value_text = "b", "TRUE" if value else "FALSE"
            elif isinstance(value, (int, float)):
                kind, value_text = "n", repr(value)
            elif isinstance(value, (datetime.datetime, datetime.date, datetime.time,
                                    datetime.timedelta)):
                kind, value_text = "n", repr(to_excel(value, workbook.epoch))
            else:
                kind, value_text = "e" if cell.data_type == "e" else "s", str(value)
            yield sheet.title, cell.row, cell.column, kind, value_text


def frozen_top_left(sheet):
    """The first unfrozen cell when the sheet's panes are frozen, else None.

    The pane's ySplit and xSplit count the frozen rows and columns (their integer part; absent,
    negative or past the sheet's last row or column: none). Its topLeftCell is where the
    scrolling part was scrolled to when the file was saved, so it counts only for a pane
    without splits; openpyxl's freeze_panes gives that cell whatever the splits say."""
    pane = sheet.sheet_view.pane
    if pane is None or pane.state not in ("frozen", "frozenSplit"):
        return None
    if pane.xSplit is None and pane.ySplit is None:
        cell = pane.topLeftCell
    else:
        def count(split, limit):
            return int(split) if split is not None and 0 <= split < limit else 0
        cell = (column_name(count(pane.xSplit, 16384) + 1)
                + str(count(pane.ySplit, 1048576) + 1))
    return None if cell in (None, "A1") else cell


def openpyxl_features(workbook):
    """The lines of scripts/interop-features-read-back.py, kinds in its order."""
    sheets = workbook.worksheets
    for sheet in sheets:
        for cell in stored_cells(sheet):
            if cell.value is not None and cell.number_format != "General":
                yield line_text("format", sheet.title, cell.coordinate, cell.number_format)
    for sheet in sheets:
        for merged in sheet.merged_cells.ranges:
            yield line_text("merge", sheet.title, merged.coord)
    for sheet in sheets:
        if frozen_top_left(sheet):
            yield line_text("freeze", sheet.title, frozen_top_left(sheet))
    for sheet in sheets:
        if sheet.auto_filter.ref:
            yield line_text("filter", sheet.title, sheet.auto_filter.ref,
                            ",".join(str(column.colId)
                                     for column in sheet.auto_filter.filterColumn))
    for sheet in sheets:
        for v in sheet.data_validations.dataValidation:
            yield line_text("validation", sheet.title, str(v.sqref), v.type, v.operator,
                            v.formula1, v.formula2, v.errorStyle, bool(v.allow_blank),
                            bool(v.showDropDown), v.promptTitle, v.prompt, v.errorTitle, v.error)
    for sheet in sheets:
        for ranges, rules in sheet.conditional_formatting._cf_rules.items():
            for r in rules:
                yield line_text("rule", sheet.title, ranges.sqref, r.type, r.priority,
                                r.operator, ";".join(r.formula), r.text, r.timePeriod, r.rank,
                                bool(r.bottom), r.dxfId is not None)
    for sheet in sheets:
        for table in sheet.tables.values():
            columns = "|".join(f"{c.name}:{c.totalsRowFunction or '-'}:{c.totalsRowLabel or '-'}"
                               for c in table.tableColumns)
            yield line_text("table", sheet.title, table.name, table.ref,
                            1 if table.headerRowCount is None else table.headerRowCount,
                            table.totalsRowCount or 0,
                            table.tableStyleInfo.name if table.tableStyleInfo else None, columns)
    for name in workbook.defined_names.definedName:
        # The scope counts every sheet, chart sheets too.
        scope = "-" if name.localSheetId is None else workbook.sheetnames[int(name.localSheetId)]
        yield line_text("name", scope, name.name, name.attr_text)
    for sheet in sheets:
        if sheet.print_area:
            yield line_text("printArea", sheet.title, " ".join(sheet.print_area)
                            if isinstance(sheet.print_area, list) else sheet.print_area)
        if sheet.print_title_rows:
            yield line_text("printTitles", sheet.title, sheet.print_title_rows)
    for key in ("creator", "title", "keywords"):
        yield line_text("property", key, getattr(workbook.properties, key))


def sheet_names(path):
    """The sheet names in workbook order, read from the package itself so the CSV readers'
    numbered files can be named."""
    def local(element):
        return re.sub(r"^\{.*\}", "", element.tag)

    with zipfile.ZipFile(path) as package:
        relationships = ElementTree.fromstring(package.read("_rels/.rels"))
        target = next(element.get("Target") for element in relationships.iter()
                      if local(element) == "Relationship"
                      and element.get("Type", "").endswith("/officeDocument"))
        root = ElementTree.fromstring(package.read(target.lstrip("/")))
    return [element.get("name") for element in root.iter() if local(element) == "sheet"]


def ssconvert_csv(path, directory, recalculate=False):
    """Converts the package with Gnumeric to a raw CSV per sheet, "<sheet number>.csv" in
    `directory`, each starting at its sheet's first used row and column. Returns the finished
    process (its stderr holds the warnings)."""
    # Settings from memory and local files only: a quarter less time to start.
    environment = dict(os.environ, GSETTINGS_BACKEND="memory", GIO_USE_VFS="local")
    return subprocess.run(
        ["ssconvert"] + (["--recalc"] if recalculate else []) + [
            "--export-file-per-sheet", "--export-type=Gnumeric_stf:stf_assistant",
            "--export-options=format=raw separator=, eol=unix", path,
            os.path.join(directory, "%n.csv")],
        capture_output=True, text=True, env=environment)


PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry"
 xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-US</value></prop></item>
</oor:items>
"""


def soffice_csv(paths, directory, recalculate=True):
    """Converts the packages (whose file names must differ) in one headless LibreOffice run to a
    CSV per sheet, "<file stem>-<sheet name>.csv" in directory/out. Returns the finished
    process, or None when LibreOffice is not installed. Without `recalculate` LibreOffice keeps
    its default of showing the results the file stores, as a user's copy does."""
    program = shutil.which("soffice")
    if program is None:
        return None
    # Tokens: comma, double quote, UTF-8, from line 1, no column formats, language default,
    # quote texts only where needed, detect nothing, cell contents unformatted ("as shown"
    # off), export formulas off, no BOM, every sheet into its own file.
    options = "44,34,76,1,,0,false,true,false,false,false,-1"
    # A fresh profile that recalculates every formula on loading (by default LibreOffice
    # shows the values a file caches, which would hide what our formulas calculate to) and
    # shows dates in the US locale whatever the machine's language.
    settings = os.path.join(directory, "profile", "user")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "registrymodifications.xcu"), "w") as out:
        out.write(PROFILE_SETTINGS if recalculate else "\n".join(
            line for line in PROFILE_SETTINGS.split("\n") if "OOXMLRecalcMode" not in line))
    profile = "file://" + os.path.join(directory, "profile")
    return subprocess.run(
        [program, f"-env:UserInstallation={profile}", "--headless", "--convert-to",
         f"csv:Text - txt - csv (StarCalc):{options}", "--outdir",
         os.path.join(directory, "out")] + list(paths),
        capture_output=True, text=True)
