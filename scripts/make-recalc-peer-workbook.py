#!/usr/bin/python3
"""Makes the recalculation workload other spreadsheet programs are timed on as a file whose
formulas carry the values LibreOffice calculated, and runs xlsx_recalc on it:

    /usr/bin/python3 scripts/make-recalc-peer-workbook.py OUT.xlsx [BUILD_DIR]

The workbook is BM_RecalcPeerWorkload's (bench/ExcelEngine/LookupBench.cpp): 25,000 rows of
A = 17r mod 1000, B = r mod 97, C = "text-r", D = SUM(A{max(1,r-9)}:B{r}),
E = VLOOKUP(MOD(A{r},1000)+1,Lookup!$A$1:$C$1000,2,0), F = IF(D{r}>E{r},"hi","lo"),
G = CONCATENATE(UPPER(LEFT(C{r},3)),"-",LEN(C{r})), and a sheet Lookup whose row k holds
(k, 3k mod 1001, "key-k"). openpyxl writes it without values; headless LibreOffice, with a
profile that recalculates on loading, saves it again with every formula's value. The script
checks the stored values against the sums the benchmark checks (D sums to 136,829,445, E to
12,512,500, F holds 24,996 "hi"), then, with BUILD_DIR (a release build), prints what
BUILD_DIR/bench/xlsx_recalc OUT.xlsx prints. Needs Debian's python3-openpyxl and LibreOffice.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl

ROWS = 25_000
RECALCULATE_ON_LOAD = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry"
 xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
"""


def write_workload(path):
    workbook = openpyxl.Workbook()
    data = workbook.active
    data.title = "Sheet1"
    for r in range(1, ROWS + 1):
        data.append([17 * r % 1000, r % 97, f"text-{r}",
                     f"=SUM(A{max(1, r - 9)}:B{r})",
                     f"=VLOOKUP(MOD(A{r},1000)+1,Lookup!$A$1:$C$1000,2,0)",
                     f'=IF(D{r}>E{r},"hi","lo")',
                     f'=CONCATENATE(UPPER(LEFT(C{r},3)),"-",LEN(C{r}))'])
    lookup = workbook.create_sheet("Lookup")
    for k in range(1, 1001):
        lookup.append([k, 3 * k % 1001, f"key-{k}"])
    workbook.save(path)


def saved_by_libreoffice(source, target):
    with tempfile.TemporaryDirectory() as directory:
        settings = os.path.join(directory, "profile", "user")
        os.makedirs(settings)
        with open(os.path.join(settings, "registrymodifications.xcu"), "w") as out:
            out.write(RECALCULATE_ON_LOAD)
        out_dir = os.path.join(directory, "out")
        subprocess.run(["soffice", "-env:UserInstallation=file://"
                        + os.path.join(directory, "profile"), "--headless", "--convert-to",
                        "xlsx:Calc MS Excel 2007 XML", "--outdir", out_dir, source],
                       check=True, capture_output=True)
        shutil.move(os.path.join(out_dir, os.path.basename(source)), target)


def check_values(path):
    workbook = openpyxl.load_workbook(path, data_only=True, read_only=True)
    sum_d = sum_e = his = texts = 0
    for d, e, f, g in workbook["Sheet1"].iter_rows(min_col=4, max_col=7, values_only=True):
        sum_d += d or 0
        sum_e += e or 0
        his += f == "hi"
        texts += isinstance(g, str)
    if (sum_d, sum_e, his, texts) != (136_829_445, 12_512_500, 24_996, ROWS):
        sys.exit(f"LibreOffice stored other values: D {sum_d}, E {sum_e}, hi {his}, "
                 f"texts {texts}")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    target = os.path.abspath(sys.argv[1])
    if shutil.which("soffice") is None:
        sys.exit("LibreOffice (soffice) is not installed")
    with tempfile.TemporaryDirectory() as directory:
        source = os.path.join(directory, os.path.basename(target))
        write_workload(source)
        saved_by_libreoffice(source, target)
    check_values(target)
    if len(sys.argv) == 3:
        driver = os.path.join(sys.argv[2], "bench", "xlsx_recalc")
        sys.stdout.write(subprocess.run([driver, target], check=True, capture_output=True,
                                        text=True).stdout)


if __name__ == "__main__":
    main()
