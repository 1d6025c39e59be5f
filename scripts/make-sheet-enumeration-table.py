#!/usr/bin/env python3
"""Writes ZedarIdev/tests/testdata/sheet/enumeration-values.tsv: the value lists that the
worksheet schema allows for the sheet-setting and filter enumerations, taken from openpyxl's
descriptors (Debian's python3-openpyxl; run with /usr/bin/python3). Run once; the output is
committed, so the tests never need openpyxl."""
import os

from openpyxl.packaging.workbook import ChildSheet
from openpyxl.worksheet.filters import CustomFilter, DateGroupItem, DynamicFilter
from openpyxl.worksheet.page import PrintPageSetup
from openpyxl.worksheet.views import SheetView

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ZedarIdev", "tests",
                   "testdata", "sheet", "enumeration-values.tsv")

LISTS = [
    ("SheetView.Kind", SheetView.view.values),
    ("SheetState", ChildSheet.state.values),
    ("PageSetup.Orientation", PrintPageSetup.orientation.values),
    ("DynamicFilter.Kind", DynamicFilter.type.values),
    ("DateGroup.Grouping", DateGroupItem.dateTimeGrouping.values),
    ("FilterCondition.Comparison", CustomFilter.operator.values),
]


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as out:
        out.write("# enumeration\tvalue (schema value lists, from openpyxl's descriptors)\n")
        for name, values in LISTS:
            # None stands for an absent attribute, not a value of the list.
            for value in sorted(v for v in values if v is not None):
                out.write(f"{name}\t{value}\n")


if __name__ == "__main__":
    main()
