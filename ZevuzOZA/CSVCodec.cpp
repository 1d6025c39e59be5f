#include "ZevuzOZA/CSVCodec.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/io/DataByteSource.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/ThreadPool.h"
#include "ZevuzOZA/CSVStreamingReader.h"
#include "ZevuzOZA/CSVStreamingWriter.h"
#include "ZevuzOZA/CSVRecordScanner.h"

#include <algorithm>
#include <future>

namespace zevuzoza {

using zedaridev::Cell;
using zedaridev::CellValue;
using zedaridev::ConversionWarning;
using zedaridev::SheetError;

namespace {

// Texts up to this many bytes are shared between cells of one chunk, so a column of repeated
// codes holds one box per distinct code. Chunks do not share boxes with one another: threads
// copying one box would contend for its reference count on every cell, which costs more than
// the few boxes each chunk repeats.
constexpr std::size_t sharedTextLength = 32;
constexpr std::size_t sharedTextEntries = 1 << 16;
// Below this many bytes of text the read stays on the calling thread.
constexpr std::size_t parallelThreshold = 1 << 20;
// Chunks are at least this long: each has its own inference and its own boxes of short texts, which
// a smaller chunk would not earn back, so a few megabytes take only a few workers.
constexpr std::size_t minimumChunkBytes = 1 << 21;

struct Chunk {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int64_t firstRow = 1;
};

// Cuts the text into chunks of whole records, each about `chunkSize` bytes, and counts the
// records.
struct ChunkCutter {
    std::size_t chunkSize;
    std::vector<Chunk> chunks;
    std::int64_t records = 0;
    bool field(std::string_view) { return true; }
    bool endRecord(std::size_t next) {
        ++records;
        if (next - chunks.back().begin >= chunkSize) {
            chunks.back().end = next;
            chunks.push_back({next, next, records + 1});
        }
        return true;
    }
};

// Text values shared by equal short texts: an open-addressing table of at most
// `sharedTextEntries` values (half the slots), after which it takes no more.
class SharedTexts {
public:
    /// The value stored for the text, or null.
    const CellValue *find(std::string_view text, std::size_t hash) const noexcept {
        if (m_slots.empty())
            return nullptr;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = m_slots[slot];
            if (entry == 0)
                return nullptr;
            if (m_hashes[entry - 1] == hash && m_texts[entry - 1] == text)
                return &m_values[entry - 1];
        }
    }
    /// Keeps a text value that `find` did not find, while there is room.
    void add(const CellValue &value, std::size_t hash) {
        if (full())
            return;
        // The table starts small, so a short text costs little, and doubles while half full.
        if (2 * m_values.size() >= m_slots.size())
            grow();
        const std::size_t mask = m_slots.size() - 1;
        std::size_t slot = hash & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_values.push_back(value);
        m_texts.push_back(value.textView());
        m_hashes.push_back(hash);
        m_slots[slot] = static_cast<std::uint32_t>(m_values.size());
    }
    bool full() const noexcept { return m_values.size() >= sharedTextEntries; }

    static std::size_t hash(std::string_view text) noexcept {
        std::uint64_t h = 14695981039346656037ull; // FNV-1a
        for (const char c : text)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

private:
    void grow() {
        m_slots.assign(m_slots.empty() ? 64 : 2 * m_slots.size(), 0);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t index = 0; index < m_values.size(); ++index) {
            std::size_t slot = m_hashes[index] & mask;
            while (m_slots[slot] != 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = static_cast<std::uint32_t>(index + 1);
        }
    }

    std::vector<std::uint32_t> m_slots; // index + 1 into m_values, 0 for a free slot
    std::vector<CellValue> m_values;
    std::vector<std::string_view> m_texts; // the values' texts, which live as long as they do
    std::vector<std::size_t> m_hashes;
};

// Turns the fields of one chunk into the cells of a table of its own. Stops once `budget` cells
// were made, since no later cell of the read can be stored then.
class ChunkConverter {
public:
    ChunkConverter(const CSVCodec::TypeInference *inference, std::int64_t firstRow,
                   std::int64_t budget)
        : m_inference(inference)
        , m_row(firstRow)
        , m_budget(budget) {}

