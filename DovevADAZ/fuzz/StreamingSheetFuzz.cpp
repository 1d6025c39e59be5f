// Reads arbitrary bytes as a worksheet part through the row reader, pushed in pieces whose sizes
// follow from the first input byte and pulled in pieces of other sizes, with styles, empty rows
// and formulas asked for by the second byte. Aborts unless both give the same rows and the same
// outcome (only invalid UTF-8, which is found as pieces arrive, may cut the rows at different
// places: then both must fail), or when a row or a cell lies outside the sheet. A third walk
// whose body throws at a row chosen by the third byte must end with exactly that error after
// exactly the rows before it.
#include "DovevADAZ/fuzz/FuzzStyles.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "DovevADAZ/streaming/StreamingSheetParser.h"
#include "DovevADAZ/streaming/XLSXStreamingReader.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/streaming/PieceFedRowWalk.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using zedaridev::CellValue;
using zedaridev::StreamedRow;

const std::string part = "xl/worksheets/fuzz.xml";

using dovevadaz::fuzz::fuzzStyles;

std::unique_ptr<dovevadaz::StreamingSheetParser>
makeParser(const zedaridev::StreamingReadOptions &options) {
    static const std::vector<CellValue> strings = {CellValue::text("a"), CellValue::text("b")};
    return std::make_unique<dovevadaz::StreamingSheetParser>(
        strings, fuzzStyles(), zedaridev::DateEpoch::system1900(), options);
}

/// Piece lengths from 1 to 64 bytes, from a seed.
struct PieceLengths {
    std::uint32_t state;
    std::size_t next(std::size_t left) {
        state = state * 1103515245u + 12345u;
        return std::min<std::size_t>(1 + (state >> 16) % 64, left);
    }
};

struct Outcome {
    std::vector<StreamedRow> rows;
    std::string error;
};

struct BodyStop {};

Outcome push(const zedaridev::ByteBuffer &body, std::uint32_t seed,
             const zedaridev::StreamingReadOptions &options, std::size_t throwAt) {
    Outcome outcome;
    const auto parser = makeParser(options);
    parser->setRowReceiver([&](const StreamedRow &row) {
        if (outcome.rows.size() == throwAt)
            throw BodyStop{};
        outcome.rows.push_back(row);
    });
    PieceLengths lengths{seed | 1u};
    std::size_t at = 0;
    try {
        (void)dovevadaz::XLSXStreamingReader::parseWorksheetRows(
            [&](std::span<std::uint8_t> room) -> std::optional<std::size_t> {
                if (at >= body.size())
                    return std::nullopt;
                const std::size_t length = std::min(lengths.next(body.size() - at), room.size());
                std::memcpy(room.data(), body.data() + at, length);
                at += length;
                return length;
            },
            part, *parser);
    } catch (const zedaridev::SheetError &error) {
        outcome.error = error.what();
    } catch (const BodyStop &) {
        outcome.error = "body";
    }
    return outcome;
}

Outcome pull(const zedaridev::ByteBuffer &body, std::uint32_t seed,
             const zedaridev::StreamingReadOptions &options) {
    Outcome outcome;
    PieceLengths lengths{(seed * 7u) | 1u};
    std::size_t at = 0;
    try {
        zedaridev::PieceFedRowWalk walk(
            makeParser(options),
            [&]() -> std::optional<zedaridev::ByteBuffer> {
                if (at >= body.size())
                    return std::nullopt;
                const std::size_t length = lengths.next(body.size() - at);
                at += length;
                return body.slice(at - length, length);
            },
            part);
        while (std::optional<StreamedRow> row = walk.next())
            outcome.rows.push_back(std::move(*row));
    } catch (const zedaridev::SheetError &error) {
        outcome.error = error.what();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3)
        return 0;
    zedaridev::StreamingReadOptions options;
    options.includesStyles = (data[1] & 1) != 0;
    options.includesEmptyRows = (data[1] & 2) != 0;
    if (data[1] & 4)
        options.formulaCells = zedaridev::FormulaCellReading::cachedValues;
    const zedaridev::ByteBuffer body = zedaridev::ByteBuffer::copyOf(std::span(data + 3, size - 3));

    const Outcome pushed = push(body, data[0], options, SIZE_MAX);
    const Outcome pulled = pull(body, data[0], options);
    for (const Outcome *outcome : {&pushed, &pulled})
        for (const StreamedRow &row : outcome->rows) {
            if (row.index < 1 || row.index > zedaridev::CellRef::rowLimit)
                std::abort();
            for (const zedaridev::StreamedCell &cell : row.cells)
                if (cell.ref.row < 1 || cell.ref.row > zedaridev::CellRef::rowLimit
                    || cell.ref.column < 1 || cell.ref.column > zedaridev::CellRef::columnLimit
                    || cell.style.has_value() != options.includesStyles)
                    std::abort();
        }
    if (pushed.error.find("is not valid UTF-8") != std::string::npos
        || pulled.error.find("is not valid UTF-8") != std::string::npos) {
        if (pushed.error.empty() || pulled.error.empty())
            std::abort();
        return 0;
    }
    if (pushed.error != pulled.error || pushed.rows != pulled.rows)
        std::abort();

    const std::size_t throwAt = data[2];
    if (throwAt < pushed.rows.size()) {
        const Outcome stopped = push(body, data[0], options, throwAt);
        if (stopped.error != "body" || stopped.rows.size() != throwAt
            || !std::equal(stopped.rows.begin(), stopped.rows.end(), pushed.rows.begin()))
            std::abort();
    }
    return 0;
}
