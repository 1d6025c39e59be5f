#!/usr/bin/python3
"""Writes the small openpyxl workbook that the edited-package tests open, as openpyxl writes it:

    /usr/bin/python3 scripts/make-producer-fixtures.py ExcelEngine/tests/testdata/document

openpyxl-two-sheets.xlsx: the sheets Data and Other. Data holds a link to Other!A1 in A1, the
formula Other!A1*2 in B1 and a small picture at D2; Other holds 21 in A1. openpyxl declares the
relationships prefix on each `sheet` element of the workbook part, not on its root, and the
picture's drawing declares it on the picture's `blip`. The ExcelJS workbook beside it comes from
scripts/make-exceljs-fixture.js."""
import datetime
import io
import os
import sys

import openpyxl
from openpyxl.drawing.image import Image
from openpyxl.worksheet.hyperlink import Hyperlink
from PIL import Image as PILImage


def main():
    book = openpyxl.Workbook()
    book.properties.created = book.properties.modified = datetime.datetime(2024, 1, 1)
    data = book.active
    data.title = "Data"
    other = book.create_sheet("Other")
    data["A1"] = "Go to Other"
    data["A1"].hyperlink = Hyperlink(ref="A1", location="Other!A1")
    data["B1"] = "=Other!A1*2"
    other["A1"] = 21
    png = io.BytesIO()
    PILImage.new("RGB", (4, 4), (200, 40, 40)).save(png, format="PNG")
    png.seek(0)
    data.add_image(Image(png), "D2")
    book.save(os.path.join(sys.argv[1], "openpyxl-two-sheets.xlsx"))


if __name__ == "__main__":
    main()
