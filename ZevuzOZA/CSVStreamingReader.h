#pragma once

#include "ZedarIdev/codec/CSVReadOptions.h"
#include "ZedarIdev/io/ByteSource.h"
#include "ZedarIdev/streaming/StreamingRowSource.h"
#include "ZevuzOZA/CSVCodec.h"
#include "ZevuzOZA/CSVRecordScanner.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zevuzoza {

/// Reads delimited text record by record from a file or from bytes in memory without decoding
/// the whole input: the source is read in pieces (262,144 bytes), each piece decoded with an
/// unfinished character held back for the next one, and its text fed to the incremental record
/// parser, so memory stays at about one piece and its records. Encodings other than UTF-8 and
/// UTF-16 are decoded whole at the start. Fields are typed as the whole-file reader types them.
///
/// As a row source it shows one sheet, "Sheet1", holding one table. The dialect is the given
/// one, else a "sep=" first line, else the detected one, both looked for in the first piece
/// only. Every walk (`rowWalk`, `forEachRecord`, `records`) starts afresh at the first byte;
/// walks share nothing, so several may run on different threads.
class CSVStreamingReader final : public zedaridev::StreamingRowSource {
public:
    /// One record's fields from column 1: none for an empty field.
    using Values = std::vector<std::optional<zedaridev::CellValue>>;

    static constexpr std::size_t defaultPieceSize = 262'144;

    /// Reads a file; the file's opening errors (`SheetError::ioFailure`) pass through. Its last
    /// path component is the file name of delimiter detection.
    CSVStreamingReader(const std::filesystem::path &location, zedaridev::CSVReadOptions options);
    /// Reads any byte source in pieces of `pieceSize` bytes (at least 1).
    CSVStreamingReader(std::shared_ptr<const zedaridev::ByteSource> source,
                       zedaridev::CSVReadOptions options, std::optional<std::string> filename,
                       std::size_t pieceSize = defaultPieceSize);

    std::vector<std::string> sheetNames() const override;
    /// 1 for "Sheet1"; other names are refused as by `requireSheet`.
    std::int64_t tableCount(std::string_view sheet) override;
    std::unique_ptr<zedaridev::StreamingRowWalk>
    rowWalk(std::string_view sheet, std::int64_t table,
            const zedaridev::StreamingReadOptions &options) override;

    /// Throws `SheetError::invalidWorkbook` unless `name` is exactly "Sheet1".
    static void requireSheet(std::string_view name);

    /// Calls `body` with each record's values in order. An error of reading or of the body
    /// ends the pass and passes through.
    void forEachRecord(const std::function<void(const Values &)> &body) const;

    class RecordSequence;
    /// The records as a sequence pulled one at a time; an error starting the walk (an
    /// unreadable source, undecodable text in an encoding decoded whole) comes from the first
    /// `next`.
    [[nodiscard]] RecordSequence records() const;

    /// Records as one run of field bytes: field k of the batch is text[fieldEnd(k-1),
    /// fieldEnd(k)), record r holds the fields before recordEnds[r] not held by record r-1.
    struct RecordBatch {
        std::string text;
        std::vector<std::size_t> fieldEnds;
        std::vector<std::size_t> recordEnds;

        /// Completed records.
        std::size_t size() const noexcept { return recordEnds.size(); }
        /// Drops the completed records, keeping the fields of an unfinished one.
        void clearCompleted();
        /// The number of fields of record `r`.
        std::size_t fieldCount(std::size_t r) const noexcept {
            return recordEnds[r] - (r == 0 ? 0 : recordEnds[r - 1]);
        }
        /// The fields of record `r`, calling `f(std::string_view)` for each.
        template <typename F>
        void forEachField(std::size_t r, F &&f) const {
            std::size_t k = r == 0 ? 0 : recordEnds[r - 1];
            std::size_t begin = k == 0 ? 0 : fieldEnds[k - 1];
            for (; k < recordEnds[r]; ++k) {
                f(std::string_view(text).substr(begin, fieldEnds[k] - begin));
                begin = fieldEnds[k];
            }
        }
    };

