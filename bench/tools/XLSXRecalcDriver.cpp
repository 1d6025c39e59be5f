// xlsx_recalc: recalculates an XLSX or XLSM file and compares every formula's value with the
// one the file caches, for comparing the evaluator with other software on the same files.
//
//   xlsx_recalc FILE                  prints "formulas=F supported=S differ=D read=R evaluate=E":
//                                     the formula cells of all sheets, those the evaluator
//                                     calculates, those whose value differs from the cached one,
//                                     and the wall times in seconds of the read (file included)
//                                     and of asking every formula cell from a cold session
//                                     (the session made and the queries, nothing else).
//   xlsx_recalc --unsupported FILE    then one line "NAME<TAB>COUNT" per function the evaluator
//                                     lacks: the formula cells that call it, most first.
//   xlsx_recalc --differences FILE    then one line "SHEET<TAB>CELL<TAB>OURS<TAB>CACHED" per
//                                     differing cell, values as the corpus difference list
//                                     writes them.
//
// Exits 0 after a recalculation, 1 with the library's sentence on stderr when the read fails, 2
// on a wrong command line.
#include "DovevADAZ/XLSXCodec.h"
#include "ZedarIdev/codec/CodecSet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/support/CachedValueComparison.h"
#include "bench/support/SecondsText.h"

namespace xlsx_recalc_tool {

using Clock = std::chrono::steady_clock;
using benchsupport::secondsText;

int run(int argc, char **argv) {
    const std::string_view option = argc == 3 ? std::string_view(argv[1]) : std::string_view();
    if ((argc != 2 && argc != 3)
        || (argc == 3 && option != "--unsupported" && option != "--differences")) {
        std::fputs("usage: xlsx_recalc [--unsupported | --differences] FILE\n", stderr);
        return 2;
    }
    const char *file = argv[argc - 1];
    const zedaridev::CodecSet codecs{dovevadaz::xlsxCodec(), dovevadaz::xlsmCodec()};
    try {
        const auto readStart = Clock::now();
        const zedaridev::ReadResult result = codecs.readFile(file);
        const auto readEnd = Clock::now();
        double evaluateSeconds = 0;
        const benchsupport::RecalcOutcome outcome =
            benchsupport::recalculate(result.workbook, &evaluateSeconds);
        std::printf("formulas=%lld supported=%lld differ=%zu read=%s evaluate=%s\n",
                    static_cast<long long>(outcome.formulas),
                    static_cast<long long>(outcome.supported), outcome.differences.size(),
                    secondsText(std::chrono::duration<double>(readEnd - readStart).count()).c_str(),
                    secondsText(evaluateSeconds).c_str());
        if (option == "--unsupported") {
            std::vector<std::pair<std::string, std::int64_t>> counts(
                outcome.unsupportedFunctions.begin(), outcome.unsupportedFunctions.end());
            std::stable_sort(counts.begin(), counts.end(),
                             [](const auto &a, const auto &b) { return a.second > b.second; });
            for (const auto &[name, count] : counts)
                std::printf("%s\t%lld\n", name.c_str(), static_cast<long long>(count));
        } else if (option == "--differences") {
            for (const benchsupport::RecalcDifference &difference : outcome.differences)
                std::printf("%s\t%s\t%s\t%s\n", difference.sheet.c_str(), difference.cell.c_str(),
                            difference.ours.c_str(), difference.cached.c_str());
        }
        return 0;
    } catch (const std::exception &error) {
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
}

} // namespace xlsx_recalc_tool
