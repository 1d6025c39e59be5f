// xlsx_write OUT [cells]: builds the cells benchmark layout in memory (ten columns, see
// bench/support/WorksheetCellsRows.h; 1,000,000 cells unless given, rounded up to whole rows),
// saves it as the XLSX file OUT through the whole-workbook writer and prints
// "cells=C bytes=B seconds=T peakRSSKiB=K": the cells built, the file's size, the wall time of
// building and saving, and the process's peak resident set (VmHWM).
//
// Exits 0 after a write, 1 with the library's sentence on stderr when the write fails, 2 on a
// wrong command line.
#include "DovevADAZ/writer/WorkbookWriter.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/support/PeakResident.h"
#include "bench/support/WorksheetCellsModel.h"

namespace xlsx_write_tool {

int run(int argc, char **argv) {
    long long cells = 1'000'000;
    if (argc < 2 || argc > 3
        || (argc == 3
            && (std::from_chars(argv[2], argv[2] + std::string_view(argv[2]).size(), cells).ec
                    != std::errc()
                || cells < 0))) {
        std::fputs("usage: xlsx_write OUT [cells]\n", stderr);
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        const long long rows = (cells + 9) / 10;
        const zedaridev::Workbook workbook = benchsupport::worksheetCellsModel(rows);
        const zedaridev::WriteResult result =
            dovevadaz::WorkbookWriter::write(workbook, zedaridev::WriteOptions(), false);
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(result.data.data()),
                  static_cast<std::streamsize>(result.data.size()));
        out.close();
        if (!out)
            throw std::runtime_error(std::string("could not write ") + argv[1]);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("cells=%lld bytes=%llu seconds=%.3f peakRSSKiB=%lld\n", rows * 10,
                    static_cast<unsigned long long>(result.data.size()), seconds,
                    benchsupport::peakResidentKiB());
    } catch (const std::exception &error) {
        std::fputs(error.what(), stderr);
        std::fputs("\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace xlsx_write_tool
