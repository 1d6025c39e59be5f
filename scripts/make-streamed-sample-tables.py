#!/usr/bin/python3
"""What other software reads of the package the XLSX streaming writer's tests write (the
streamed sample: three sheets with every value case, styles, both kinds of empty cell).

Run once, after building the ci preset, to make the committed tables:
    /usr/bin/python3 scripts/make-streamed-sample-tables.py build/ci
It asks the test binary to write the sample, then writes
    DovevADAZ/tests/testdata/writer/streamed-sample-openpyxl.tsv   (python3-openpyxl)
    DovevADAZ/tests/testdata/writer/streamed-sample-ssconvert.csv  (Gnumeric's ssconvert)
    DovevADAZ/tests/testdata/writer/streamed-sample-soffice.tsv    (headless LibreOffice, when
                                                                    installed)
The tests call the readers again through this script and compare with the tables:
    make-streamed-sample-tables.py --openpyxl FILE    prints the openpyxl table
    make-streamed-sample-tables.py --ssconvert FILE   prints every sheet as CSV, each after a
                                                      "== <sheet number>" line; exits 1 when
                                                      ssconvert prints anything on stderr
    make-streamed-sample-tables.py --soffice FILE     prints what LibreOffice reads, as
                                                      interop-read-back.py soffice prints it;
                                                      exits 1 when it fails or warns

openpyxl rows (tab-separated; backslash, tab, line feed and carriage return in texts are written
as \\\\, \\t, \\n and \\r):
    sheet  <position>  <name>
    cell   <ref>  <formula or "-">  <type of the value>  <value>  <number format>  <bold>  <fill>
The value is the cached value (openpyxl's data_only read); a formula is the text openpyxl gives
without data_only. openpyxl 3.0 reads a rich text as its plain text.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def escaped(text):
    return (str(text).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def openpyxl_table(path):
    import openpyxl

    lines = []
    formulas = openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    for position, (sheet, cached) in enumerate(zip(formulas.worksheets, values.worksheets), 1):
        lines.append(["sheet", position, sheet.title])
        for row in sheet.iter_rows():
            for cell in row:
                value = cached[cell.coordinate].value
                has_style = cell.has_style and cell.style_id != 0
                if value is None and not isinstance(cell.value, str) and not has_style:
                    continue
                formula = cell.value if cell.data_type == "f" else "-"
                text = "" if value is None else value
                kind = type(value).__name__
                fill = cell.fill.fgColor.rgb if cell.fill.fill_type == "solid" else "-"
                lines.append(["cell", cell.coordinate, formula, kind, text, cell.number_format,
                              int(bool(cell.font.b)), fill])
    return "".join("\t".join(escaped(f) for f in line) + "\n" for line in lines)


def ssconvert_table(path):
    with tempfile.TemporaryDirectory() as directory:
        run = subprocess.run(["ssconvert", "-S", path, os.path.join(directory, "sheet%n.csv")],
                             capture_output=True, text=True)
        if run.returncode != 0 or run.stderr:
            sys.stderr.write(run.stderr)
            sys.exit(1)
        out = ""
        for number in range(0, 64):
            name = os.path.join(directory, "sheet%d.csv" % number)
            if not os.path.exists(name):
                break
            with open(name, encoding="utf-8", newline="") as sheet:
                out += "== %d\n" % number + sheet.read()
        return out


def soffice_table(path):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "interop-read-back.py")
    run = subprocess.run([sys.executable, script, "soffice", path], capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        sys.stderr.write(run.stderr)
        sys.exit(1)
    return run.stdout


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--openpyxl":
        sys.stdout.write(openpyxl_table(sys.argv[2]))
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--ssconvert":
        sys.stdout.write(ssconvert_table(sys.argv[2]))
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--soffice":
        sys.stdout.write(soffice_table(sys.argv[2]))
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tests = os.path.join(sys.argv[1], "DovevADAZ", "DovevADAZTests")
    testdata = os.path.join(root, "DovevADAZ", "tests", "testdata", "writer")
    os.makedirs(testdata, exist_ok=True)
    with tempfile.TemporaryDirectory() as directory:
        sample = os.path.join(directory, "sample.xlsx")
        subprocess.run([tests, "--gtest_filter=XLSXStreamingPeers.*"], check=True,
                       env=dict(os.environ, CORVANE_STREAMED_SAMPLE_OUT=sample),
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(testdata, "streamed-sample-openpyxl.tsv"), "w",
                  encoding="utf-8") as table:
            table.write(openpyxl_table(sample))
        with open(os.path.join(testdata, "streamed-sample-ssconvert.csv"), "w",
                  encoding="utf-8", newline="") as table:
            table.write(ssconvert_table(sample))
        if shutil.which("soffice"):
            with open(os.path.join(testdata, "streamed-sample-soffice.tsv"), "w",
                      encoding="utf-8", newline="") as table:
                table.write(soffice_table(sample))


if __name__ == "__main__":
    main()
