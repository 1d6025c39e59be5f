#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/codec/Codec.h"
#include "ZedarIdev/codec/ConversionWarning.h"
#include "ZedarIdev/codec/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zevuzoza {

namespace detail {
class DateParser;
class DateFormatter;
} // namespace detail

/// How a CSV read spreads its work: `threads` caps the workers that split, type and convert the
/// records (0: the shared pool's size; 1: all on the calling thread) and `chunkBytes` sets the
/// size of the pieces of text handed to them (0: chosen from the text's size, and text under a
/// megabyte stays on the calling thread). Every plan gives the same workbook.
struct CSVReadPlan {
    unsigned threads = 0;
    std::size_t chunkBytes = 0;
};

/// The codec for delimited text (CSV and TSV): a stateless set of static operations that the
/// codec registry calls. A read turns bytes into one workbook with a single sheet "Sheet1":
/// decode the bytes (byte-order mark, UTF-8 validation or a named encoding), choose the dialect
/// (given, a "sep=" first line, or detected from the first record), split the text into records
/// and turn each non-empty field into a cell, optionally typed. A write turns one sheet into
/// text in a chosen encoding; `CSVStreamingReader` and `CSVStreamingWriter` stream rows in and
/// out with the same rules.
struct CSVCodec {
    using Record = std::vector<std::string>;

    static zedaridev::SheetFormat format() { return zedaridev::SheetFormat::csv; }
    /// Always false: delimited text is never found inside a ZIP package.
    static bool recognizes(const zedaridev::ZipArchive &archive);
    /// The workbook of `bytes` and the read's warnings (also stored in the workbook's
    /// `readWarnings`). Throws `SheetError::malformedPart` for undecodable bytes without
    /// `lossy`; any decodable text gives a workbook.
    static zedaridev::ReadResult read(const zedaridev::ByteBuffer &bytes,
                                      const zedaridev::ReadOptions &options);
    /// The text of one sheet (the options' `sheet`, else the active one) with the warnings of
    /// what delimited text cannot hold. Throws `SheetError::invalidWorkbook` for a workbook
    /// without sheets or a sheet name it lacks, and `SheetError::unsupportedFeature` for text the
    /// encoding cannot represent without `lossy`.
    static zedaridev::WriteResult write(const zedaridev::Workbook &workbook,
                                        const zedaridev::WriteOptions &options);
    static zedaridev::WriteResult writeWorkbook(const zedaridev::Workbook &workbook,
                                                const zedaridev::WriteOptions &options);
    /// A summary without decoding: one sheet "Sheet1" whose row count is the number of LF bytes,
    /// plus one when the input does not end with one (so CR-only line ends count one line, and
    /// quoted line breaks count). Never fails; the options are not used.
    static zedaridev::WorkbookSummary inspect(const zedaridev::ByteBuffer &bytes,
                                              const zedaridev::InspectOptions &options);
    /// A row reader over a file (`CSVStreamingReader`); the file's opening errors pass through.
    static zedaridev::StreamingReader streamingReader(const std::filesystem::path &location,
                                                      const zedaridev::ZipLimits &limits,
                                                      const zedaridev::CSVReadOptions &csv);
    static zedaridev::StreamingReader
    streamingReaderForData(const zedaridev::ByteBuffer &bytes, const zedaridev::ZipLimits &limits,
                           const zedaridev::CSVReadOptions &csv,
                           const std::optional<std::string> &filename);
    /// A `CSVStreamingWriter` on the temporary file of `target`; the sheet name and epoch are
    /// not used.
    static std::unique_ptr<zedaridev::StreamingRowSink>
    streamingSink(const zedaridev::AtomicFileTarget &target, const std::string &firstSheet,
                  zedaridev::DateEpoch epoch, const zedaridev::CSVWriteOptions &csv);

    struct WorkbookAndWarnings {
        zedaridev::Workbook workbook;
        std::vector<zedaridev::ConversionWarning> warnings;
    };
    /// The read without storing the warnings in the workbook.
    static WorkbookAndWarnings readWorkbook(std::span<const std::uint8_t> bytes,
                                            const zedaridev::ReadOptions &options,
                                            CSVReadPlan plan = {});

