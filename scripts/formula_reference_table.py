#!/usr/bin/python3
"""Writes the table of references that openpyxl's formula tokenizer finds in every formula of the
shared corpus, for FormulaReferencesTest to compare against.

Each row: the formula (backslash-escaped: \\\\, \\t, \\n, \\r), then the UTF-16 ranges
"location,length" of the operands of type RANGE that read as a cell, range, whole-row or
whole-column reference (an optional sheet prefix included), separated by spaces.

Usage: scripts/formula_reference_table.py [corpus folder] > table.tsv
"""

import html
import os
import re
import sys
import zipfile

from openpyxl.formula.tokenizer import Token, Tokenizer

ROW_LIMIT = 1048576
COLUMN_LIMIT = 16384

SHEET = r"(?:'(?:[^']|'')*'|[^\s!'\"$()\[\]:,;+\-*/^&<>=]+)!"
CELL = r"\$?([A-Za-z]{1,3})\$?(\d{1,8})"
COLUMN = r"\$?([A-Za-z]{1,3})"
ROW = r"\$?(\d{1,8})"
CELL_RANGE = re.compile(rf"^(?:{SHEET})?{CELL}(?::{CELL})?$")
COLUMN_RANGE = re.compile(rf"^(?:{SHEET})?{COLUMN}:{COLUMN}$")
ROW_RANGE = re.compile(rf"^(?:{SHEET})?{ROW}:{ROW}$")
FORMULA = re.compile(rb"<(?:\w+:)?f(?:\s[^>]*)?>([^<]*)</(?:\w+:)?f>")


def column_number(letters):
    value = 0
    for letter in letters.upper():
        value = value * 26 + ord(letter) - ord("A") + 1
    return value


def reads_as_reference(value):
    match = CELL_RANGE.match(value)
    if match:
        groups = [g for g in match.groups() if g is not None]
        columns = groups[0::2]
        rows = groups[1::2]
        return all(column_number(c) <= COLUMN_LIMIT for c in columns) and all(
            1 <= int(r) <= ROW_LIMIT for r in rows)
    match = COLUMN_RANGE.match(value)
    if match:
        return all(column_number(c) <= COLUMN_LIMIT for c in match.groups())
    match = ROW_RANGE.match(value)
    if match:
        return all(1 <= int(r) <= ROW_LIMIT for r in match.groups())
    return False


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def reference_ranges(formula):
    ranges = []
    cursor = 1
    for token in Tokenizer(formula).items:
        at = formula.find(token.value, cursor)
        if at < 0:
            continue
        cursor = at + len(token.value)
        if token.type == Token.OPERAND and token.subtype == Token.RANGE and reads_as_reference(
                token.value):
            ranges.append((utf16_length(formula[:at]), utf16_length(token.value)))
    return ranges


def corpus_formulas(folder):
    formulas = set()
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if not name.lower().endswith((".xlsx", ".xlsm")):
                continue
            try:
                with zipfile.ZipFile(os.path.join(root, name)) as package:
                    for entry in package.namelist():
                        if not re.match(r"xl/worksheets/[^/]+\.xml$", entry):
                            continue
                        for match in FORMULA.finditer(package.read(entry)):
                            text = html.unescape(match.group(1).decode("utf-8", "replace"))
                            if text:
                                formulas.add("=" + text)
            except (zipfile.BadZipFile, OSError, KeyError, RuntimeError, NotImplementedError):
                continue
    return sorted(formulas)


def escaped(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "shared", "corpus")
    for formula in corpus_formulas(folder):
        try:
            ranges = reference_ranges(formula)
        except Exception:  # the tokenizer refuses some malformed text; such rows are left out
            continue
        print(escaped(formula) + "\t" + " ".join(f"{a},{b}" for a, b in ranges))


if __name__ == "__main__":
    main()
