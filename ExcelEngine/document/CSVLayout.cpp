#include "ExcelEngine/document/CSVLayout.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/support/HugePages.h"
#include "ZedarIdev/support/ThreadPool.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZevuzOZA/CSVCodec.h"
#include "ZevuzOZA/CSVRecordScanner.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <memory>

namespace excelengine {

namespace {

constexpr std::string_view notUTF8Sentence =
    "CSV files open as UTF-8 text, and this file is not valid UTF-8.";
constexpr std::string_view notUTF16Sentence =
    "This UTF-16 file holds bytes that are not valid UTF-16.";
constexpr std::string_view tooLargeSentence =
    "This CSV file has more rows or columns than a worksheet can hold.";
constexpr std::string_view badFieldSentence =
    "A CSV field is longer than 32,767 characters or contains characters a cell cannot hold.";

constexpr std::size_t maxFieldUnits = 32'767;

// ---- Key hashing: the same function over the scan's fields and the writer's texts ----

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t multiplier = 0xC2B2AE3D27D4EB4Full;

inline std::uint64_t mix(std::uint64_t h, std::uint64_t word) noexcept {
    h ^= word;
    h *= multiplier;
    return h ^ (h >> 32);
}

std::uint64_t hashKey(std::span<const std::string_view> key) noexcept {
    std::uint64_t h = golden ^ key.size();
    for (const std::string_view field : key) {
        h = mix(h, field.size() * golden + 1);
        std::size_t i = 0;
        for (; i + 8 <= field.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, field.data() + i, 8);
            h = mix(h, word);
        }
        if (i < field.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, field.data() + i, field.size() - i);
            h = mix(h, word);
        }
    }
    h ^= h >> 29;
    h *= golden;
    return h ^ (h >> 32);
}

// The key of a field list: the list without its trailing empty fields.
std::span<const std::string_view> keyOf(std::span<const std::string_view> fields) noexcept {
    std::size_t size = fields.size();
    while (size > 0 && fields[size - 1].empty())
        --size;
    return fields.first(size);
}

// Compares the fields of one raw record with a key as the scanner hands them out, without
// keeping any of them.
struct KeyMatcher {
    std::span<const std::string_view> key;
    std::size_t index = 0;
    bool equal = true;
    bool field(std::string_view text) {
        if (index < key.size() ? text != key[index] : !text.empty())
            equal = false;
        ++index;
        return equal;
    }
    bool endRecord(std::size_t) { return true; }
};

// The UTF-8 text of a delimiter.
std::string delimiterText(char32_t delimiter) {
    std::string text;
    zedaridev::appendUTF8(text, delimiter);
    return text;
}

// True when the fields of a raw record (without its line break), split with the delimiter and
// the double quote, are the key followed by nothing but empty fields.
bool rawRecordMatches(std::string_view raw, std::span<const std::string_view> key,
                      char32_t delimiter) {
    if (raw.find('"') == std::string_view::npos) {
        // Without quotes (nearly every record) the fields are the raw text cut at its
        // delimiters, and a raw text holds no line break: the key's fields, none holding the
        // delimiter, joined by it, then only delimiters.
        const std::string separator = delimiterText(delimiter);
        std::size_t at = 0;
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (key[i].find(separator) != std::string_view::npos)
                return false;
            if (i > 0) {
                if (raw.compare(at, separator.size(), separator) != 0)
                    return false;
                at += separator.size();
            }
            if (raw.compare(at, key[i].size(), key[i]) != 0)
                return false;
            at += key[i].size();
        }
        for (; at < raw.size(); at += separator.size())
            if (raw.compare(at, separator.size(), separator) != 0)
                return false;
        return true;
    }
    KeyMatcher matcher{key};
    zevuzoza::CSVRecordScanner scanner(delimiter, U'"');
    scanner.scan(matcher, raw, 0, raw.size());
    return matcher.equal && matcher.index >= key.size();
}

