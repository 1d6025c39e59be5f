#!/usr/bin/python3
"""Opens with openpyxl the packages that edits saved, for the edited-package peer test:

    /usr/bin/python3 scripts/openpyxl-opens-edited.py LIST

LIST has one line per saved package: its path, the path of the workbook it was edited from,
"full" or "written", a label, and the comma-separated parts the edit wrote, tab-separated. A
"full" package is loaded whole. A "written" one is loaded read-only (content types, workbook,
relationships, styles, shared strings) and the rows of each worksheet the edit wrote are read
through to the end of its part. A package whose source workbook openpyxl does not open (so
read) is skipped. Several processes share the work.

Prints "label <TAB> failed <TAB> openpyxl's message" per package that did not open, then
"N opened, N failed, N skipped". Exit status 1 when any failed, 0 otherwise."""
import concurrent.futures
import os
import sys
import warnings


def opens(path, mode, written):
    """None when openpyxl reads the package as asked, else its message."""
    import openpyxl
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            if mode == "full":
                openpyxl.load_workbook(path).close()
                return None
            book = openpyxl.load_workbook(path, read_only=True)
            try:
                for sheet in book.worksheets:
                    if getattr(sheet, "_worksheet_path", "").lstrip("/") in written:
                        for _ in sheet.iter_rows(values_only=True):
                            pass
            finally:
                book.close()
    except Exception as error:  # openpyxl raises many kinds; each is a failure to open
        return f"{type(error).__name__}: {error}"
    return None


def check_source(task):
    """The results of one source workbook's packages: (label, message or None, skipped)."""
    source, packages = task
    mode_of_source = "full" if any(mode == "full" for _, mode, _, _ in packages) else "written"
    if opens(source, mode_of_source, set()) is not None:
        return [(label, None, True) for _, _, label, _ in packages]
    return [(label, opens(path, mode, written), False) for path, mode, label, written in packages]


def main():
    by_source = {}
    with open(sys.argv[1], encoding="utf-8") as lines:
        for line in lines:
            path, source, mode, label, parts = line.rstrip("\n").split("\t")
            by_source.setdefault(source, []).append(
                (path, mode, label, set(filter(None, parts.split(",")))))
    opened = failed = skipped = 0
    workers = max(1, min(4, os.cpu_count() or 1))
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        for results in pool.map(check_source, by_source.items()):
            for label, message, was_skipped in results:
                if was_skipped:
                    skipped += 1
                elif message is None:
                    opened += 1
                else:
                    failed += 1
                    print(f"{label}\tfailed\t{message}")
    print(f"{opened} opened, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
