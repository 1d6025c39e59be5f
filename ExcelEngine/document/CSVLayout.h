#pragma once

#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace excelengine {

/// What a CSV document remembers of the text it was read from, so that a save writes every row
/// the user did not change exactly as it was read. Made once when the document is opened and
/// never updated.
///
/// The text is decoded and split by the CSV codec's own rules (the encoding its byte-order mark
/// names, a "sep=" first line, the delimiter `zevuzoza::CSVCodec::detectDelimiter` finds, and
/// `zevuzoza::CSVRecordScanner` with that delimiter and the double quote), so the cells the
/// codec reads from a record are exactly the non-empty fields of that record.
struct CSVLayout {
    using Record = std::vector<std::string>;

    /// Raw record texts by key: a key is a record's list of field values without its trailing
    /// empty fields, and each distinct key keeps the raw text of its first record (quotes,
    /// doubled quotes, spaces around quoted fields and trailing commas as written, without the
    /// line break). The texts are slices of the source bytes, which the map shares; an entry
    /// holds 32 bits of the key's hash, the offset and the length (16 bytes; at most three
    /// quarters of the slots are used), and a lookup confirms a hash match by splitting the raw
    /// text again.
    class RecordMap {
    public:
        /// The raw text stored for `key` (trailing empty fields are ignored); a view into the
        /// shared source bytes, valid while this map lives.
        [[nodiscard]] std::optional<std::string_view>
        find(std::span<const std::string_view> key) const;
        /// The number of distinct keys.
        std::size_t size() const noexcept { return m_size; }
        /// Adds the record of the source bytes at `offset` (`length` bytes, line break
        /// excluded), whose fields are `fields`, unless its key is there already.
        void insert(std::span<const std::string_view> fields, std::uint64_t offset,
                    std::size_t length);
        /// The raw text at `offset` of the source (`length` bytes), when its fields, split with
        /// the map's delimiter, are `fields` ignoring trailing empty fields.
        [[nodiscard]] std::optional<std::string_view>
        matching(std::span<const std::string_view> fields, std::uint64_t offset,
                 std::size_t length) const;

    private:
        friend struct CSVLayout;
        struct Entry {
            std::uint32_t tag = 0;
            std::uint32_t length = 0;
            std::uint64_t offset = emptySlot;
        };
        static constexpr std::uint64_t emptySlot = ~std::uint64_t(0);

        std::size_t slotOf(std::uint32_t tag) const noexcept;
        bool matches(const Entry &entry, std::span<const std::string_view> key) const;
        void rehash(std::size_t capacity);

        zedaridev::ByteBuffer m_source;
        char32_t m_delimiter = U',';
        std::vector<Entry> m_slots;
        std::size_t m_size = 0;
    };

    /// How the text is stored: UTF-8, or UTF-16 in either byte order behind its byte-order
    /// mark (the only way a UTF-16 text is known).
    enum class Encoding : std::uint8_t { utf8, utf16LittleEndian, utf16BigEndian };

    /// Where one record lies in the decoded text: its offset, its length without the line
    /// break, and the length of its line break (0 for a last record without one).
    struct SourceRecord {
        std::uint64_t offset = 0;
        /// A longer record holds a field longer than any cell, which the scan refuses.
        std::uint32_t length = 0;
        std::uint8_t lineBreak = 0;
        /// False for a last record whose quote the end of the text closed: its raw text would
        /// swallow any row written after it.
        bool reusable = true;
    };

    // ---- Stored fields, in order ----