// True for a scalar no cell can hold: a control character other than tab, LF and CR, U+FFFE
// or U+FFFF.
bool isForbiddenScalar(char32_t scalar) noexcept {
    return (scalar < 0x20 && scalar != U'\t' && scalar != U'\n' && scalar != U'\r')
           || scalar == 0xFFFE || scalar == 0xFFFF;
}

// True when the text holds a character no cell can hold (`isForbiddenScalar`) other than the
// delimiter. The comma, semicolon, tab, quote and line breaks are not among them, so every such
// byte lies inside some field; only a delimiter a "sep=" line names may be one, and as a
// delimiter it is no field's content, so it is passed over here and looked for in the fields.
bool holdsForbiddenCharacter(std::string_view text, char32_t delimiter) noexcept {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r' && c != delimiter)
                return true;
        } else if (c == 0xEF && i + 2 < size && bytes[i + 1] == 0xBF
                   && (bytes[i + 2] == 0xBE || bytes[i + 2] == 0xBF)) {
            if (delimiter != (bytes[i + 2] == 0xBE ? 0xFFFE : 0xFFFF))
                return true;
            i += 2;
        }
    }
    return false;
}

// Collects the layout in one pass of the record scanner over the text.
class LayoutSink {
public:
    LayoutSink(const zevuzoza::CSVRecordScanner &scanner, std::string_view text, std::size_t base,
               CSVLayout &layout, std::vector<CSVLayout::Record> *records)
        : m_scanner(scanner)
        , m_text(text)
        , m_base(base)
        , m_layout(layout)
        , m_records(records)
        , m_forbiddenDelimiter(isForbiddenScalar(layout.delimiter) ? delimiterText(layout.delimiter)
                                                                   : std::string()) {}

    bool field(std::string_view value) {
        if (m_fields.size() == static_cast<std::size_t>(zedaridev::CellRef::columnLimit))
            throw ExcelError::invalidInput(std::string(tooLargeSentence));
        if (value.size() > maxFieldUnits && zedaridev::utf16Length(value) > maxFieldUnits)
            badField = true;
        // A delimiter no cell can hold is content only inside a quoted field.
        if (!m_forbiddenDelimiter.empty()
            && value.find(m_forbiddenDelimiter) != std::string_view::npos)
            badField = true;
        // A field with doubled quotes or text after its closing quote arrives in the scanner's
        // own buffer, which the next field reuses.
        const bool inText = value.data() >= m_text.data()
                            && value.data() + value.size() <= m_text.data() + m_text.size();
        if (inText) {
            m_fields.push_back(
                {static_cast<std::size_t>(value.data() - m_text.data()), value.size(), false});
        } else {
            m_fields.push_back({m_copies.size(), value.size(), true});
            m_copies.append(value);
        }
        return true;
    }

    bool endRecord(std::size_t next, std::size_t lineBreak) {
        if (++m_layout.sourceRowCount > zedaridev::CellRef::rowLimit)
            throw ExcelError::invalidInput(std::string(tooLargeSentence));
        const std::size_t rawEnd = next - lineBreak;
        if (lineBreak > 0 && !m_sawLineBreak) {
            m_layout.newline = std::string(m_text.substr(rawEnd, lineBreak));
            m_sawLineBreak = true;
        }
        m_lastLineBreak = lineBreak;

        m_views.clear();
        for (const FieldSpan &f : m_fields)
            m_views.push_back(f.copied ? std::string_view(m_copies).substr(f.offset, f.length)
                                       : m_text.substr(f.offset, f.length));
        if (m_records)
            m_records->emplace_back(m_views.begin(), m_views.end());
        if (!badField) {
            const std::span<const std::string_view> key = keyOf(m_views);
            // A last record whose quote the end of the text closed would swallow any row
            // written after it; that row is written in the canonical form instead.
            const bool reusable = lineBreak > 0 || !m_scanner.endedInQuotes();
            if (reusable)
                m_layout.records.insert(key, m_base + m_recordStart, rawEnd - m_recordStart);
            m_layout.sourceRecords.push_back({m_base + m_recordStart,
                                              static_cast<std::uint32_t>(rawEnd - m_recordStart),
                                              static_cast<std::uint8_t>(lineBreak), reusable});
            if (key.empty()) {
                m_pendingBlanks.emplace_back(m_recordStart, rawEnd - m_recordStart);
            } else {
                m_pendingBlanks.clear();
                ++m_widthCounts[m_fields.size()];
            }
        }
        m_fields.clear();
        m_copies.clear();
        m_recordStart = next;
        return true;
    }

