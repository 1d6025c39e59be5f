#!/usr/bin/python3
"""Writes unsupported-functions.tsv: the functions that formulas of the shared corpus call and the
evaluator lacks, most used first, from `xlsx_recalc --unsupported` over every .xlsx and .xlsm file.

    make_unsupported_table.py [--driver build/ci/bench/xlsx_recalc] [--corpus DIR]

The corpus is DIR, else $CORVANE_CORPUS_DIR, else ../shared/corpus beside the source tree.

Files the reader refuses (exit 1) add nothing; any other exit status stops the script.
"""
import argparse
import collections
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", default=str(ROOT / "build/ci/bench/xlsx_recalc"))
    parser.add_argument("--corpus", default=os.environ.get("CORVANE_CORPUS_DIR",
                                                          str(ROOT.parent / "shared/corpus")))
    args = parser.parse_args()

    corpus = pathlib.Path(args.corpus)
    if not corpus.is_dir():
        sys.exit(f"no corpus at {corpus}")
    formulas = collections.Counter()
    files = collections.Counter()
    read = 0
    for path in sorted(corpus.rglob("*")):
        if path.suffix not in (".xlsx", ".xlsm") or not path.is_file():
            continue
        run = subprocess.run([args.driver, "--unsupported", str(path)], capture_output=True,
                             text=True, timeout=600)
        if run.returncode == 1:
            continue
        if run.returncode != 0:
            sys.exit(f"{path}: exit {run.returncode}\n{run.stderr}")
        read += 1
        for line in run.stdout.splitlines()[1:]:
            name, count = line.split("\t")
            formulas[name] += int(count)
            files[name] += 1

    rows = sorted(formulas, key=lambda name: (-formulas[name], -files[name], name))
    with open(HERE / "unsupported-functions.tsv", "w", encoding="utf-8") as out:
        out.write("# Functions that formulas of the corpus call and the evaluator lacks, most "
                  "used first;\n# made by make_unsupported_table.py over %d files the reader "
                  "opens.\n" % read)
        out.write("# function\tformula cells\tfiles\n")
        for name in rows:
            out.write(f"{name}\t{formulas[name]}\t{files[name]}\n")


if __name__ == "__main__":
    main()
