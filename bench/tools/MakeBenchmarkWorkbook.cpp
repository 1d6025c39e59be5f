// make_benchmark_workbook FILE [ROWS]: writes the cell-reading benchmark workbook (100,000 rows
// by 10 columns, see bench/support/WorksheetCellsWorkbook.h) as an XLSX file, for timing readers
// on the same file; with ROWS, the same layout with that many rows (to see how a reader's memory
// grows with the rows).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "bench/support/WorksheetCellsPackage.h"

namespace make_benchmark_workbook_tool {

int run(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: make_benchmark_workbook FILE [ROWS]\n", stderr);
        return 2;
    }
    std::uint32_t rows = benchsupport::worksheetCellsRows;
    if (argc == 3) {
        const std::string_view text(argv[2]);
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), rows);
        if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || rows == 0) {
            std::fputs("ROWS must be a positive whole number\n", stderr);
            return 2;
        }
    }
    const zedaridev::ByteBuffer bytes =
        argc == 2 ? benchsupport::worksheetCellsPackage()
                  : benchsupport::packageOf(benchsupport::detail::makeWorksheetCellsPackageParts(
                      benchsupport::detail::makeWorksheetCellsParts(rows), 1));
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

} // namespace make_benchmark_workbook_tool