    void finish() {
        m_layout.endsWithNewline = m_layout.sourceRowCount == 0 || m_lastLineBreak > 0;
        std::int64_t best = 0;
        for (std::size_t count = m_widthCounts.size(); count-- > 0;)
            if (m_widthCounts[count] > best) {
                best = m_widthCounts[count];
                m_layout.width = static_cast<std::int64_t>(count);
            }
        if (best == 0)
            m_layout.width = 1;
        m_layout.trailer.reserve(m_pendingBlanks.size());
        for (const auto &[offset, length] : m_pendingBlanks)
            m_layout.trailer.emplace_back(m_text.substr(offset, length));
    }

    bool badField = false;

private:
    struct FieldSpan {
        std::size_t offset;
        std::size_t length;
        bool copied;
    };

    const zevuzoza::CSVRecordScanner &m_scanner;
    std::string_view m_text;
    std::size_t m_base;
    CSVLayout &m_layout;
    std::vector<CSVLayout::Record> *m_records;
    // The delimiter's text when no cell can hold it, else empty.
    std::string m_forbiddenDelimiter;
    std::vector<FieldSpan> m_fields;
    std::string m_copies;
    std::vector<std::string_view> m_views;
    std::size_t m_recordStart = 0;
    std::size_t m_lastLineBreak = 0;
    bool m_sawLineBreak = false;
    std::vector<std::pair<std::size_t, std::size_t>> m_pendingBlanks;
    std::vector<std::int64_t> m_widthCounts =
        std::vector<std::int64_t>(static_cast<std::size_t>(zedaridev::CellRef::columnLimit) + 1, 0);
};

} // namespace

// ---- RecordMap ----

std::size_t CSVLayout::RecordMap::slotOf(std::uint32_t tag) const noexcept {
    // The tag alone picks the slot (any table size), so a rehash needs no key.
    return static_cast<std::size_t>((std::uint64_t(tag) * m_slots.size()) >> 32);
}

bool CSVLayout::RecordMap::matches(const Entry &entry,
                                   std::span<const std::string_view> key) const {
    const std::string_view raw(reinterpret_cast<const char *>(m_source.data()) + entry.offset,
                               entry.length);
    return rawRecordMatches(raw, key, m_delimiter);
}

std::optional<std::string_view>
CSVLayout::RecordMap::matching(std::span<const std::string_view> fields, std::uint64_t offset,
                               std::size_t length) const {
    const std::string_view raw(reinterpret_cast<const char *>(m_source.data()) + offset, length);
    if (rawRecordMatches(raw, keyOf(fields), m_delimiter))
        return raw;
    return std::nullopt;
}

std::optional<std::string_view>
CSVLayout::RecordMap::find(std::span<const std::string_view> fields) const {
    if (m_slots.empty())
        return std::nullopt;
    const std::span<const std::string_view> key = keyOf(fields);
    const std::uint64_t hash = hashKey(key);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t slot = slotOf(tag);; slot = slot + 1 == m_slots.size() ? 0 : slot + 1) {
        const Entry &entry = m_slots[slot];
        if (entry.offset == emptySlot)
            return std::nullopt;
        if (entry.tag == tag && matches(entry, key))
            return std::string_view(reinterpret_cast<const char *>(m_source.data()) + entry.offset,
                                    entry.length);
    }
}