    bool field(std::string_view text) {
        ++m_column;
        if (text.empty())
            return true;
        if (m_row > zedaridev::CellRef::rowLimit || m_column > zedaridev::CellRef::columnLimit) {
            ++pastSheetEnd;
            return true;
        }
        if (cells >= m_budget) {
            overflowed = true;
            return false;
        }
        ++cells;
        table.insertCell(Cell::withValue(convert(text)), m_row, m_column);
        return true;
    }
    bool endRecord(std::size_t) {
        ++m_row;
        m_column = 0;
        return true;
    }

    std::int64_t nextRow() const noexcept { return m_row; }

    zedaridev::Table table;
    std::int64_t cells = 0;
    /// Non-empty fields past the sheet's last row or column, which no cell can hold.
    std::int64_t pastSheetEnd = 0;
    bool overflowed = false;

private:
    CellValue convert(std::string_view text) {
        if (m_inference) {
            CellValue value = m_inference->value(text);
            if (value.kind() != CellValue::Kind::text)
                return value;
        }
        if (text.size() > sharedTextLength || !sharesTexts())
            return CellValue::textFromPool(text);
        ColumnSharing &column = m_columns[static_cast<std::size_t>(m_column - 1)];
        ++column.lookups;
        const std::size_t hash = SharedTexts::hash(text);
        if (const CellValue *found = m_shared.find(text, hash)) {
            ++column.hits;
            return *found;
        }
        CellValue value = CellValue::textFromPool(text);
        m_shared.add(value, hash);
        return value;
    }

    // Whether the current column's short texts are looked up for sharing. Once the table is
    // full, a column whose texts have hardly repeated (identifiers, amounts read as text) is no
    // longer looked up: its lookups would only miss.
    bool sharesTexts() {
        const auto index = static_cast<std::size_t>(m_column - 1);
        if (index >= m_columns.size())
            m_columns.resize(index + 1);
        const ColumnSharing &column = m_columns[index];
        return !m_shared.full() || column.hits * 8 >= column.lookups;
    }

    struct ColumnSharing {
        std::int64_t lookups = 0;
        std::int64_t hits = 0;
    };

