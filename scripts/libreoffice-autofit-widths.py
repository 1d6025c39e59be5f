#!/usr/bin/python3
"""Writes a workbook of texts in Carlito, Liberation Sans and Caladea at 8, 11 and 20 points,
one font a column, has headless LibreOffice set each column to its optimal width, and commits
those widths in character units with LibreOffice's version:

    /usr/bin/python3 scripts/libreoffice-autofit-widths.py

The workbook goes to Tavelle/app/tests/testdata/autofit-fonts.xlsx and the widths to
Tavelle/app/tests/testdata/autofit-fonts-libreoffice.tsv, which the window's auto-fit test
compares with its own widths. Needs openpyxl, LibreOffice (soffice on the PATH) and its
Python bridge (import uno)."""
import os
import subprocess
import sys
import time

import openpyxl
from openpyxl.styles import Font

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTDATA = os.path.join(ROOT, "Tavelle/app/tests/testdata")
FIXTURE = os.path.join(TESTDATA, "autofit-fonts.xlsx")
GOLDEN = os.path.join(TESTDATA, "autofit-fonts-libreoffice.tsv")

FAMILIES = ["Carlito", "Liberation Sans", "Caladea"]
SIZES = [8, 11, 20]
TEXTS = ["Quarterly revenue by region", "Mississippi", "12345.678 total", "WWW MMM www mmm",
         "illicit fillip"]


def write_fixture():
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Fonts"
    column = 1
    for family in FAMILIES:
        for size in SIZES:
            for row, text in enumerate(TEXTS, start=1):
                cell = sheet.cell(row=row, column=column, value=text)
                cell.font = Font(name=family, size=size)
            column += 1
    book.save(FIXTURE)


def characters_for_points(points):
    pixels = points / 0.75
    return pixels / 12 if pixels < 12 else (pixels - 5) / 7


def optimal_widths():
    import uno  # noqa: E402 (LibreOffice's bridge, only needed here)
    from com.sun.star.beans import PropertyValue  # noqa: E402

    # A profile of this probe's own, so that parallel runs do not share one.
    profile = "/tmp/lo-view-state"
    port = 2083
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore",
         f"-env:UserInstallation=file://{profile}",
         f"--accept=socket,host=127.0.0.1,port={port};urp;"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        context = None
        for _ in range(60):
            try:
                context = resolver.resolve(
                    f"uno:socket,host=127.0.0.1,port={port};urp;"
                    "StarOffice.ComponentContext")
                break
            except Exception:  # noqa: BLE001 (the office is still starting)
                time.sleep(0.5)
        if context is None:
            sys.exit("LibreOffice did not answer")
        desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        document = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(FIXTURE), "_blank", 0, (hidden,))
        sheet = document.Sheets.getByIndex(0)
        widths = []
        for index in range(len(FAMILIES) * len(SIZES)):
            column = sheet.Columns.getByIndex(index)
            column.OptimalWidth = True
            widths.append(column.Width)  # 1/100 mm
        provider = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.configuration.ConfigurationProvider", context)
        node = PropertyValue()
        node.Name, node.Value = "nodepath", "/org.openoffice.Setup/Product"
        product = provider.createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationAccess", (node,))
        version = f"{product.ooName} {product.ooSetupVersionAboutBox}"
        document.close(True)
        try:
            desktop.terminate()
        except Exception:  # noqa: BLE001 (the bridge closes as the office quits)
            pass
    finally:
        try:
            office.wait(timeout=20)
        except subprocess.TimeoutExpired:
            office.kill()
    return version, widths


def main():
    write_fixture()
    version, widths = optimal_widths()
    lines = [f"# optimal column widths by {version}, in character units",
             "column\tfamily\tsize\tcharacters"]
    index = 0
    for family in FAMILIES:
        for size in SIZES:
            points = widths[index] * 72 / 2540
            letter = chr(ord("A") + index)
            lines.append(f"{letter}\t{family}\t{size}\t{characters_for_points(points):.4f}")
            index += 1
    with open(GOLDEN, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