void CSVLayout::RecordMap::insert(std::span<const std::string_view> fields, std::uint64_t offset,
                                  std::size_t length) {
    const std::span<const std::string_view> key = keyOf(fields);
    const std::uint64_t hash = hashKey(key);
    if (4 * (m_size + 1) > 3 * m_slots.size())
        rehash(std::max<std::size_t>(2 * m_slots.size(), 1024));
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t slot = slotOf(tag);; slot = slot + 1 == m_slots.size() ? 0 : slot + 1) {
        Entry &entry = m_slots[slot];
        if (entry.offset == emptySlot) {
            entry = {tag, static_cast<std::uint32_t>(length), offset};
            ++m_size;
            return;
        }
        if (entry.tag == tag && matches(entry, key))
            return;
    }
}

void CSVLayout::RecordMap::rehash(std::size_t capacity) {
    std::vector<Entry> old = std::move(m_slots);
    m_slots.assign(capacity, Entry{});
    for (const Entry &entry : old) {
        if (entry.offset == emptySlot)
            continue;
        std::size_t slot = slotOf(entry.tag);
        while (m_slots[slot].offset != emptySlot)
            slot = slot + 1 == m_slots.size() ? 0 : slot + 1;
        m_slots[slot] = entry;
    }
}

// ---- Scanning ----

CSVLayout CSVLayout::scan(const zedaridev::ByteBuffer &bytes, std::vector<Record> *records,
                          std::string_view fileName) {
    CSVLayout layout;
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    std::size_t base = 0;
    zedaridev::ByteBuffer source = bytes;
    const std::optional<zedaridev::TextEncodingSniffer::ByteOrderMark> mark =
        zedaridev::TextEncodingSniffer::byteOrderMark(bytes.span());
    using Mark = zedaridev::TextEncodingSniffer::Encoding;
    if (mark
        && (mark->encoding == Mark::utf16LittleEndian || mark->encoding == Mark::utf16BigEndian)) {
        // UTF-16 is split as the UTF-8 text it decodes to; the save encodes it again, which
        // gives back the same bytes for every record left as it was.
        layout.hasByteOrderMark = true;
        layout.encoding = mark->encoding == Mark::utf16LittleEndian ? Encoding::utf16LittleEndian
                                                                    : Encoding::utf16BigEndian;
        const auto order = layout.encoding == Encoding::utf16LittleEndian
                               ? zevuzoza::CSVCodec::ByteOrder::littleEndian
                               : zevuzoza::CSVCodec::ByteOrder::bigEndian;
        const std::span<const std::uint8_t> body = bytes.span().subspan(mark->length);
        const std::vector<char16_t> units = zevuzoza::CSVCodec::utf16CodeUnits(body, order);
        if (body.size() % 2 != 0 || zevuzoza::CSVCodec::firstUnpairedSurrogate(units))
            throw ExcelError::invalidInput(std::string(notUTF16Sentence));
        source = zedaridev::ByteBuffer::copyOf(
            zedaridev::utf8FromUTF16(std::u16string_view(units.data(), units.size())));
        text = std::string_view(reinterpret_cast<const char *>(source.data()), source.size());
    } else {
        if (text.starts_with("\xEF\xBB\xBF")) {
            layout.hasByteOrderMark = true;
            text.remove_prefix(3);
            base = 3;
        }
        if (zedaridev::TextEncodingSniffer::firstInvalidUTF8Offset(
                std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size())))
            throw ExcelError::invalidInput(std::string(notUTF8Sentence));
    }
    if (const std::optional<zevuzoza::CSVCodec::SeparatorLine> line =
            zevuzoza::CSVCodec::separatorLine(text)) {
        layout.delimiter = line->delimiter;
        layout.separatorLine = std::string(text.substr(0, line->position));
        text.remove_prefix(line->position);
        base += line->position;
    } else {
        layout.delimiter = zevuzoza::CSVCodec::detectDelimiter(
            text, fileName.empty() ? std::nullopt : std::optional<std::string>(fileName));
        layout.delimiterCounted =
            layout.delimiter == zevuzoza::CSVCodec::detectDelimiter(text, std::nullopt);
    }

    layout.records.m_source = std::move(source);
    layout.records.m_delimiter = layout.delimiter;
    // Sized once for about as many records as the text has line breaks, so the table is not
    // rebuilt while it grows.
    const std::size_t lineBreaks = std::max(std::count(text.begin(), text.end(), '\n'),
                                            std::count(text.begin(), text.end(), '\r'));
    const std::size_t expected =
        std::min<std::size_t>(lineBreaks, zedaridev::CellRef::rowLimit) + 1;
    layout.records.rehash(expected + expected / 3 + 1);
    layout.sourceRecords.reserve(expected);
    zevuzoza::CSVRecordScanner scanner(layout.delimiter, U'"');
    LayoutSink sink(scanner, text, base, layout, records);
    sink.badField = holdsForbiddenCharacter(text, layout.delimiter);
    scanner.scan(sink, text, 0, text.size());
    if (sink.badField)
        throw ExcelError::invalidInput(std::string(badFieldSentence));
    sink.finish();
    // Many repeated records or growth can leave the table far emptier than three quarters;
    // settle it there, as it lives as long as the document.
    const std::size_t distinct = layout.records.m_size;
    const std::size_t settled = distinct + distinct / 3 + 1;
    if (layout.records.m_slots.size() > settled + settled / 8)
        layout.records.rehash(settled);
    return layout;
}

