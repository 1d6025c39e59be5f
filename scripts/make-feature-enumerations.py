#!/usr/bin/python3
"""Writes ZedarIdev/tests/testdata/features/enumerations.tsv: the attribute values that the
worksheet schema allows for the conditional-format and data-validation enumerations, read from
the descriptors of openpyxl (Debian's python3-openpyxl), an independent reader and writer of the
format. Run once; the table is committed.

openpyxl keeps each descriptor's values as an unordered set, so every row lists its values in
sorted order. A NoneSet descriptor stands for the schema's value "none" with Python's None; only
the data-validation type lists "none" among its schema values, so None is written back as "none"
there and dropped elsewhere (where it only means that the attribute may be absent)."""
import os

from openpyxl.descriptors.base import NoneSet
from openpyxl.formatting.rule import FormatObject, Rule
from openpyxl.worksheet.datavalidation import DataValidation

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ZedarIdev", "tests",
                   "testdata", "features", "enumerations.tsv")

ROWS = [
    # (row name, descriptor, whether None stands for a schema value "none")
    ("cfRule.type", Rule.type, False),
    ("cfRule.operator", Rule.operator, False),
    ("cfRule.timePeriod", Rule.timePeriod, False),
    ("cfvo.type", FormatObject.type, False),
    ("dataValidation.type", DataValidation.type, True),
    ("dataValidation.operator", DataValidation.operator, False),
    ("dataValidation.errorStyle", DataValidation.errorStyle, False),
]


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8", newline="\n") as out:
        out.write("# attribute\tallowed values (sorted), from openpyxl's descriptors; "
                  "made by scripts/make-feature-enumerations.py\n")
        for name, descriptor, none_is_value in ROWS:
            values = {v for v in descriptor.values if v is not None}
            if isinstance(descriptor, NoneSet) and none_is_value:
                values.add("none")
            out.write(name + "\t" + " ".join(sorted(values)) + "\n")


if __name__ == "__main__":
    main()
