// csv_read FILE [--infer]: reads a delimited text file with the library's CSV reader (no
// encoding or dialect given) and prints "rows=R cells=C seconds=T", for comparing the reader
// with other programs on the same files. Exits 1 when the file cannot be read.
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZevuzOZA/CSVCodec.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace csv_read_tool {

int run(int argc, char **argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "--infer")) {
        std::fputs("usage: csv_read FILE [--infer]\n", stderr);
        return 2;
    }
    try {
        const std::filesystem::path path(argv[1]);
        const zedaridev::ByteBuffer bytes = zedaridev::loadFileBytes(path);
        zedaridev::ReadOptions options;
        options.csv.inferTypes = argc == 3;
        options.filename = path.filename().string();
        const auto start = std::chrono::steady_clock::now();
        const zedaridev::ReadResult result = zevuzoza::CSVCodec::read(bytes, options);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        const zedaridev::Sheet &sheet = result.workbook.sheets[0];
        const std::string line = "rows=" + std::to_string(sheet.nextAppendRow() - 1) + " cells="
                                 + std::to_string(sheet.primaryTable().storedCellCount())
                                 + " seconds=" + std::to_string(seconds.count()) + "\n";
        std::fputs(line.c_str(), stdout);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "csv_read: %s\n", error.what());
        return 1;
    }
}

} // namespace csv_read_tool