// ---- Writing ----

bool csvFieldNeedsQuoting(std::string_view text, char32_t delimiter) {
    if (text.find_first_of("\n\r\"") != std::string_view::npos)
        return true;
    if (delimiter < 0x80)
        return text.find(static_cast<char>(delimiter)) != std::string_view::npos;
    return text.find(delimiterText(delimiter)) != std::string_view::npos;
}

std::string_view CSVLayout::sourceRecordText(std::size_t index) const {
    assert(index < sourceRecords.size() && "a record of the source");
    const SourceRecord &record = sourceRecords[index];
    return std::string_view(reinterpret_cast<const char *>(records.m_source.data()) + record.offset,
                            record.length + record.lineBreak);
}

std::string_view CSVLayout::lineBreakAfter(std::int64_t row) const {
    if (row >= 1 && static_cast<std::uint64_t>(row) <= sourceRecords.size()) {
        const SourceRecord &record = sourceRecords[static_cast<std::size_t>(row - 1)];
        if (record.lineBreak > 0)
            return std::string_view(reinterpret_cast<const char *>(records.m_source.data())
                                        + record.offset + record.length,
                                    record.lineBreak);
    }
    return newline;
}

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// Tables with fewer stored cells than this are written on the calling thread.
constexpr std::size_t parallelWriteCells = 1 << 16;

// Appends the line break that ends a line. A lone CR that ended the line before, followed by a
// blank line, would join an LF break into one CR LF and lose a row, so the break is then a lone
// CR too.
void appendLineBreak(std::string &out, std::string_view lineBreak) {
    if (lineBreak.starts_with('\n') && !out.empty() && out.back() == '\r')
        out.push_back('\r');
    else
        out.append(lineBreak);
}

// The lines of the rows of one slice of a table that hold text, each preceded by a blank line
// for every row without text since the slice's previous such row: the rows before the slice's
// first text are the caller's, as only it knows where the text before them ended.
struct RowSlice {
    std::int64_t firstRow = 1;
    std::int64_t lastRow = 0;
    std::string text;
    std::int64_t firstText = 0; // 0: the slice holds no text
    std::int64_t lastText = 0;
};

class LineWriter {
public:
    explicit LineWriter(const CSVLayout &layout)
        : m_layout(layout)
        , m_delimiter(delimiterText(layout.delimiter)) {}

