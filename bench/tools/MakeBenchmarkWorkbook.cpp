// make_benchmark_workbook FILE: writes the cell-reading benchmark workbook (100,000 rows by 10
// columns, see bench/support/WorksheetCellsWorkbook.h) as an XLSX file, for timing readers on
// the same file.
#include <cstdio>

#include "bench/support/WorksheetCellsPackage.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_benchmark_workbook FILE\n", stderr);
        return 2;
    }
    const zedaridev::ByteBuffer &bytes = benchsupport::worksheetCellsPackage();
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
