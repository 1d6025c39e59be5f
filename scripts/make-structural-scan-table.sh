#!/bin/sh
# Writes the structural scan's verdict on every package of the shared corpus
# (ExcelEngine/tests/testdata/document/structural-scan-verdicts.tsv), which
# StructuralScanCorpus holds the scan to. Run from the repository root after a dev build of
# ExcelEngineTests; review the differences before committing them.
set -e
out="$PWD/ExcelEngine/tests/testdata/document/structural-scan-verdicts.tsv"
CORVANE_STRUCTURAL_SCAN_OUT="$out" build/dev/ExcelEngine/ExcelEngineTests \
    --gtest_filter='StructuralScanCorpus.*'
echo "wrote $out"