    /// Appends the line of the fields of row `row`: the raw text of the source record at that
    /// place when it has these values, else of the first source record with them, else the
    /// fields padded to the width and quoted where needed.
    void writeLine(std::string &out, std::span<const std::string_view> fields,
                   std::int64_t row) const {
        // A file without a byte-order mark whose first line began with U+FEFF would read back
        // with that character taken for a mark, so such a line is written with its first field
        // quoted.
        const bool guardMark = row == 1 && !m_layout.hasByteOrderMark;
        std::optional<std::string_view> raw;
        if (row >= 1 && static_cast<std::uint64_t>(row) <= m_layout.sourceRecords.size())
            if (const CSVLayout::SourceRecord &record =
                    m_layout.sourceRecords[static_cast<std::size_t>(row - 1)];
                record.reusable)
                raw = m_layout.records.matching(fields, record.offset,
                                                static_cast<std::size_t>(record.length));
        // The first record decides the delimiter of a text without a "sep=" line, so it is
        // written from its own source record or canonically: another record's spelling, or a
        // field holding another candidate delimiter unquoted, could read as another dialect. It
        // also keeps at least one delimiter, which a lone comma-less field would not have.
        const bool first = row == 1;
        if (!raw && !first)
            raw = m_layout.records.find(fields);
        if (raw && !(guardMark && raw->starts_with(byteOrderMark))) {
            out.append(*raw);
            return;
        }
        const std::size_t count =
            std::max({fields.size(), static_cast<std::size_t>(m_layout.width),
                      std::size_t{first && m_layout.delimiter != U',' ? 2u : 0u}});
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                out.append(m_delimiter);
            if (i >= fields.size())
                continue;
            const std::string_view field = fields[i];
            // A first line starting "sep=" and holding one more character (the delimiter
            // kept after a lone field) would read as a delimiter line, so that field is quoted.
            if (!csvFieldNeedsQuoting(field, m_layout.delimiter)
                && !(first && field.find_first_of(",;\t") != std::string_view::npos)
                && !(i == 0 && guardMark && field.starts_with(byteOrderMark))
                && !(i == 0 && first && m_layout.separatorLine.empty()
                     && field.starts_with("sep="))) {
                out.append(field);
                continue;
            }
            out.push_back('"');
            for (const char c : field) {
                if (c == '"')
                    out.push_back('"');
                out.push_back(c);
            }
            out.push_back('"');
        }
    }

    void writeSlice(const zedaridev::Table &table, RowSlice &slice) const {
        std::int64_t currentRow = 0;
        std::vector<std::string_view> fields;
        std::deque<std::string> shown; // display texts of non-text values of the current row
        const auto flushRow = [&] {
            if (fields.empty()) {
                shown.clear();
                return;
            }
            if (slice.firstText == 0) {
                slice.firstText = currentRow;
            } else {
                for (std::int64_t blank = slice.lastText + 1; blank < currentRow; ++blank) {
                    appendLineBreak(slice.text, m_layout.lineBreakAfter(blank - 1));
                    writeLine(slice.text, {}, blank);
                }
                appendLineBreak(slice.text, m_layout.lineBreakAfter(currentRow - 1));
            }
            writeLine(slice.text, fields, currentRow);
            slice.lastText = currentRow;
            fields.clear();
            shown.clear();
        };
        const zedaridev::CellRange rows(slice.firstRow, 1, slice.lastRow,
                                        std::numeric_limits<std::int64_t>::max());
        table.forEachStoredCell(
            rows, [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                const zedaridev::CellValue *value = cell.value();
                if (value == nullptr)
                    return;
                if (row != currentRow) {
                    flushRow();
                    currentRow = row;
                }
                std::string_view text;
                if (value->kind() == zedaridev::CellValue::Kind::text) {
                    text = value->textView();
                } else {
                    shown.push_back(ExcelFormulaTextFormatter::displayText(
                        *value, "General", zedaridev::DateEpoch::system1900()));
                    text = shown.back();
                }
                if (text.empty())
                    return;
                fields.resize(std::max(static_cast<std::size_t>(column) - 1, fields.size()));
                fields.push_back(text);
            });
        flushRow();
    }

private:
    const CSVLayout &m_layout;
    std::string m_delimiter;
};

} // namespace