    /// The record rules of `CSVCodec::parseRecords` applied to a text that arrives in pieces
    /// cut anywhere between characters. A CR ending a piece and a quote ending a piece inside a
    /// quoted field are carried over, so the cuts never change the records.
    class RecordParser {
    public:
        RecordParser(char32_t delimiter, char32_t quote)
            : m_scanner(delimiter, quote) {}
        /// The records the piece completes; `last` marks the final piece (which may be empty).
        std::vector<CSVCodec::Record> feed(std::string_view piece, bool last);
        /// The same, appended to a batch.
        void feed(std::string_view piece, bool last, RecordBatch &records);

        bool pendingCR() const noexcept { return m_scanner.pendingCR(); }
        bool pendingQuote() const noexcept { return m_scanner.pendingQuote(); }

    private:
        CSVRecordScanner m_scanner;
        CSVCodec::Record m_record; // fields of the unfinished record, for the list form
    };

    /// One pass over the source. Belongs to one caller; after a failure it is unusable.
    class Walk {
    public:
        /// Examines the first bytes for a byte-order mark (and decodes the whole source for
        /// encodings other than UTF-8 and UTF-16); those errors are the creation's.
        Walk(std::shared_ptr<const zedaridev::ByteSource> source,
             const zedaridev::CSVReadOptions &options, std::optional<std::string> filename,
             std::size_t pieceSize);

        /// The next record's values, or none at the end. Throws `SheetError::malformedPart`
        /// when it reaches undecodable bytes, after every record of earlier pieces.
        [[nodiscard]] std::optional<Values> nextRecordValues();
        /// Reads, decodes and parses the next piece.
        void readMore();

    private:
        enum class Form { utf8, utf16BigEndian, utf16LittleEndian, decodedWhole };

        std::size_t heldBackTail() const noexcept;
        std::string_view decodePiece(std::size_t length);

        std::shared_ptr<const zedaridev::ByteSource> m_source;
        zedaridev::CSVReadOptions m_options;
        std::optional<std::string> m_filename;
        std::size_t m_pieceSize;
        std::int64_t m_position = 0;
        // Bytes read but not decoded yet, and the source offset of the first of them.
        std::vector<std::uint8_t> m_pendingBytes;
        std::int64_t m_pendingOffset = 0;
        Form m_form = Form::utf8;
        std::optional<std::string> m_whole;
        std::string m_text; // the decoded piece when it is not the bytes themselves
        std::optional<RecordParser> m_parser;
        RecordBatch m_records;
        std::size_t m_nextRecord = 0;
        bool m_finished = false;
        std::optional<CSVCodec::TypeInference> m_inference;
    };

    /// The rows of the one table: record n is row n; rows without a value are skipped unless
    /// the options ask for empty rows.
    class RowWalk final : public zedaridev::StreamingRowWalk {
    public:
        RowWalk(std::unique_ptr<Walk> walk, const zedaridev::StreamingReadOptions &options)
            : m_walk(std::move(walk))
            , m_options(options) {}
        [[nodiscard]] std::optional<zedaridev::StreamedRow> next() override;

    private:
        std::unique_ptr<Walk> m_walk;
        zedaridev::StreamingReadOptions m_options;
        std::int64_t m_index = 1;
    };

    /// What a record sequence carries: its walk, or the error that starting it raised.
    struct Box {
        std::unique_ptr<Walk> walk;
        std::exception_ptr error;
    };

    /// A pull sequence of records on the caller's thread. The first `next` throws the error of
    /// starting the walk, when there was one, and the sequence is then over.
    class RecordSequence {
    public:
        explicit RecordSequence(Box box)
            : m_box(std::move(box)) {}
        /// The next record's values; none at the end and on every call after it.
        [[nodiscard]] std::optional<Values> next();

    private:
        Box m_box;
    };

private:
    std::unique_ptr<Walk> startWalk() const;

    std::shared_ptr<const zedaridev::ByteSource> m_source;
    zedaridev::CSVReadOptions m_options;
    std::optional<std::string> m_filename;
    std::size_t m_pieceSize;
};

} // namespace zevuzoza
