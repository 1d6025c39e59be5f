#!/usr/bin/python3
"""Writes testdata/reader/enumeration-values.tsv: the accepted values of twenty closed
enumerations of the spreadsheet file format, as openpyxl's schema descriptors list them.

Run once with Debian's python3-openpyxl (apt-get install python3-openpyxl):
    /usr/bin/python3 make_enumeration_values.py > ../testdata/reader/enumeration-values.tsv

Columns: our enumeration, whether the descriptor is a NoneSet (openpyxl then reads the text
"none" as its own None and leaves it out of the list), the values sorted and comma-separated.
"""
import openpyxl
from openpyxl.cell.text import PhoneticProperties
from openpyxl.formatting.rule import FormatObject, Rule
from openpyxl.packaging.workbook import ChildSheet
from openpyxl.styles.alignment import Alignment
from openpyxl.styles.borders import Side
from openpyxl.styles.fills import GradientFill, PatternFill
from openpyxl.styles.fonts import Font
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.filters import CustomFilter, DynamicFilter
from openpyxl.worksheet.table import TableColumn
from openpyxl.descriptors.base import NoneSet
from openpyxl.descriptors.nested import NestedNoneSet

ENUMERATIONS = [
    ("PatternFill.PatternType", PatternFill, "patternType"),
    ("Side.Style", Side, "style"),
    ("Alignment.Horizontal", Alignment, "horizontal"),
    ("Alignment.Vertical", Alignment, "vertical"),
    ("Font.Underline", Font, "u"),
    ("Font.VerticalAlignment", Font, "vertAlign"),
    ("Font.Scheme", Font, "scheme"),
    ("GradientFill.Kind", GradientFill, "type"),
    ("PhoneticText.Kind", PhoneticProperties, "type"),
    ("PhoneticText.Alignment", PhoneticProperties, "alignment"),
    ("SheetState", ChildSheet, "state"),
    ("DynamicFilter.Kind", DynamicFilter, "type"),
    ("ConditionalFormattingRule.Kind", Rule, "type"),
    ("ConditionalFormattingRule.Operator", Rule, "operator"),
    ("ConditionalFormattingRule.TimePeriod", Rule, "timePeriod"),
    ("ConditionalValue.Kind", FormatObject, "type"),
    ("FilterCondition.Comparison", CustomFilter, "operator"),
    ("DataValidation.Kind", DataValidation, "type"),
    ("DataValidation.Operator", DataValidation, "operator"),
    ("StructuredTableColumn.TotalsRowFunction", TableColumn, "totalsRowFunction"),
]

print("# made by make_enumeration_values.py from openpyxl " + openpyxl.__version__)
for name, cls, attribute in ENUMERATIONS:
    descriptor = cls.__dict__[attribute]
    values = sorted(v for v in descriptor.values if v is not None)
    none_set = isinstance(descriptor, (NoneSet, NestedNoneSet))
    print("\t".join([name, "noneset" if none_set else "set", ",".join(values)]))
