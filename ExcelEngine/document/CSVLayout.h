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
/// The text is split by the CSV codec's own record rules (`zevuzoza::CSVRecordScanner` with
/// the comma and the double quote), so the cells the codec reads from a record are exactly the
/// non-empty fields of that record.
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
        std::vector<Entry> m_slots;
        std::size_t m_size = 0;
    };

    // ---- Stored fields, in order ----

    /// The text begins with the UTF-8 byte-order mark EF BB BF.
    bool hasByteOrderMark = false;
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

    /// The layout of CSV bytes (an optional UTF-8 byte-order mark, then UTF-8 text), and, when
    /// `records` is given, every record's fields in order. Refusals, all
    /// `ExcelError::invalidInput`, in this order: text that is not strictly valid UTF-8; more
    /// than 1,048,576 records or a record of more than 16,384 fields; a field longer than
    /// 32,767 UTF-16 units or holding a control character (below U+0020 other than tab, LF and
    /// CR), U+FFFE or U+FFFF, which no cell and no worksheet XML can hold.
    static CSVLayout scan(const zedaridev::ByteBuffer &bytes,
                          std::vector<Record> *records = nullptr);

    /// The CSV bytes of the sheet's primary table written through `layout`: each row of texts
    /// (text cells as they are, other values as they show under "General" in the 1900 date
    /// system) that equals a source record's key is written as that record's raw text; other
    /// rows are padded to `width` and written with `csvFieldNeedsQuoting` deciding the quotes.
    /// Blank lines that followed the data come back from the trailer, as many as the source
    /// had rows beyond the written ones; the line break, the final line break and the
    /// byte-order mark are the source's. Formulas and rich text are not expected (the document
    /// checks `fitsCSV` first) and are written as their shown text. Never fails.
    static zedaridev::ByteBuffer serialize(const zedaridev::Sheet &sheet, const CSVLayout &layout);
};

/// True when a field written to CSV must be enclosed in double quotes: it holds a line feed, a
/// carriage return, a double quote or a comma. Spaces at either end do not count.
bool csvFieldNeedsQuoting(std::string_view text) noexcept;

/// The sheet name for a CSV file named `fileName` (without its extension): each of the
/// characters [ ] : * ? / \ becomes "_", only the first 31 user-perceived characters are kept,
/// white space and apostrophes are trimmed from both ends, and an empty result is "Sheet1".
std::string csvSheetName(std::string_view fileName);

} // namespace excelengine
