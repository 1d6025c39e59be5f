// Reads arbitrary bytes as a worksheet part, once whole and once fed in pieces whose sizes follow
// from the first input byte, under a cell limit taken from the second byte (0: none). Aborts
// unless both reads give equal tables, kept fragments and outcomes, or when a read stores more
// cells than the limit or a cell outside the sheet. Only invalid UTF-8 may legitimately differ
// (a whole buffer is checked before any event, pieces as they arrive): then the pieces need only
// fail as well.
#include "DovevADAZ/fuzz/FuzzStyles.h"
#include "DovevADAZ/reader/SheetParser.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/codec/CellBudget.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using zedaridev::CellValue;

struct SheetOutcome {
    std::optional<zedaridev::Sheet> sheet;
    std::string error;
    bool stopped = false;
};

using dovevadaz::fuzz::fuzzStyles;

template <typename Parse>
SheetOutcome read(std::int64_t limit, Parse &&parse) {
    static const std::vector<CellValue> strings = {CellValue::text("a"), CellValue::text("b")};
    std::shared_ptr<zedaridev::CellBudget> budget;
    if (limit > 0)
        budget = zedaridev::CellBudget::create(limit);
    dovevadaz::SheetParser parser("Fuzz", strings, {}, &fuzzStyles(),
                                  zedaridev::DateEpoch::system1900(), false, {});
    parser.setBudget(budget.get());
    SheetOutcome outcome;
    try {
        parse(parser);
    } catch (const zedaridev::SheetError &error) {
        outcome.error = error.what();
    }
    parser.finish();
    outcome.stopped = parser.stoppedAtCellLimit();
    outcome.sheet = parser.takeSheet();
    const zedaridev::Table &table = outcome.sheet->primaryTable();
    if (budget && static_cast<std::int64_t>(table.storedCellCount()) > limit)
        std::abort();
    table.forEachStoredCell([](std::int64_t row, std::int64_t column, const zedaridev::Cell &) {
        if (row < 1 || row > zedaridev::CellRef::rowLimit || column < 1
            || column > zedaridev::CellRef::columnLimit)
            std::abort();
    });
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::int64_t limit = data[1];
    const zedaridev::ByteBuffer body = zedaridev::ByteBuffer::copyOf(std::span(data + 2, size - 2));
    const SheetOutcome whole = read(limit, [&](zedaridev::SAXHandler &handler) {
        zedaridev::SAXDriver::parseData(body.span(), "xl/worksheets/fuzz.xml", handler);
    });
    const SheetOutcome pieces = read(limit, [&](zedaridev::SAXHandler &handler) {
        std::uint32_t state = data[0] | 1u;
        std::size_t at = 0;
        (void)zedaridev::SAXDriver::parseStream(
            [&]() -> std::optional<zedaridev::ByteBuffer> {
                if (at >= body.size())
                    return std::nullopt;
                state = state * 1103515245u + 12345u;
                const std::size_t length =
                    std::min<std::size_t>(1 + (state >> 16) % 64, body.size() - at);
                at += length;
                return body.slice(at - length, length);
            },
            "xl/worksheets/fuzz.xml", handler);
    });
    if (whole.error.find("is not valid UTF-8") != std::string::npos) {
        if (pieces.error.empty())
            std::abort();
        return 0;
    }
    if (whole.error != pieces.error || whole.stopped != pieces.stopped)
        std::abort();
    if (!(whole.sheet->primaryTable() == pieces.sheet->primaryTable()))
        std::abort();
    if (!(whole.sheet->preserved.read().fragments == pieces.sheet->preserved.read().fragments))
        std::abort();
    return 0;
}