zedaridev::ByteBuffer CSVLayout::serialize(const zedaridev::Sheet &sheet, const CSVLayout &layout) {
    const zedaridev::Table &table = sheet.primaryTable();
    const LineWriter writer(layout);

    // Rows are written in slices, on the shared pool for a large table: every row's line
    // depends only on its own texts and the layout.
    std::vector<RowSlice> slices;
    const std::int64_t lastRow = table.maxRow();
    zedaridev::ThreadPool *pool = nullptr;
    std::size_t sliceCount = 1;
    if (table.storedCellCount() >= parallelWriteCells) {
        pool = &zedaridev::ThreadPool::shared();
        sliceCount = std::clamp<std::size_t>(static_cast<std::size_t>(lastRow), 1,
                                             4 * std::size_t{pool->threadCount()});
    }
    const std::int64_t rowsPerSlice = (lastRow + static_cast<std::int64_t>(sliceCount) - 1)
                                      / static_cast<std::int64_t>(sliceCount);
    for (std::int64_t first = 1; first <= lastRow; first += rowsPerSlice)
        slices.push_back({first, std::min(lastRow, first + rowsPerSlice - 1), {}, 0, 0});
    if (pool && slices.size() > 1) {
        std::vector<std::future<void>> jobs;
        jobs.reserve(slices.size());
        for (RowSlice &slice : slices)
            jobs.push_back(pool->submit([&] { writer.writeSlice(table, slice); }));
        // Every job uses the slices, so all of them end before a failure leaves this frame.
        zedaridev::ThreadPool::waitForAll(jobs);
    } else {
        for (RowSlice &slice : slices)
            writer.writeSlice(table, slice);
    }

    // The output is the slices' texts with the lines between and around them: those short
    // texts are made here, in order, then everything is copied once into a buffer of the exact
    // size, a slice per job on the pool for a large table.
    std::deque<std::string> joints; // stable storage for the short texts
    std::vector<std::string_view> pieces;
    std::string *joint = &joints.emplace_back();
    const auto startPiece = [&] {
        if (!joint->empty()) {
            pieces.push_back(*joint);
            joint = &joints.emplace_back();
        }
    };
    if (layout.hasByteOrderMark && layout.encoding == Encoding::utf8)
        joint->append(byteOrderMark);
    joint->append(layout.separatorLine);
    // The row of the last line written, whose line break comes before the next line; 0 before
    // the first.
    std::int64_t lastLine = 0;
    // A "sep=" line that is the whole text has no line break of its own: the first row written
    // after it needs one, or it would join the line and the text would lose its delimiter.
    const bool separatorLineOpen = !layout.separatorLine.empty()
                                   && !layout.separatorLine.ends_with('\n')
                                   && !layout.separatorLine.ends_with('\r');
    const auto startLine = [&](std::int64_t row) {
        if (lastLine > 0)
            appendLineBreak(*joint, layout.lineBreakAfter(lastLine));
        else if (separatorLineOpen)
            joint->append(layout.newline);
        lastLine = row;
    };
    // Rows without text between the slices' texts are blank lines, as inside a slice.
    for (RowSlice &slice : slices) {
        if (slice.firstText == 0)
            continue;
        for (std::int64_t blank = lastLine + 1; blank < slice.firstText; ++blank) {
            startLine(blank);
            writer.writeLine(*joint, {}, blank);
        }
        startLine(slice.firstText);
        startPiece();
        pieces.push_back(slice.text);
        lastLine = slice.lastText;
    }

    const std::int64_t written = lastLine;
    const std::int64_t extra = std::clamp<std::int64_t>(
        layout.sourceRowCount - written, 0, static_cast<std::int64_t>(layout.trailer.size()));
    for (std::size_t i = layout.trailer.size() - static_cast<std::size_t>(extra);
         i < layout.trailer.size(); ++i) {
        startLine(lastLine + 1);
        joint->append(layout.trailer[i]);
    }
    if (layout.endsWithNewline && lastLine > 0)
        appendLineBreak(*joint, layout.lineBreakAfter(lastLine));
    startPiece();

    std::size_t size = 0;
    std::vector<std::size_t> offsets;
    offsets.reserve(pieces.size());
    for (const std::string_view piece : pieces) {
        offsets.push_back(size);
        size += piece.size();
    }
    auto [owner, data] = zedaridev::uninitializedBytes(std::max<std::size_t>(size, 1));
    const auto copyPiece = [&pieces, &offsets, data = data](std::size_t k) {
        std::memcpy(data + offsets[k], pieces[k].data(), pieces[k].size());
    };
    if (pool && pieces.size() > 1) {
        std::vector<std::future<void>> jobs;
        jobs.reserve(pieces.size());
        for (std::size_t k = 0; k < pieces.size(); ++k)
            jobs.push_back(pool->submit([&copyPiece, k] { copyPiece(k); }));
        zedaridev::ThreadPool::waitForAll(jobs);
    } else {
        for (std::size_t k = 0; k < pieces.size(); ++k)
            copyPiece(k);
    }
    zedaridev::ByteBuffer text(std::move(owner), data, size);
    if (layout.delimiterCounted) {
        // A quote inside an unquoted field of the first record makes the count read on into
        // later records, which an edit may have changed: should the count now give another
        // delimiter, a "sep=" line keeps the text in its dialect.
        const std::size_t mark =
            layout.hasByteOrderMark && layout.encoding == Encoding::utf8 ? 3 : 0;
        const std::string_view body = text.view().substr(mark);
        if (zevuzoza::CSVCodec::detectDelimiter(body, std::nullopt) != layout.delimiter) {
            std::string kept(text.view().substr(0, mark));
            kept += "sep=";
            zedaridev::appendUTF8(kept, layout.delimiter);
            kept += layout.newline;
            kept += body;
            text = zedaridev::ByteBuffer::copyOf(kept);
        }
    }
    if (layout.encoding == Encoding::utf8)
        return text;
    // UTF-16 behind its mark, in the source's byte order.
    const std::u16string units = zedaridev::utf16FromUTF8(text.view());
    const bool little = layout.encoding == Encoding::utf16LittleEndian;
    std::string encoded;
    encoded.reserve(2 * units.size() + 2);
    const auto put = [&](char16_t unit) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        encoded.push_back(little ? low : high);
        encoded.push_back(little ? high : low);
    };
    put(u'\uFEFF');
    for (const char16_t unit : units)
        put(unit);
    return zedaridev::ByteBuffer::copyOf(encoded);
}

