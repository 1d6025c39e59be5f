#!/usr/bin/env python3
"""Reads what an .xlsx/.xlsm package holds besides cell values with openpyxl and prints it in
one plain form, so tests can hold what we wrote against what another reader sees:

    scripts/interop-features-read-back.py FILE

Lines, tab-separated, absent values as -, flags as 1 or 0, in this order of kinds:

    format <TAB> sheet <TAB> cell <TAB> number format code      (cells not in General)
    merge <TAB> sheet <TAB> range
    freeze <TAB> sheet <TAB> top-left cell of the scrolling area
    filter <TAB> sheet <TAB> range <TAB> filtered column offsets joined by ,
    validation <TAB> sheet <TAB> ranges <TAB> type <TAB> operator <TAB> formula1 <TAB> formula2
        <TAB> error style <TAB> allow blank <TAB> no drop-down <TAB> prompt title <TAB> prompt
        <TAB> error title <TAB> error
    rule <TAB> sheet <TAB> ranges <TAB> type <TAB> priority <TAB> operator <TAB> formulas
        joined by ; <TAB> text <TAB> time period <TAB> rank <TAB> bottom <TAB> has a style
    table <TAB> sheet <TAB> name <TAB> ref <TAB> header rows <TAB> totals rows <TAB> style
        <TAB> columns as name:totals function:totals label, joined by |
    name <TAB> scope (a sheet name, or - for the workbook) <TAB> name <TAB> formula
    printArea <TAB> sheet <TAB> ranges
    printTitles <TAB> sheet <TAB> rows
    property <TAB> creator|title|keywords <TAB> value

Sheets in workbook order; within a kind, the reader's order. Tab, line feed, carriage return
and backslash are written \\t, \\n, \\r and \\\\.

Exit status: 0 when read; 77 when openpyxl is not installed (tests skip); 3 when it warned
(shown on stderr), after the lines; 1 when it failed to read the file.
openpyxl must be Debian's (python3-openpyxl); run this with /usr/bin/python3."""
import sys
import warnings

SKIP = 77
WARNED = 3


def text(value):
    if value is None:
        return "-"
    if isinstance(value, bool):
        return "1" if value else "0"
    return (str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def line(*fields):
    print("\t".join(text(field) for field in fields))


def read(path):
    try:
        import openpyxl
    except ImportError:
        return SKIP
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        workbook = openpyxl.load_workbook(path)
    sheets = workbook.worksheets
    for sheet in sheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None and cell.number_format != "General":
                    line("format", sheet.title, cell.coordinate, cell.number_format)
    for sheet in sheets:
        for merged in sheet.merged_cells.ranges:
            line("merge", sheet.title, merged.coord)
    for sheet in sheets:
        if sheet.freeze_panes:
            line("freeze", sheet.title, sheet.freeze_panes)
    for sheet in sheets:
        if sheet.auto_filter.ref:
            line("filter", sheet.title, sheet.auto_filter.ref,
                 ",".join(str(column.colId) for column in sheet.auto_filter.filterColumn))
    for sheet in sheets:
        for v in sheet.data_validations.dataValidation:
            line("validation", sheet.title, str(v.sqref), v.type, v.operator, v.formula1,
                 v.formula2, v.errorStyle, bool(v.allow_blank), bool(v.showDropDown),
                 v.promptTitle, v.prompt, v.errorTitle, v.error)
    for sheet in sheets:
        for ranges, rules in sheet.conditional_formatting._cf_rules.items():
            for r in rules:
                line("rule", sheet.title, ranges.sqref, r.type, r.priority, r.operator,
                     ";".join(r.formula), r.text, r.timePeriod, r.rank, bool(r.bottom),
                     r.dxfId is not None)
    for sheet in sheets:
        for table in sheet.tables.values():
            columns = "|".join(f"{c.name}:{c.totalsRowFunction or '-'}:{c.totalsRowLabel or '-'}"
                               for c in table.tableColumns)
            line("table", sheet.title, table.name, table.ref,
                 1 if table.headerRowCount is None else table.headerRowCount,
                 table.totalsRowCount or 0,
                 table.tableStyleInfo.name if table.tableStyleInfo else None, columns)
    for name in workbook.defined_names.definedName:
        scope = "-" if name.localSheetId is None else sheets[int(name.localSheetId)].title
        line("name", scope, name.name, name.attr_text)
    for sheet in sheets:
        if sheet.print_area:
            line("printArea", sheet.title, " ".join(sheet.print_area)
                 if isinstance(sheet.print_area, list) else sheet.print_area)
        if sheet.print_title_rows:
            line("printTitles", sheet.title, sheet.print_title_rows)
    for key in ("creator", "title", "keywords"):
        line("property", key, getattr(workbook.properties, key))
    if caught:
        for warning in caught:
            sys.stderr.write(f"{warning.category.__name__}: {warning.message}\n")
        return WARNED
    return 0


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        return read(sys.argv[1])
    except Exception as error:  # the reader refused the package
        sys.stderr.write(f"{type(error).__name__}: {error}\n")
        return 1


if __name__ == "__main__":
    sys.exit(main())