    /// The text begins with a byte-order mark (always so for UTF-16).
    bool hasByteOrderMark = false;
    Encoding encoding = Encoding::utf8;
    /// The field delimiter: the one a "sep=" first line names, else tab for a ".tsv" name, else
    /// the most frequent of comma, semicolon and tab in the first record.
    char32_t delimiter = U',';
    /// The "sep=" first line with its line break, written back before the records; empty when
    /// the text has none.
    std::string separatorLine;
    /// The delimiter is the one counting the first record gives, which a save must keep so.
    bool delimiterCounted = false;
    /// The first line break of the text (CR LF, LF or CR); CR LF when no record has one.
    std::string newline = "\r\n";
    /// The last record is followed by a line break, or the text holds no record.
    bool endsWithNewline = true;
    /// The raw text of the first record of every distinct key.
    RecordMap records;
    /// The most frequent field count among the records with a non-empty field, the larger on a
    /// tie; 1 when there is none. New rows are padded with empty fields to this width.
    std::int64_t width = 1;
    /// The number of records of the text.
    std::int64_t sourceRowCount = 0;
    /// The raw texts of the records after the last one with a non-empty field (blank lines and
    /// lines of commas), in order.
    std::vector<std::string> trailer;
    /// Every record of the text in order, so that a row left as it was is written back with
    /// the exact bytes and line break of the record at its place.
    std::vector<SourceRecord> sourceRecords;

    /// The line break written after row `row` (1-based): the source record's own at that
    /// place, else `newline`.
    std::string_view lineBreakAfter(std::int64_t row) const;
    /// The decoded text of the source record at `index` (0-based, which must exist) with its
    /// line break.
    std::string_view sourceRecordText(std::size_t index) const;

    /// The layout of CSV bytes (UTF-8 text with or without its byte-order mark, or UTF-16 text
    /// behind its mark) of a file named `fileName`, and, when `records` is given, every
    /// record's fields in order. Refusals, all `ExcelError::invalidInput`, in this order: text
    /// that is not strictly valid UTF-8 (a legacy 8-bit encoding among them; "CSV files open as
    /// UTF-8 text, and this file is not valid UTF-8.") or, behind a UTF-16 mark, UTF-16 ("This
    /// UTF-16 file holds bytes that are not valid UTF-16."); more
    /// than 1,048,576 records or a record of more than 16,384 fields; a field longer than
    /// 32,767 UTF-16 units or holding a control character (below U+0020 other than tab, LF and
    /// CR), U+FFFE or U+FFFF, which no cell and no worksheet XML can hold.
    static CSVLayout scan(const zedaridev::ByteBuffer &bytes,
                          std::vector<Record> *records = nullptr, std::string_view fileName = {});

    /// The CSV bytes of the sheet's primary table written through `layout`, in its encoding,
    /// delimiter and "sep=" line: each row of texts (text cells as they are, other values as
    /// they show under "General" in the 1900 date system) that equals the key of the source
    /// record at its place is written as that record's raw text, else one that equals some
    /// source record's key as the raw text of the first such record; other
    /// rows are padded to `width` and written with `csvFieldNeedsQuoting` deciding the quotes.
    /// Blank lines that followed the data come back from the trailer, as many as the source
    /// had rows beyond the written ones; each line's break is `lineBreakAfter` its row, and
    /// the final line break and the byte-order mark are the source's. Formulas and rich text are
    /// not expected (the document checks `fitsCSV` first) and are written as their shown text.
    /// Never fails.
    static zedaridev::ByteBuffer serialize(const zedaridev::Sheet &sheet, const CSVLayout &layout);
};

/// True when a field written to CSV must be enclosed in double quotes: it holds a line feed, a
/// carriage return, a double quote or the delimiter. Spaces at either end do not count.
bool csvFieldNeedsQuoting(std::string_view text, char32_t delimiter = U',');

/// The sheet name for a CSV file named `fileName` (without its extension): each of the
/// characters [ ] : * ? / \ becomes "_", only the first 31 user-perceived characters are kept,
/// white space and apostrophes are trimmed from both ends, and an empty result is "Sheet1".
/// Bytes of the name that are not UTF-8 become U+FFFD.
std::string csvSheetName(std::string_view fileName);

} // namespace excelengine
