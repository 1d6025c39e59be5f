// Reads arbitrary bytes with options taken from the first bytes, on one thread and in small
// chunks on several: the read must not crash, and both must give the same cells, rows and
// warnings, or both the same error.
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZevuzOZA/CSVCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using zevuzoza::CSVCodec;

// What two reads of the same input must agree on. An error is kept as its message, so two failing
// reads must also fail with the same text.
struct Outcome {
    std::vector<std::string> cells;
    std::int64_t nextAppendRow = 0;
    std::vector<zedaridev::ConversionWarning> warnings;
    std::optional<std::string> error;
    bool operator==(const Outcome &) const = default;
};

// Only SheetError counts as an outcome; any other exception escapes and ends the fuzz run as a
// crash.
Outcome run(std::span<const std::uint8_t> bytes, const zedaridev::ReadOptions &options,
            zevuzoza::CSVReadPlan plan) {
    Outcome outcome;
    try {
        const auto [workbook, warnings] = CSVCodec::readWorkbook(bytes, options, plan);
        const zedaridev::Sheet &sheet = workbook.sheets[0];
        sheet.primaryTable().forEachStoredCell(
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                // Each cell becomes text such as "2:3=abc", so position, displayed value and
                // visiting order are all compared.
                outcome.cells.push_back(std::to_string(row) + ":" + std::to_string(column) + "="
                                        + cell.value()->displayText());
            });
        outcome.nextAppendRow = sheet.nextAppendRow();
        outcome.warnings = warnings;
    } catch (const zedaridev::SheetError &error) {
        outcome.error = error.what();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::uint8_t flags = data[0];
    const std::uint8_t limit = data[1];
    // Gives 1 to 32, never 0: a byte of 0 gives 1 and 255 gives 32.
    const std::size_t chunk = 1 + data[2] % 32;
    const std::span<const std::uint8_t> bytes(data + 3, size - 3);

    zedaridev::ReadOptions options;
    options.csv.inferTypes = flags & 1;
    options.csv.lossy = flags & 2;
    if (flags & 4)
        options.cellLimit = limit;
    if (flags & 8)
        options.filename = "data.tsv";
    // Bits 32 and 64 also choose the encoding below, so the two choices are tied: flags 48 mean
    // ';' with '"' and UTF-16. U+00B7 takes two bytes in UTF-8, which exercises matching of a
    // multi-byte delimiter.
    if (flags & 16)
        options.csv.dialect =
            zedaridev::CSVDialect{(flags & 32) ? U';' : U'\u00B7', (flags & 64) ? U'\'' : U'"'};
    switch ((flags >> 5) & 3) {
    case 1:
        options.csv.encoding = zedaridev::TextEncoding::utf16();
        break;
    case 2:
        options.csv.encoding = zedaridev::TextEncoding::windowsLatin1();
        break;
    case 3:
        options.csv.encoding = zedaridev::TextEncoding{"Shift_JIS"};
        break;
    default:
        break;
    }
    if (flags & 128)
        options.csv.dateFormats = {"dd/MM/yyyy", "HH:mm"};

    const Outcome sequential = run(bytes, options, {1, 0});
    const Outcome parallel = run(bytes, options, {3, chunk});
    // Aborting is how a mismatch reaches the fuzzer, which then reports the input as a crash.
    if (!(sequential == parallel))
        std::abort();
    return 0;
}