    const CSVCodec::TypeInference *m_inference;
    std::int64_t m_row;
    std::int64_t m_column = 0;
    std::int64_t m_budget;
    SharedTexts m_shared;
    std::vector<ColumnSharing> m_columns;
};

struct ConvertedChunk {
    zedaridev::Table table;
    std::int64_t cells = 0;
    std::int64_t pastSheetEnd = 0;
    bool overflowed = false;
};

ConvertedChunk convertChunk(std::string_view text, zedaridev::CSVDialect dialect,
                            const Chunk &chunk,
                            const std::optional<CSVCodec::TypeInference> &inference,
                            std::int64_t budget,
                            std::int64_t *records = nullptr) {
    ChunkConverter converter(inference ? &*inference : nullptr, chunk.firstRow, budget);
    CSVRecordScanner scanner(dialect.delimiter, dialect.quote);
    scanner.scan(converter, text, chunk.begin, chunk.end);
    if (records)
        *records = converter.nextRow() - chunk.firstRow;
    return {std::move(converter.table), converter.cells, converter.pastSheetEnd,
            converter.overflowed};
}

// The text of `bytes` without a copy when it needs no decoding: no encoding or UTF-8 forced, no
// mark or the UTF-8 one (skipped), and valid UTF-8 throughout.
std::optional<std::string_view> utf8InPlace(std::span<const std::uint8_t> bytes,
                                            const zedaridev::CSVReadOptions &options) {
    using zedaridev::TextEncodingSniffer;
    const auto mark = TextEncodingSniffer::byteOrderMark(bytes);
    if (options.encoding && *options.encoding != zedaridev::TextEncoding::utf8())
        return std::nullopt;
    if (mark && mark->encoding != TextEncodingSniffer::Encoding::utf8) {
        if (!options.encoding)
            return std::nullopt;
    } else if (mark) {
        bytes = bytes.subspan(mark->length);
    }
    if (TextEncodingSniffer::firstInvalidUTF8Offset(bytes))
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

ConversionWarning cellLimitWarning(std::int64_t limit) {
    ConversionWarning warning;
    warning.kind = ConversionWarning::Kind::truncated;
    warning.subject = ConversionWarning::Subject::sheets;
    warning.sheet = "Sheet1";
    warning.message = "reading stopped at ReadOptions.cellLimit (" + std::to_string(limit)
                      + " cells): the sheet holds the cells read before it, and the rest of the "
                        "text was not read";
    return warning;
}

} // namespace

bool CSVCodec::recognizes(const zedaridev::ZipArchive &) {
    return false;
}

zedaridev::ReadResult CSVCodec::read(const zedaridev::ByteBuffer &bytes,
                                     const zedaridev::ReadOptions &options) {
    WorkbookAndWarnings outcome = readWorkbook(bytes.span(), options);
    return zedaridev::ReadResult(std::move(outcome.workbook), std::move(outcome.warnings));
}

CSVCodec::WorkbookAndWarnings CSVCodec::readWorkbook(std::span<const std::uint8_t> bytes,
                                                     const zedaridev::ReadOptions &options,
                                                     CSVReadPlan plan) {
    // Valid UTF-8 (the common case) is read where it lies; anything else is decoded first.
    DecodedText decoded;
    std::string_view text;
    if (const std::optional<std::string_view> inPlace = utf8InPlace(bytes, options.csv)) {
        text = *inPlace;
    } else {
        decoded = decodeText(bytes, options.csv);
        text = decoded.text;
    }
    zedaridev::CSVDialect dialect;
    if (options.csv.dialect) {
        dialect = *options.csv.dialect;
    } else if (const std::optional<SeparatorLine> line = separatorLine(text)) {
        dialect.delimiter = line->delimiter;
        text.remove_prefix(line->position);
    } else {
        dialect.delimiter = detectDelimiter(text, options.filename);
    }

    std::optional<TypeInference> inference;
    if (options.csv.inferTypes)
        inference.emplace(options.csv.dateFormats);

    zedaridev::ThreadPool *pool = nullptr;
    unsigned threads = plan.threads;
    if (threads != 1 && (plan.chunkBytes != 0 || text.size() >= parallelThreshold)) {
        pool = &zedaridev::ThreadPool::shared();
        threads = threads == 0 ? pool->threadCount() : std::min(threads, pool->threadCount());
        if (threads < 2)
            pool = nullptr;
    }

    // One pass over the record rules finds the chunks; on one thread the whole text is one.
    ChunkCutter cutter{text.size() + 1, {{0, 0, 1}}, 0};
    if (pool)
        cutter.chunkSize = plan.chunkBytes != 0
                               ? plan.chunkBytes
                               : std::max(text.size() / (threads * 4), minimumChunkBytes);
    if (pool) {
        CSVRecordScanner scanner(dialect.delimiter, dialect.quote);
        scanner.scan(cutter, text, 0, text.size());
    }
    std::vector<Chunk> &chunks = cutter.chunks;
    chunks.back().end = text.size();
    if (chunks.size() > 1 && chunks.back().begin == chunks.back().end)
        chunks.pop_back();

    const std::int64_t limit = options.cellLimit;
    const std::int64_t budget = std::max<std::int64_t>(limit, 0);
    std::vector<ConvertedChunk> converted(chunks.size());
    if (pool) {
        // Each chunk gets its own inference: date parsers are not shared between threads, and
        // the copies are made here so that no two threads clone one parser at once.
        std::vector<std::optional<TypeInference>> inferences(chunks.size(), std::nullopt);
        if (inference)
            for (std::optional<TypeInference> &own : inferences)
                own = *inference;
        std::vector<std::future<void>> jobs;
        jobs.reserve(chunks.size());
        for (std::size_t k = 0; k < chunks.size(); ++k)
            jobs.push_back(pool->submit([&, k] {
                converted[k] = convertChunk(text, dialect, chunks[k], inferences[k], budget);
            }));
        // The jobs use this frame's text, chunks and tables, so none may outlive it: a failed
        // chunk is rethrown only once every job has ended.
        zedaridev::ThreadPool::waitForAll(jobs);
    } else {
        converted[0] =
            convertChunk(text, dialect, chunks[0], inference, budget, &cutter.records);
    }

    zedaridev::Sheet sheet("Sheet1");
    std::vector<ConversionWarning> warnings = std::move(decoded.warnings);
    sheet.modifyPrimaryTable([&](zedaridev::Table &table) {
        // Chunks hold whole records in order, so their tables join end to end; under the cell
        // limit the chunk that reaches it gives only the cells before it.
        std::int64_t remaining = budget;
        std::int64_t pastSheetEnd = 0;
        bool stopped = false;
        for (std::size_t k = 0; k < converted.size() && !stopped; ++k) {
            ConvertedChunk &chunk = converted[k];
            pastSheetEnd += chunk.pastSheetEnd;
            if (chunk.cells <= remaining) {
                remaining -= chunk.cells;
                table.appendCells(std::move(chunk.table));
                stopped = chunk.overflowed;
            } else {
                chunk.table.forEachStoredCell(
                    [&](std::int64_t row, std::int64_t column, const Cell &cell) {
                        if (remaining > 0) {
                            --remaining;
                            table.insertCell(cell, row, column);
                        }
                    });
                stopped = true;
            }
            chunk.table = zedaridev::Table();
        }
        if (stopped) {
            const std::optional<zedaridev::CellRange> used = table.usedRange();
            table.setNextAppendRow(used ? used->maxRow + 1 : 1);
            warnings.push_back(cellLimitWarning(limit));
        } else {
            table.setNextAppendRow(std::min(cutter.records, zedaridev::CellRef::rowLimit) + 1);
        }
        if (pastSheetEnd > 0)
            warnings.push_back(ConversionWarning::cellsOutsideGrid("Sheet1", pastSheetEnd));
    });

    std::vector<zedaridev::Sheet> sheets;
    sheets.push_back(std::move(sheet));
    zedaridev::Workbook workbook(std::move(sheets));
    workbook.sourceInfo = zedaridev::SourceInfo{zedaridev::SheetFormat::csv, {}, {}, {}};
    workbook.preserved.write().sourceFormat = zedaridev::SheetFormat::csv;
    return {std::move(workbook), std::move(warnings)};
}

zedaridev::StreamingReader CSVCodec::streamingReader(const std::filesystem::path &location,
                                                     const zedaridev::ZipLimits &,
                                                     const zedaridev::CSVReadOptions &csv) {
    return zedaridev::StreamingReader(std::make_shared<CSVStreamingReader>(location, csv),
                                      zedaridev::SheetFormat::csv);
}

zedaridev::StreamingReader
CSVCodec::streamingReaderForData(const zedaridev::ByteBuffer &bytes, const zedaridev::ZipLimits &,
                                 const zedaridev::CSVReadOptions &csv,
                                 const std::optional<std::string> &filename) {
    return zedaridev::StreamingReader(
        std::make_shared<CSVStreamingReader>(
            std::make_shared<const zedaridev::DataByteSource>(bytes), csv, filename),
        zedaridev::SheetFormat::csv);
}

std::unique_ptr<zedaridev::StreamingRowSink>
CSVCodec::streamingSink(const zedaridev::AtomicFileTarget &target, const std::string &,
                        zedaridev::DateEpoch, const zedaridev::CSVWriteOptions &csv) {
    return std::make_unique<CSVStreamingWriter>(target, csv);
}

const zedaridev::Codec &csvCodec() {
    static const zedaridev::Codec codec = zedaridev::Codec::of<CSVCodec>();
    return codec;
}

} // namespace zevuzoza
