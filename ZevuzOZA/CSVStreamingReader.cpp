/*
 * Turns a byte source into typed records, rows or a pulled sequence, one piece at a time. A Walk
 * holds all state of a pass: it settles the text form from the byte-order mark or the named
 * encoding, then repeatedly reads bytes, decodes the complete characters and feeds them to its
 * parser, which fills a RecordBatch. nextRecordValues hands out the batch's records and calls
 * readMore when they run out. RowWalk and RecordSequence each wrap a Walk of their own, while the
 * reader itself keeps just the source and settings that new walks start from.
 */
#include "ZevuzOZA/CSVStreamingReader.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZevuzOZA/detail/IcuText.h"

#include <algorithm>
#include <utility>

namespace zevuzoza {

using zedaridev::CellValue;
using zedaridev::SheetError;
using zedaridev::TextEncodingSniffer;

namespace {

constexpr std::string_view sheetName = "Sheet1";

struct BatchSink {
    CSVStreamingReader::RecordBatch &batch;
    bool field(std::string_view text) {
        batch.text.append(text);
        // The end is stored after the append, so an empty field repeats the end before it and
        // still counts as a field.
        batch.fieldEnds.push_back(batch.text.size());
        return true;
    }
    bool endRecord(std::size_t) {
        batch.recordEnds.push_back(batch.fieldEnds.size());
        return true;
    }
};

struct ListSink {
    std::vector<CSVCodec::Record> records;
    // Refers to the parser's own record, so the fields of a record cut by a piece's end are still
    // there at the next feed.
    CSVCodec::Record &current;
    bool field(std::string_view text) {
        current.emplace_back(text);
        return true;
    }
    bool endRecord(std::size_t) {
        records.push_back(std::move(current));
        // A moved-from vector has no guaranteed contents, so it is cleared before the next
        // record's fields go in.
        current.clear();
        return true;
    }
};

constexpr bool isContinuation(std::uint8_t byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

} // namespace

// ---- RecordParser ----

void CSVStreamingReader::RecordBatch::clearCompleted() {
    // Ends are offsets into the batch, so those that stay must shift with the text. With text
    // "abcd", fieldEnds {1, 3, 4} and recordEnds {2}, two fields and three bytes go, leaving "d"
    // with fieldEnds {1}. With no completed record nothing is removed.
    const std::size_t kept = recordEnds.empty() ? 0 : recordEnds.back();
    const std::size_t keptText = kept == 0 ? 0 : fieldEnds[kept - 1];
    text.erase(0, keptText);
    fieldEnds.erase(fieldEnds.begin(), fieldEnds.begin() + static_cast<std::ptrdiff_t>(kept));
    for (std::size_t &end : fieldEnds)
        end -= keptText;
    recordEnds.clear();
}

std::vector<CSVCodec::Record> CSVStreamingReader::RecordParser::feed(std::string_view piece,
                                                                     bool last) {
    ListSink sink{{}, m_record};
    m_scanner.feed(sink, piece, last);
    return std::move(sink.records);
}

void CSVStreamingReader::RecordParser::feed(std::string_view piece, bool last,
                                            RecordBatch &records) {
    BatchSink sink{records};
    m_scanner.feed(sink, piece, last);
}

// ---- Walk ----

CSVStreamingReader::Walk::Walk(std::shared_ptr<const zedaridev::ByteSource> source,
                               const zedaridev::CSVReadOptions &options,
                               std::optional<std::string> filename, std::size_t pieceSize)
    : m_source(std::move(source))
    , m_options(options)
    , m_filename(std::move(filename))
    , m_pieceSize(std::max<std::size_t>(pieceSize, 1)) {
    const std::int64_t count = m_source->count();
    std::optional<TextEncodingSniffer::ByteOrderMark> mark;
    // The range is cut to the source's length, so a source of fewer than four bytes, even an empty
    // one, is not read past its end.
    m_source->withBytes(
        {0, std::min<std::int64_t>(4, count)},
        [&](std::span<const std::uint8_t> first) {
            mark = TextEncodingSniffer::byteOrderMark(first);
        },
        "the start of the text");
    using Mark = TextEncodingSniffer::Encoding;
    const auto formOfMark = [](Mark encoding) {
        return encoding == Mark::utf8             ? Form::utf8
               : encoding == Mark::utf16BigEndian ? Form::utf16BigEndian
                                                  : Form::utf16LittleEndian;
    };
    if (!m_options.encoding) {
        if (mark) {
            m_form = formOfMark(mark->encoding);
            m_position = static_cast<std::int64_t>(mark->length);
        }
    } else {
        // A named encoding outranks the mark. A mark is skipped here just where it agrees with the
        // name: UTF-8 with a UTF-8 mark, or plain UTF-16 with a UTF-16 mark.
        switch (detail::unicodeForm(m_options.encoding->name)) {
        case detail::UnicodeForm::utf8:
            if (mark && mark->encoding == Mark::utf8)
                m_position = static_cast<std::int64_t>(mark->length);
            break;
        case detail::UnicodeForm::utf16:
            // As the whole-file reader does: a UTF-16 mark gives the byte order, else big-endian.
            m_form = Form::utf16BigEndian;
            if (mark && mark->encoding != Mark::utf8) {
                m_form = formOfMark(mark->encoding);
                m_position = static_cast<std::int64_t>(mark->length);
            }
            break;
        // With the byte order named, the position stays at 0, so a mark is not skipped and is
        // decoded with the rest.
        case detail::UnicodeForm::utf16BigEndian:
            m_form = Form::utf16BigEndian;
            break;
        case detail::UnicodeForm::utf16LittleEndian:
            m_form = Form::utf16LittleEndian;
            break;
        case detail::UnicodeForm::other:
            m_form = Form::decodedWhole;
            m_source->withBytes(
                {0, count},
                [&](std::span<const std::uint8_t> bytes) {
                    m_whole = CSVCodec::decodeText(bytes, m_options).text;
                },
                "the text");
            break;
        }
    }
    // Starting from the position after a skipped mark keeps the offsets in error messages relative
    // to the source, not to the text.
    m_pendingOffset = m_position;
    if (m_options.inferTypes)
        m_inference.emplace(m_options.dateFormats);
}

// Counts the bytes at the end of the pending ones that may belong to an unfinished character, so
// that readMore decodes only what comes before them. Bytes that cannot be the start of a valid
// character are not held back; decodePiece then deals with them.
std::size_t CSVStreamingReader::Walk::heldBackTail() const noexcept {
    const std::vector<std::uint8_t> &bytes = m_pendingBytes;
    const std::size_t n = bytes.size();
    if (n == 0)
        return 0;
    if (m_form == Form::utf8) {
        if (!isContinuation(bytes[n - 1]))
            return bytes[n - 1] >= 0xC0 ? 1 : 0;
        // The lead byte of the last sequence, at most four bytes before the last one.
        for (std::size_t back = 1; back <= 4 && back < n; ++back) {
            const std::uint8_t byte = bytes[n - 1 - back];
            if (isContinuation(byte))
                continue;
            // After E2 82 the lead byte E2 is one step back: found is 2, expected is 3, so both
            // bytes wait. After E2 82 AC found equals expected and nothing waits.
            const std::size_t found = back + 1;
            const std::size_t expected = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            return found < expected ? found : 0;
        }
        return 0;
    }
    // UTF-16: a stray byte, and a high surrogate waiting for its low half.
    std::size_t tail = n % 2;
    // For the little-endian bytes 41 00 3D D8 00 the stray last byte gives a tail of 1. The unit
    // before it has the high byte D8, a high surrogate, so the tail grows to 3 and only 41 00 is
    // decoded.
    if (n - tail >= 2) {
        const std::size_t unit = n - tail - 2;
        const std::uint8_t high = m_form == Form::utf16LittleEndian ? bytes[unit + 1] : bytes[unit];
        if ((high & 0xFC) == 0xD8)
            tail += 2;
    }
    return tail;
}

// Decodes the first `length` pending bytes. The returned view points either into m_pendingBytes
// (valid UTF-8, not copied) or into m_text, so it holds only until one of those changes.
std::string_view CSVStreamingReader::Walk::decodePiece(std::size_t length) {
    const std::span<const std::uint8_t> bytes(m_pendingBytes.data(), length);
    const std::string_view raw(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    if (m_form == Form::utf8) {
        const std::optional<std::size_t> invalid =
            TextEncodingSniffer::firstInvalidUTF8Offset(bytes);
        if (!invalid)
            return raw;
        if (!m_options.lossy)
            throw SheetError::malformedPart(
                "offset " + std::to_string(m_pendingOffset + static_cast<std::int64_t>(*invalid)),
                "invalid UTF-8 sequence");
        m_text = zedaridev::repairedUTF8(raw);
        return m_text;
    }
    const std::vector<char16_t> units = CSVCodec::utf16CodeUnits(
        bytes, m_form == Form::utf16LittleEndian ? CSVCodec::ByteOrder::littleEndian
                                                 : CSVCodec::ByteOrder::bigEndian);
    // An odd length can occur on the last piece only, since heldBackTail keeps a stray byte out of
    // the others. The offset reported is that of the piece's first undecoded byte, not of the
    // faulty unit.
    if (bytes.size() % 2 != 0 || CSVCodec::firstUnpairedSurrogate(units))
        throw SheetError::malformedPart("offset " + std::to_string(m_pendingOffset),
                                        "undecodable UTF-16");
    m_text = zedaridev::utf8FromUTF16(std::u16string_view(units.data(), units.size()));
    return m_text;
}

void CSVStreamingReader::Walk::readMore() {
    const std::int64_t count = m_source->count();
    std::string_view piece;
    // Stays true when no bytes are left, as with an empty source: the parser then gets an empty
    // final piece and the walk can finish.
    bool last = true;
    std::size_t consumed = 0;
    if (m_whole) {
        m_text = std::move(*m_whole);
        m_whole.reset();
        m_position = count;
        piece = m_text;
    } else if (m_position < count) {
        const std::int64_t end =
            std::min<std::int64_t>(count, m_position + static_cast<std::int64_t>(m_pieceSize));
        m_source->withBytes(
            {m_position, end},
            [&](std::span<const std::uint8_t> bytes) {
                m_pendingBytes.insert(m_pendingBytes.end(), bytes.begin(), bytes.end());
            },
            "a piece of the text");
        m_position = end;
        last = end == count;
        // At the end of the source nothing more can complete a character, so the tail is decoded
        // too and a cut-off sequence is reported or repaired instead of being dropped.
        consumed = m_pendingBytes.size() - (last ? 0 : heldBackTail());
        piece = decodePiece(consumed);
    }
    if (!m_parser) {
        // The dialect is settled on the first piece alone.
        zedaridev::CSVDialect dialect;
        // A given dialect wins outright, and a "sep=" line then stays in the text as data.
        // Otherwise such a line sets the delimiter and is cut off before parsing; the quote keeps
        // the dialect's default.
        if (m_options.dialect) {
            dialect = *m_options.dialect;
        } else if (const auto line = CSVCodec::separatorLine(piece)) {
            dialect.delimiter = line->delimiter;
            piece.remove_prefix(line->position);
        } else {
            dialect.delimiter = CSVCodec::detectDelimiter(piece, m_filename);
        }
        m_parser.emplace(dialect.delimiter, dialect.quote);
    }
    // Parsing must come before the erase below, because the piece may be a view of the pending
    // bytes. The batch copies the field text, so nothing refers to them afterwards.
    m_parser->feed(piece, last, m_records);
    m_pendingBytes.erase(m_pendingBytes.begin(),
                         m_pendingBytes.begin() + static_cast<std::ptrdiff_t>(consumed));
    m_pendingOffset += static_cast<std::int64_t>(consumed);
    if (last) {
        m_finished = true;
        // Swapping with an empty string gives the buffer back, where clear() would usually keep
        // its capacity; after an encoding decoded whole that is the entire text.
        std::string().swap(m_text);
    }
}

std::optional<CSVStreamingReader::Values> CSVStreamingReader::Walk::nextRecordValues() {
    // This is a loop because a piece may complete no record at all, when one record is longer than
    // the piece. Its fields survive clearCompleted and reading goes on until the record ends or
    // the source does.
    while (m_nextRecord == m_records.size()) {
        if (m_finished)
            return std::nullopt;
        m_records.clearCompleted();
        m_nextRecord = 0;
        readMore();
    }
    Values values;
    values.reserve(m_records.fieldCount(m_nextRecord));
    m_records.forEachField(m_nextRecord++, [&](std::string_view field) {
        if (field.empty())
            values.emplace_back();
        else if (m_inference)
            values.emplace_back(m_inference->value(field));
        else
            values.emplace_back(CellValue::text(std::string(field)));
    });
    return values;
}

// ---- RowWalk and RecordSequence ----

std::optional<zedaridev::StreamedRow> CSVStreamingReader::RowWalk::next() {
    // Rows go as far as a sheet does: records past its last row, and fields past its last
    // column, are left out as the whole-text reader drops them.
    while (m_index <= zedaridev::CellRef::rowLimit) {
        std::optional<Values> values = m_walk->nextRecordValues();
        if (!values)
            break;
        if (values->size() > static_cast<std::size_t>(zedaridev::CellRef::columnLimit))
            values->resize(static_cast<std::size_t>(zedaridev::CellRef::columnLimit));
        zedaridev::StreamedRow row;
        // The index moves on before the check for empty rows, so a skipped record still uses up
        // its number: if record 2 is blank, record 3 is still row 3.
        row.index = m_index++;
        row.cells.reserve(values->size());
        std::int64_t column = 0;
        for (std::optional<CellValue> &value : *values) {
            zedaridev::StreamedCell cell;
            cell.ref = zedaridev::CellRef(row.index, ++column);
            cell.value = std::move(value);
            if (m_options.includesStyles)
                cell.style = zedaridev::CellStyle::defaultStyle();
            row.cells.push_back(std::move(cell));
        }
        if (m_options.includesEmptyRows || !row.hasNoValues())
            return row;
    }
    return std::nullopt;
}

std::optional<CSVStreamingReader::Values> CSVStreamingReader::RecordSequence::next() {
    // The exchange empties the stored error, so it is thrown once. No walk exists in that case,
    // and later calls return none.
    if (m_box.error)
        std::rethrow_exception(std::exchange(m_box.error, nullptr));
    if (!m_box.walk)
        return std::nullopt;
    std::optional<Values> values;
    try {
        values = m_box.walk->nextRecordValues();
    } catch (...) {
        m_box.walk.reset(); // a failed walk cannot go on
        throw;
    }
    // Dropping the walk at the end frees its buffers and its hold on the source, and makes later
    // calls return none.
    if (!values)
        m_box.walk.reset();
    return values;
}

// ---- The reader ----

CSVStreamingReader::CSVStreamingReader(const std::filesystem::path &location,
                                       zedaridev::CSVReadOptions options)
    : CSVStreamingReader(std::make_shared<const zedaridev::FileByteSource>(location),
                         std::move(options), location.filename().string()) {}

CSVStreamingReader::CSVStreamingReader(std::shared_ptr<const zedaridev::ByteSource> source,
                                       zedaridev::CSVReadOptions options,
                                       std::optional<std::string> filename, std::size_t pieceSize)
    : m_source(std::move(source))
    , m_options(std::move(options))
    , m_filename(std::move(filename))
    , m_pieceSize(pieceSize) {}

std::vector<std::string> CSVStreamingReader::sheetNames() const {
    return {std::string(sheetName)};
}

// The comparison is exact, so "sheet1" is refused.
void CSVStreamingReader::requireSheet(std::string_view name) {
    if (name != sheetName)
        throw SheetError::invalidWorkbook("no sheet named " + std::string(name)
                                          + "; a text file has one sheet, Sheet1");
}

std::int64_t CSVStreamingReader::tableCount(std::string_view sheet) {
    requireSheet(sheet);
    return 1;
}

// The walk copies the options and shares ownership of the source, so it can outlive this reader.
std::unique_ptr<CSVStreamingReader::Walk> CSVStreamingReader::startWalk() const {
    return std::make_unique<Walk>(m_source, m_options, m_filename, m_pieceSize);
}

std::unique_ptr<zedaridev::StreamingRowWalk>
CSVStreamingReader::rowWalk(std::string_view sheet, std::int64_t table,
                            const zedaridev::StreamingReadOptions &options) {
    // The arguments are checked before the walk is started, since starting one already reads from
    // the source. An error in starting it is thrown here and not from the first `next`.
    requireTable(table, sheet);
    return std::make_unique<RowWalk>(startWalk(), options);
}

void CSVStreamingReader::forEachRecord(const std::function<void(const Values &)> &body) const {
    const std::unique_ptr<Walk> walk = startWalk();
    // The loop tests whether a record came back, not what it holds, so a record without values
    // does not end the pass.
    while (const std::optional<Values> values = walk->nextRecordValues())
        body(*values);
}

CSVStreamingReader::RecordSequence CSVStreamingReader::records() const {
    Box box;
    try {
        // An error is kept here instead of thrown, and the walk stays null; RecordSequence::next
        // relies on having one or the other.
        box.walk = startWalk();
    } catch (...) {
        box.error = std::current_exception();
    }
    return RecordSequence(std::move(box));
}

} // namespace zevuzoza
