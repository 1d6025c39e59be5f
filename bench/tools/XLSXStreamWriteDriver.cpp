// xlsx_stream_write ROWS OUT: streams ROWS rows of the cells benchmark layout (ten columns, see
// bench/support/WorksheetCellsRows.h) into the XLSX file OUT through the library's streaming
// writer, one row at a time, and prints "rows=R bytes=B seconds=T peakRSSKiB=K": the rows
// written, the file's size, the wall time and the process's peak resident set (VmHWM) read from
// /proc/self/status at the end. Run it under /usr/bin/time -v to compare the peak with another
// program's.
//
// Exits 0 after a write, 1 with the library's sentence on stderr when the write fails, 2 on a
// wrong command line.
#include "DovevADAZ/XLSXCodec.h"
#include "ZedarIdev/codec/CodecSet.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/support/PeakResident.h"
#include "bench/support/SecondsText.h"
#include "bench/support/WorksheetCellsRows.h"

namespace xlsx_stream_write_tool {

int run(int argc, char **argv) {
    long long rows = 0;
    if (argc != 3
        || std::from_chars(argv[1], argv[1] + std::string_view(argv[1]).size(), rows).ec
               != std::errc()
        || rows < 0) {
        std::fputs("usage: xlsx_stream_write ROWS OUT\n", stderr);
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        const zedaridev::CodecSet codecs{dovevadaz::xlsxCodec()};
        zedaridev::StreamingWriter writer = codecs.streamingWriter(
            argv[2], zedaridev::SheetFormat::xlsx, "Data", zedaridev::DateEpoch(), {});
        benchsupport::WorksheetCellsRow row;
        for (long long r = 1; r <= rows; ++r) {
            benchsupport::worksheetCellsRow(r, row);
            writer.appendValues(row);
        }
        (void)writer.close();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("rows=%lld bytes=%llu seconds=%s peakRSSKiB=%lld\n", rows,
                    static_cast<unsigned long long>(std::filesystem::file_size(argv[2])),
                    benchsupport::secondsText(seconds).c_str(), benchsupport::peakResidentKiB());
    } catch (const std::exception &error) {
        std::fputs(error.what(), stderr);
        std::fputs("\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace xlsx_stream_write_tool