    // ---- Text decoding ----

    struct DecodedText {
        std::string text;
        /// At most one warning: the first repaired offset, only with `lossy`.
        std::vector<zedaridev::ConversionWarning> warnings;
    };
    /// The bytes as UTF-8 text. The encoding is the given one, else the one a byte-order mark
    /// names (the mark is skipped), else UTF-8. Undecodable bytes throw
    /// `SheetError::malformedPart("offset N", reason)` with N counted from the first byte of the
    /// input (the mark included), or with `lossy` become U+FFFD with one warning. An encoding
    /// name the converters do not know throws `SheetError::unsupportedFeature`.
    static DecodedText decodeText(std::span<const std::uint8_t> bytes,
                                  const zedaridev::CSVReadOptions &options);
    enum class ByteOrder { bigEndian, littleEndian };
    /// Two bytes per code unit in the given order; a stray last byte is left out.
    static std::vector<char16_t> utf16CodeUnits(std::span<const std::uint8_t> bytes,
                                                ByteOrder order);
    /// The index of the first high surrogate not followed by a low one, or low surrogate not
    /// preceded by a high one.
    [[nodiscard]] static std::optional<std::size_t>
    firstUnpairedSurrogate(std::span<const char16_t> units) noexcept;
    struct RepairedText {
        std::string text;
        /// The offset (in `bytes`) of the first byte that no window could decode.
        std::optional<std::size_t> firstInvalidOffset;
    };
    /// Decodes `bytes` in a non-Unicode encoding piece by piece: at each position the first of
    /// the 1- to 4-byte windows that decodes alone to non-empty text is taken, else one U+FFFD
    /// stands for one byte. Slow; only for input the whole-body decoder refused.
    static RepairedText decodeLegacyRepairing(std::span<const std::uint8_t> bytes,
                                              const zedaridev::TextEncoding &encoding);
    /// The converters' standard name of an encoding ("UTF-8", "windows-1252", "Shift_JIS"),
    /// or the name as given when they do not know it.
    static std::string displayName(const zedaridev::TextEncoding &encoding);

    // ---- Dialect and records ----

    struct SeparatorLine {
        char32_t delimiter = U',';
        /// Byte offset in the text just after the line and its line break.
        std::size_t position = 0;
        friend bool operator==(const SeparatorLine &, const SeparatorLine &) = default;
    };
    /// The delimiter a first line "sep=" + one character names: the line must be exactly five
    /// characters (grapheme clusters) ending in a single scalar other than the double quote.
    /// None for any other first line.
    [[nodiscard]] static std::optional<SeparatorLine> separatorLine(std::string_view text);
    /// Tab for a file name ending ".tsv" (any case); else the most frequent of ',', ';' and tab
    /// outside double quotes in the first record, ties and no candidate giving ','.
    static char32_t detectDelimiter(std::string_view text,
                                    const std::optional<std::string> &filename);
    /// The records of `text`. Quoted fields may hold the delimiter, line breaks and doubled
    /// quotes; text after a closing quote joins the same field; an empty line is a record with
    /// no fields and a final line break adds no record. Never fails.
    static std::vector<Record> parseRecords(std::string_view text, char32_t delimiter,
                                            char32_t quote);

    // ---- Writing ----

    /// Cell values as field text, shared by the whole-sheet and the streaming writer: text as
    /// it is, integers and decimals as plain decimal text, Booleans "TRUE"/"FALSE", dates as ISO
    /// text (the date alone at midnight) or through the options' date pattern, times and
    /// durations as their ISO and display texts, errors as their code, rich text as its runs'
    /// text, and a formula as its cached value, or "=" and its text with a warning when it has
    /// none. Holds a date formatter that is not safe to use from two threads at once.
    class FieldRenderer {
    public:
        explicit FieldRenderer(const zedaridev::CSVWriteOptions &options);
        FieldRenderer(FieldRenderer &&) noexcept;
        FieldRenderer &operator=(FieldRenderer &&) noexcept;
        ~FieldRenderer();

