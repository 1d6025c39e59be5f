#!/usr/bin/env python3
"""Checks the structure of .xlsx/.xlsm packages the writer made, with nothing of our own code:

    check-written-package.py PACKAGE_DIR [ORIGINAL_DIR]

Every .xlsx/.xlsm file under PACKAGE_DIR is checked:
- every part has a content type (an Override for its name or a Default for its extension);
- every relationship target is a part of the package, or its TargetMode is External;
- every attribute in the relationships namespace (r:id, r:embed, ...) of an XML part names a
  relationship of that part;
- the children of the worksheet, workbook, styles and table roots keep the schema's order;
- every SpreadsheetML part is in one namespace (Transitional or Strict) and the relationship
  types are of the same kind;
- every style index is in range: cell, row and column styles (of parts a relationship reaches)
  against cellXfs, the font, fill,
  border, cell style format and number format of each format, differential style ids against
  dxfs, and each list's count attribute against its length.

With ORIGINAL_DIR, a package that has a file of the same relative path there is held only to
what its original passed: a problem the original has too is not reported (packages made by
other programs carry their own faults, which a preserving writer keeps).

Prints one line per problem (relative path, part, what) and a summary line; exit status 0 when
no problem was found, 1 otherwise, 2 on bad arguments."""
import os
import posixpath
import re
import sys
import urllib.parse
import zipfile
from xml.etree import ElementTree

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
STRICT_MAIN = "http://purl.oclc.org/ooxml/spreadsheetml/main"
RELATIONSHIPS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
STRICT_RELATIONSHIPS = "http://purl.oclc.org/ooxml/officeDocument/relationships"
PACKAGE_RELATIONSHIPS = "http://schemas.openxmlformats.org/package/2006/relationships"
CONTENT_TYPES = "http://schemas.openxmlformats.org/package/2006/content-types"

# Child order of the roots, from the SpreadsheetML schema (CT_Worksheet, CT_Workbook,
# CT_Stylesheet, CT_Table). Names outside a list are not ranked.
CHILD_ORDER = {
    "worksheet": [
        "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData",
        "sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios", "autoFilter",
        "sortState", "dataConsolidate", "customSheetViews", "mergeCells", "phoneticPr",
        "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions", "pageMargins",
        "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties", "cellWatches",
        "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF",
        "drawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts",
        "extLst"],
    "workbook": [
        "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets",
        "functionGroups", "externalReferences", "definedNames", "calcPr", "oleSize",
        "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes", "webPublishing",
        "fileRecoveryPr", "webPublishObjects", "extLst"],
    "styleSheet": [
        "numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
        "tableStyles", "colors", "extLst"],
    "table": ["autoFilter", "sortState", "tableColumns", "tableStyleInfo", "extLst"],
}
# Children that may repeat; every other ranked child appears at most once.
REPEATABLE = {"conditionalFormatting", "extLst"}


def local(tag):
    return tag.rsplit("}", 1)[-1]