// ---- Sheet names ----

std::string csvSheetName(std::string_view fileName) {
    // A file's name is bytes; a sheet's is text.
    const std::string text = zedaridev::repairedUTF8(fileName);
    std::string name;
    std::size_t kept = 0;
    for (const std::string_view cluster : zedaridev::graphemes(text)) {
        if (kept++ == 31)
            break;
        const bool forbidden =
            cluster.size() == 1
            && std::string_view("[]:*?/\\").find(cluster[0]) != std::string_view::npos;
        name.append(forbidden ? std::string_view("_") : cluster);
    }
    std::string_view trimmed(name);
    const auto trimmable = [](char32_t scalar) {
        return scalar == U'\'' || zedaridev::isWhiteSpace(scalar);
    };
    while (!trimmed.empty()) {
        const zedaridev::DecodedScalar first = zedaridev::decodeUTF8Scalar(trimmed);
        if (!first.valid || !trimmable(first.scalar))
            break;
        trimmed.remove_prefix(first.length);
    }
    while (!trimmed.empty()) {
        std::size_t start = trimmed.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(trimmed[start]) & 0xC0) == 0x80)
            --start;
        const zedaridev::DecodedScalar last = zedaridev::decodeUTF8Scalar(trimmed.substr(start));
        if (!last.valid || !trimmable(last.scalar))
            break;
        trimmed.remove_suffix(trimmed.size() - start);
    }
    return trimmed.empty() ? std::string("Sheet1") : std::string(trimmed);
}

} // namespace excelengine
