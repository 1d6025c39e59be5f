"""What the corpus table scripts share: reading the corpus manifest and writing table rows.

Rows are tab-separated; a field's backslash, tab, newline and carriage return are written as
\\\\, \\t, \\n and \\r, which the C++ tests undo when they read the tables.
"""

import os


def escaped(text):
    return (str(text).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def row(*fields):
    print("\t".join(escaped(f) for f in fields))


def packages(corpus):
    """The XLSX and XLSM packages the corpus manifest lists, in its order."""
    with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as manifest:
        for line in manifest:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 6 or fields[0] == "path":
                continue
            if fields[0].endswith((".xlsx", ".xlsm")):
                yield fields[0]


def number_text(value):
    """The shortest text of a float, as the C++ side writes it."""
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def color_text(color, missing=""):
    """An openpyxl colour as "rgb:", "theme:<index>:<tint>", "indexed:" or "auto"."""
    if color is None:
        return missing
    if color.type == "rgb":
        return "rgb:" + str(color.rgb)
    if color.type == "theme":
        return "theme:%d:%s" % (color.theme, number_text(color.tint or 0))
    if color.type == "indexed":
        return "indexed:%d" % color.indexed
    if color.type == "auto":
        return "auto"
    return missing