def namespace(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


def relationships_part(part):
    directory, name = posixpath.split(part)
    return posixpath.join(directory, "_rels", name + ".rels")


def source_of(rels_part):
    """The part a relationships part belongs to ("" for the package)."""
    directory, name = posixpath.split(rels_part)
    return posixpath.join(posixpath.dirname(directory), name[:-len(".rels")])


def resolve(source, target):
    target = urllib.parse.unquote(target.split("#", 1)[0])
    if target.startswith("/"):
        return posixpath.normpath(target.lstrip("/"))
    return posixpath.normpath(posixpath.join(posixpath.dirname(source), target))


class Parts:
    """Parses each XML part of an archive once; a part that is not well-formed is reported once
    and reads as None."""

    def __init__(self, archive, problems):
        self.archive = archive
        self.problems = problems
        self.roots = {}

    def __call__(self, name):
        if name not in self.roots:
            try:
                self.roots[name] = ElementTree.fromstring(self.archive.read(name))
            except ElementTree.ParseError as error:
                self.problems.append(f"{name}: not well-formed XML ({error})")
                self.roots[name] = None
        return self.roots[name]


def check_content_types(parse, names, problems):
    root = parse("[Content_Types].xml") if "[Content_Types].xml" in names \
        else None
    if root is None:
        problems.append("[Content_Types].xml: missing or unreadable")
        return
    defaults = {element.get("Extension", "").lower() for element in root
                if local(element.tag) == "Default"}
    overrides = {element.get("PartName", "") for element in root
                 if local(element.tag) == "Override"}
    for name in names:
        if name == "[Content_Types].xml" or name.endswith("/"):
            continue
        extension = name.rsplit(".", 1)[-1].lower() if "." in posixpath.basename(name) else ""
        if "/" + name not in overrides and extension not in defaults:
            problems.append(f"{name}: no content type")
    for override in sorted(overrides):
        if override.lstrip("/") not in names:
            problems.append(f"[Content_Types].xml: override for missing part {override}")


def check_relationships(parse, names, problems):
    """The ids of every part's relationships, by part, and the set of internal targets; targets
    checked on the way."""
    ids = {}
    targets = set()
    for name in names:
        if not name.endswith(".rels"):
            continue
        root = parse(name)
        if root is None:
            continue
        source = source_of(name)
        if source and source not in names:
            problems.append(f"{name}: relationships of a missing part {source}")
        seen = set()
        for element in root:
            if local(element.tag) != "Relationship":
                continue
            identifier = element.get("Id")
            if identifier in seen:
                problems.append(f"{name}: relationship id {identifier} repeats")
            seen.add(identifier)
            if element.get("TargetMode") == "External":
                continue
            target = resolve(source, element.get("Target", ""))
            targets.add(target)
            if target not in names:
                problems.append(f"{name}: {identifier} targets missing part {target}")
        ids[source] = seen
    return ids, targets


def check_references(parse, names, ids, problems):
    for name in names:
        if not name.endswith(".xml") or name.endswith(".rels"):
            continue
        root = parse(name)
        if root is None:
            continue
        known = ids.get(name, set())
        for element in root.iter():
            for attribute, value in element.attrib.items():
                if namespace(attribute) in (RELATIONSHIPS, STRICT_RELATIONSHIPS) \
                        and value not in known:
                    problems.append(f"{name}: {local(element.tag)}/@{local(attribute)} "
                                    f"{value!r} names no relationship of the part")


def check_conformance(parse, names, problems):
    """A package is Transitional or Strict throughout: its SpreadsheetML part roots share one
    namespace, and its relationship types are of that kind."""
    kind = {MAIN: "Transitional", STRICT_MAIN: "Strict"}
    strict_parts = []
    part_kinds = set()
    type_kinds = set()
    for name in names:
        root = parse(name) if name.endswith((".xml", ".rels")) else None
        if root is None:
            continue
        if name.startswith("xl/") and namespace(root.tag) in kind:
            part_kinds.add(kind[namespace(root.tag)])
            if namespace(root.tag) == STRICT_MAIN:
                strict_parts.append(name)
        if name.endswith(".rels"):
            for element in root:
                relationship_type = element.get("Type", "")
                if relationship_type.startswith(RELATIONSHIPS + "/"):
                    type_kinds.add("Transitional")
                elif relationship_type.startswith(STRICT_RELATIONSHIPS + "/"):
                    type_kinds.add("Strict")
    if len(part_kinds) > 1:
        problems.append("Strict and Transitional SpreadsheetML parts mixed; Strict: "
                        + " ".join(strict_parts))
    if len(type_kinds) > 1:
        problems.append("Strict and Transitional relationship types mixed")
    if len(part_kinds) == 1 and len(type_kinds) == 1 and part_kinds != type_kinds:
        problems.append(f"{next(iter(type_kinds))} relationship types for "
                        f"{next(iter(part_kinds))} parts")


def check_child_order(parse, names, problems):
    for name in names:
        if not name.endswith(".xml"):
            continue
        root = parse(name)
        if root is None or namespace(root.tag) not in (MAIN, STRICT_MAIN) \
                or local(root.tag) not in CHILD_ORDER:
            continue
        order = CHILD_ORDER[local(root.tag)]
        last = -1
        seen = set()
        for child in root:
            child_name = local(child.tag)
            if namespace(child.tag) != namespace(root.tag) or child_name not in order:
                continue
            rank = order.index(child_name)
            if rank < last:
                problems.append(f"{name}: {child_name} after {order[last]}")
            if child_name in seen and child_name not in REPEATABLE:
                problems.append(f"{name}: {child_name} repeats")
            seen.add(child_name)
            last = max(last, rank)


def children(root, list_name, item_name):
    """The items of a list element of the styles root, and the list element (or None)."""
    main = namespace(root.tag)
    element = root.find(f"{{{main}}}{list_name}")
    if element is None:
        return [], None
    return element.findall(f"{{{main}}}{item_name}"), element


def check_styles(parse, names, problems):
    """Checks the styles part and returns (cell format count, differential style count)."""
    path = next((name for name in names if name.endswith("styles.xml")
                 and name.startswith("xl/")), None)
    if path is None:
        return 0, 0
    root = parse(path)
    if root is None or local(root.tag) != "styleSheet":
        return 0, 0
    lists = {}
    for list_name, item_name in [("numFmts", "numFmt"), ("fonts", "font"), ("fills", "fill"),
                                 ("borders", "border"), ("cellStyleXfs", "xf"),
                                 ("cellXfs", "xf"), ("cellStyles", "cellStyle"),
                                 ("dxfs", "dxf")]:
        items, element = children(root, list_name, item_name)
        lists[list_name] = items
        if element is not None and element.get("count") is not None \
                and element.get("count") != str(len(items)):
            problems.append(f"{path}: {list_name} count {element.get('count')} for "
                            f"{len(items)} entries")
    formats = {int(item.get("numFmtId", "-1")) for item in lists["numFmts"]}

    def in_range(where, value, limit):
        if value is not None and not (value.isdigit() and int(value) < limit):
            problems.append(f"{path}: {where} {value} out of range (0 to {limit - 1})")

    for list_name in ("cellStyleXfs", "cellXfs"):
        for index, xf in enumerate(lists[list_name]):
            where = f"{list_name}[{index}]"
            in_range(where + " fontId", xf.get("fontId"), len(lists["fonts"]))
            in_range(where + " fillId", xf.get("fillId"), len(lists["fills"]))
            in_range(where + " borderId", xf.get("borderId"), len(lists["borders"]))
            if list_name == "cellXfs":
                in_range(where + " xfId", xf.get("xfId"), len(lists["cellStyleXfs"]))
            number = xf.get("numFmtId")
            if number is not None and not (number.isdigit() and (int(number) < 164
                                                                 or int(number) in formats)):
                problems.append(f"{path}: {where} numFmtId {number} is not defined")
    for index, style in enumerate(lists["cellStyles"]):
        in_range(f"cellStyles[{index}] xfId", style.get("xfId"), len(lists["cellStyleXfs"]))
    return len(lists["cellXfs"]), len(lists["dxfs"])


DXF_ATTRIBUTES = {"dxfId", "headerRowDxfId", "dataDxfId", "totalsRowDxfId",
                  "headerRowBorderDxfId", "tableBorderDxfId", "totalsRowBorderDxfId"}


def check_style_references(parse, names, targets, cell_formats, differential_styles, problems):
    """Style indexes of the worksheets and tables that a relationship reaches (a part nothing
    points at is never read, so its indexes cannot be wrong)."""
    for name in names:
        if name not in targets or not (name.startswith("xl/worksheets/")
                                       or name.startswith("xl/tables/")):
            continue
        root = parse(name)
        if root is None:
            continue
        for element in root.iter():
            if namespace(element.tag) not in (MAIN, STRICT_MAIN):
                continue
            tag = local(element.tag)
            style = element.get("style") if tag == "col" else element.get("s") \
                if tag in ("c", "row") else None
            if style is not None and not (style.isdigit() and int(style) < max(cell_formats, 1)):
                problems.append(f"{name}: {tag} style {style} out of range "
                                f"({cell_formats} cell formats)")
            for attribute in DXF_ATTRIBUTES & set(element.attrib):
                value = element.get(attribute)
                if not (value.isdigit() and int(value) < differential_styles):
                    problems.append(f"{name}: {tag}/@{attribute} {value} out of range "
                                    f"({differential_styles} differential styles)")


def check(path):
    problems = []
    try:
        archive = zipfile.ZipFile(path)
    except zipfile.BadZipFile as error:
        return [f"not a ZIP archive ({error})"]
    with archive:
        names = set(archive.namelist())
        parse = Parts(archive, problems)
        check_content_types(parse, names, problems)
        ids, targets = check_relationships(parse, names, problems)
        check_conformance(parse, sorted(names), problems)
        check_references(parse, sorted(names), ids, problems)
        check_child_order(parse, sorted(names), problems)
        cell_formats, differential_styles = check_styles(parse, sorted(names), problems)
        check_style_references(parse, sorted(names), targets, cell_formats,
                               differential_styles, problems)
    return problems


def main():
    if len(sys.argv) not in (2, 3) or not os.path.isdir(sys.argv[1]):
        sys.stderr.write(__doc__)
        return 2
    written = sys.argv[1]
    originals = sys.argv[2] if len(sys.argv) == 3 else None
    checked = failed = 0
    for folder, _, files in sorted(os.walk(written)):
        for file in sorted(files):
            if not file.endswith((".xlsx", ".xlsm")):
                continue
            path = os.path.join(folder, file)
            relative = os.path.relpath(path, written)
            problems = check(path)
            original = os.path.join(originals, relative) if originals else None
            # The original is read only to excuse problems, so a clean package skips it.
            if problems and original and os.path.exists(original):
                known = set(check(original))
                problems = [problem for problem in problems if problem not in known]
            checked += 1
            if problems:
                failed += 1
                for problem in problems:
                    print(f"{relative}\t{problem}")
    print(f"{checked} packages checked, {failed} with problems")
    return 1 if failed or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
