#!/usr/bin/python3
"""Writes DovevADAZ/tests/testdata/reader/corpus-notes.tsv: the notes of every sheet of the
shared corpus as openpyxl reads them, and the threaded comments as a plain ElementTree reading
of the package gives them, for the reader's comparison.

Run once with Debian's python3-openpyxl, from the repository root:
    /usr/bin/python3 scripts/make-corpus-notes-table.py ../shared/corpus \
        > DovevADAZ/tests/testdata/reader/corpus-notes.tsv

Rows (tab-separated; in texts, backslash, tab, line feed and carriage return are written as
\\\\, \\t, \\n and \\r):
    package  <path>
    note     <path>  <sheet name>  <cell>  <author>  <text>
    thread   <path>  <sheet name>  <cell>  <author>  <text>  <created or ->  <resolved 1/0>
    reply    <path>  <sheet name>  <cell>  <author>  <text>  <created or ->
A package openpyxl cannot open gets one "skipped" row and nothing else. Notes are openpyxl's
`cell.comment` (the placeholder notes of threads included). Threads: the first
threadedComment relationship of each sheet; comments without parentId open a thread (a later one
on the same cell replaces it), replies attach to the thread whose id they name; authors are the
persons part's displayName (else userId) for the personId, else the personId; dates as written.
"""
import os
import posixpath
import sys
import warnings
import zipfile
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "DovevADAZ", "tests", "reader"))
import openpyxl  # noqa: E402

from corpus_tables import packages, row  # noqa: E402

PACKAGE_RELS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
THREADS = "{http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments}"
THREAD_TYPE = "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment"
PERSON_TYPE = "http://schemas.microsoft.com/office/2017/10/relationships/person"
OFFICE_RELS = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def relationships(archive, part):
    folder, name = posixpath.split(part)
    path = posixpath.join(folder, "_rels", name + ".rels")
    if path not in archive.namelist():
        return []
    root = ElementTree.fromstring(archive.read(path))
    out = []
    for r in root.iter(PACKAGE_RELS + "Relationship"):
        target = r.get("Target", "")
        full = target[1:] if target.startswith("/") else posixpath.normpath(
            posixpath.join(folder, target))
        out.append((r.get("Id"), r.get("Type"), full))
    return out


def workbook_part(archive):
    for _, kind, target in relationships(archive, ""):
        if kind.endswith("/officeDocument"):
            return target
    return "xl/workbook.xml"


def persons(archive, workbook):
    found = {}
    for _, kind, target in relationships(archive, workbook):
        if kind == PERSON_TYPE and target in archive.namelist():
            try:
                root = ElementTree.fromstring(archive.read(target))
            except ElementTree.ParseError:
                break
            for p in root.iter(THREADS + "person"):
                if p.get("id") is not None:
                    found[p.get("id")] = p.get("displayName", p.get("userId", ""))
            break
    return found


def threads(archive, path, sheet_part, people):
    for _, kind, target in relationships(archive, sheet_part):
        if kind != THREAD_TYPE:
            continue
        if target not in archive.namelist():
            return
        root = ElementTree.fromstring(archive.read(target))
        comments = list(root.iter(THREADS + "threadedComment"))
        opened, order, by_id = {}, [], {}
        for c in comments:
            if c.get("parentId") is None and c.get("ref"):
                if c.get("ref") not in opened:
                    order.append(c.get("ref"))
                opened[c.get("ref")] = (c, [])
                by_id[c.get("id", "")] = c.get("ref")
        for c in comments:
            parent = c.get("parentId")
            if parent is not None and parent in by_id:
                opened[by_id[parent]][1].append(c)
        for ref in order:
            first, replies = opened[ref]
            yield first, replies
        return


def text_of(comment):
    t = comment.find(THREADS + "text")
    return "" if t is None else "".join(t.itertext())


def main():
    warnings.simplefilter("ignore")
    corpus = sys.argv[1]
    for path in sorted(packages(corpus)):
        full = os.path.join(corpus, path)
        try:
            wb = openpyxl.load_workbook(full, keep_vba=False)
        except Exception:
            row("skipped", path)
            continue
        row("package", path)
        for sheet in wb.worksheets:
            # The stored cells only: walking the used range of a sheet that claims a million
            # rows would exhaust memory.
            for key in sorted(sheet._cells):
                cell = sheet._cells[key]
                if cell.comment is not None:
                    row("note", path, sheet.title, cell.coordinate,
                        cell.comment.author or "", cell.comment.text or "")
        archive = zipfile.ZipFile(full)
        try:
            workbook = workbook_part(archive)
            people = persons(archive, workbook)
            root = ElementTree.fromstring(archive.read(workbook))
        except (ElementTree.ParseError, KeyError):
            continue  # no threads can be found without the workbook's relationships
        sheet_targets = {r[0]: r[2] for r in relationships(archive, workbook)}
        for s in root.iter():
            if not s.tag.endswith("}sheet"):
                continue
            part = sheet_targets.get(s.get(OFFICE_RELS + "id"))
            if part is None:
                continue
            name = s.get("name")
            for first, replies in threads(archive, path, part, people):
                author = people.get(first.get("personId", ""), first.get("personId", ""))
                done = "1" if first.get("done") in ("1", "true") else "0"
                row("thread", path, name, first.get("ref"), author, text_of(first),
                    first.get("dT") or "-", done)
                for reply in replies:
                    row("reply", path, name, first.get("ref"),
                        people.get(reply.get("personId", ""), reply.get("personId", "")),
                        text_of(reply), reply.get("dT") or "-")


main()