        /// The field text of `value` at (row, column) of `sheet`; a formula without a cached
        /// value appends its warning to `warnings`.
        std::string render(const zedaridev::CellValue &value, std::int64_t row, std::int64_t column,
                           std::string_view sheet,
                           std::vector<zedaridev::ConversionWarning> &warnings) const;
        /// The same, appended to `out`.
        void appendRendered(std::string &out, const zedaridev::CellValue &value, std::int64_t row,
                            std::int64_t column, std::string_view sheet,
                            std::vector<zedaridev::ConversionWarning> &warnings) const;

        const zedaridev::CSVWriteOptions &options() const noexcept { return m_options; }

    private:
        zedaridev::CSVWriteOptions m_options;
        std::unique_ptr<detail::DateFormatter> m_dateFormatter;
    };

    /// The field as written: enclosed in `quote` when it holds the delimiter, the quote, a CR
    /// or an LF, or begins or ends with a space, each quote inside doubled; otherwise as it is.
    static std::string quoteField(std::string_view field, char32_t delimiter, char32_t quote);

    /// A field a write put into the text, before quoting; the encoder blames cells with them.
    struct WrittenField {
        std::int64_t row = 0;
        std::int64_t column = 0;
        std::string text;
    };
    /// The text in the options' encoding, after a byte-order mark when asked for (UTF-8 and
    /// UTF-16 with a byte order only). Text the encoding cannot represent throws
    /// `SheetError::unsupportedFeature` naming the first cell of `fields` to blame ("?" when
    /// none is), or with `lossy` is replaced, with one warning per such cell.
    static std::string encodeText(std::string text, std::span<const WrittenField> fields,
                                  std::string_view sheet, const zedaridev::CSVWriteOptions &options,
                                  std::vector<zedaridev::ConversionWarning> &warnings);
    /// The byte-order mark a write puts first for the encoding: EF BB BF, FE FF or FF FE;
    /// empty for every other encoding.
    static std::string_view byteOrderMark(const zedaridev::TextEncoding &encoding);
    /// True when delimited text with this first line would be read as a "sep=" line, so a
    /// writer must quote a first row made of this one field.
    static bool looksLikeSeparatorLine(std::string_view field);

    // ---- Type inference ----

    /// An optional sign and one or more ASCII digits, with no leading zero before another digit.
    static bool looksLikeInteger(std::string_view text) noexcept;
    /// An optional sign, digits with at most one '.' (exactly one without an exponent), then an
    /// optional exponent: 'e' or 'E', an optional sign and one or more digits.
    static bool looksLikeDecimal(std::string_view text) noexcept;

    /// Field text to a typed value: integer, decimal number, Boolean, date (from the caller's
    /// patterns, then ISO 8601), else the text unchanged. Nothing is trimmed, so " 5" is text.
    ///
    /// Holds one date parser per pattern (locale en_US_POSIX, UTC, strict), which are not safe to
    /// use from two threads at once: copy the inference for each thread (a copy gets parsers of
    /// its own).
    class TypeInference {
    public:
        explicit TypeInference(const std::vector<std::string> &dateFormats = {});
        TypeInference(const TypeInference &other);
        TypeInference &operator=(const TypeInference &other);
        TypeInference(TypeInference &&) noexcept;
        TypeInference &operator=(TypeInference &&) noexcept;
        ~TypeInference();

        /// The value of a non-empty field; never fails, text is the fallback.
        zedaridev::CellValue value(std::string_view text) const;
        /// The calendar date and time of a point in time (milliseconds since 1970 in UTC, as the
        /// date parsers give it); none outside the dates a `CivilDate` holds.
        [[nodiscard]] static std::optional<zedaridev::CivilDateTime>
        civilDateTime(double millisecondsSince1970);

    private:
        std::vector<std::unique_ptr<detail::DateParser>> m_formatters;
    };
};

/// The registry entry of the CSV codec, made once per process (thread-safe) and never changed.
const zedaridev::Codec &csvCodec();

} // namespace zevuzoza
