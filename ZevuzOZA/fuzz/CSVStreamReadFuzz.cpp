// Reads arbitrary bytes with the streaming reader in pieces of a size taken from the input and
// with the whole-file reader: both must give the same cells and record count, or both fail.
// Then the same text, repaired to valid UTF-8, goes to the record parser cut at random
// character boundaries (empty pieces included) and must give the records of parseRecords.
//
// Input: byte 0 options, byte 1 piece size, byte 2 seed of the parser's cuts, then the text.
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/DataByteSource.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZevuzOZA/CSVStreamingReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zevuzoza::CSVCodec;
using zevuzoza::CSVStreamingReader;

struct StreamOutcome {
    std::vector<std::string> cells;
    std::int64_t records = 0;
    bool failed = false;
};

std::string cellText(std::int64_t row, std::int64_t column, const zedaridev::CellValue &value) {
    return std::to_string(row) + ":" + std::to_string(column) + "=" + value.displayText() + "|"
           + std::to_string(static_cast<int>(value.kind()));
}

StreamOutcome whole(std::span<const std::uint8_t> bytes, const zedaridev::ReadOptions &options) {
    StreamOutcome outcome;
    try {
        const auto [workbook, warnings] = CSVCodec::readWorkbook(bytes, options, {1, 0});
        const zedaridev::Sheet &sheet = workbook.sheets[0];
        sheet.primaryTable().forEachStoredCell(
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                outcome.cells.push_back(cellText(row, column, *cell.value()));
            });
        outcome.records = sheet.nextAppendRow() - 1;
    } catch (const zedaridev::SheetError &) {
        outcome.failed = true;
    }
    return outcome;
}

StreamOutcome streamed(std::span<const std::uint8_t> bytes, const zedaridev::CSVReadOptions &options,
                 std::size_t pieceSize) {
    const CSVStreamingReader reader(
        std::make_shared<const zedaridev::DataByteSource>(
            zedaridev::ByteBuffer::copyOf(std::string_view(
                reinterpret_cast<const char *>(bytes.data()), bytes.size()))),
        options, std::nullopt, pieceSize);
    StreamOutcome outcome;
    try {
        reader.forEachRecord([&](const CSVStreamingReader::Values &values) {
            ++outcome.records;
            for (std::size_t j = 0; j < values.size(); ++j)
                if (values[j])
                    outcome.cells.push_back(
                        cellText(outcome.records, static_cast<std::int64_t>(j + 1), *values[j]));
        });
    } catch (const zedaridev::SheetError &) {
        outcome.failed = true;
    }
    return outcome;
}

// The text fed in pieces that end only between characters, some of them empty.
std::vector<CSVCodec::Record> cutRecords(std::string_view text, char32_t delimiter,
                                         char32_t quote, std::uint8_t seed) {
    std::minstd_rand random(seed + 1u);
    std::uniform_int_distribution<std::size_t> length(0, 9);
    CSVStreamingReader::RecordParser parser(delimiter, quote);
    std::vector<CSVCodec::Record> records;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + length(random));
        while (end < text.size() && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80)
            ++end;
        for (CSVCodec::Record &record : parser.feed(text.substr(at, end - at), false))
            records.push_back(std::move(record));
        at = end;
    }
    for (CSVCodec::Record &record : parser.feed({}, true))
        records.push_back(std::move(record));
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::uint8_t flags = data[0];
    const std::span<const std::uint8_t> bytes(data + 3, size - 3);

    zedaridev::ReadOptions options;
    options.csv.inferTypes = flags & 1;
    options.csv.lossy = flags & 2;
    bool utf16 = bytes.size() >= 2
                 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
    switch ((flags >> 2) & 3) {
    case 1:
        options.csv.encoding = zedaridev::TextEncoding::utf8();
        utf16 = false;
        break;
    case 2:
        options.csv.encoding = zedaridev::TextEncoding::utf16LittleEndian();
        utf16 = true;
        break;
    case 3:
        options.csv.encoding = zedaridev::TextEncoding::utf16();
        utf16 = true;
        break;
    default:
        break;
    }
    std::size_t pieceSize = 1 + data[1] % 64;
    if (flags & 16) {
        const char32_t delimiter = (flags & 128) ? U'\u00B7' : (flags & 32) ? U';' : U',';
        options.csv.dialect = zedaridev::CSVDialect{delimiter, (flags & 64) ? U'\'' : U'"'};
    } else {
        // Without a dialect the streaming reader looks for it in its first piece only, so the
        // two readers agree only when that piece is the whole text.
        pieceSize = bytes.size() + 1;
    }

    const StreamOutcome expected = whole(bytes, options);
    const StreamOutcome actual = streamed(bytes, options.csv, pieceSize);
    // Piece by piece, UTF-16 is never repaired: a lossy whole read may succeed where the
    // streaming one fails.
    const bool excused = actual.failed && !expected.failed && utf16 && options.csv.lossy;
    if (!excused
        && (actual.failed != expected.failed
            || (!actual.failed && (actual.cells != expected.cells
                                   || actual.records != expected.records))))
        std::abort();

    const std::string text = zedaridev::repairedUTF8(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    const zedaridev::CSVDialect dialect = options.csv.dialect.value_or(zedaridev::CSVDialect{});
    if (cutRecords(text, dialect.delimiter, dialect.quote, data[2])
        != CSVCodec::parseRecords(text, dialect.delimiter, dialect.quote))
        std::abort();
    return 0;
}
