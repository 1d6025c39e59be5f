// The sheetData element of a worksheet: the hot path of every XLSX write. Rows are appended to
// one reusable text that is handed on in pieces of about 64 KiB; column letters come from a
// table made once, row digits are made once per row, and numbers are formatted in place, so a
// cell costs no allocation unless it brings a new shared string.
#include "DovevADAZ/writer/SharedStringTable.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "DovevADAZ/writer/detail/CellText.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/xml/XML.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace dovevadaz {

using zedaridev::Cell;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::ConversionWarning;
using zedaridev::PhoneticText;
using zedaridev::RowDimension;
using zedaridev::SheetFormat;
using zedaridev::Table;
using zedaridev::XLSXCellMetadata;
using zedaridev::XML;

namespace {

using Kind = CellValue::Kind;
using MetadataMap = std::map<CellRef, XLSXCellMetadata>;

using detail::appendInteger;
using detail::ColumnLetters;

// The result must be paired with the element appendValueElement writes for the same cachedResult
// flag. A cell's own text is typed s because its value is an index into the shared strings, while
// a formula's cached text is typed str because the text stands inline. Kinds that reach the
// default branch carry no t attribute, which the format reads as a number.
std::string_view typeAttribute(Kind kind, bool cachedResult) noexcept {
    switch (kind) {
    case Kind::boolean:
        return " t=\"b\"";
    case Kind::error:
        return " t=\"e\"";
    case Kind::text:
    case Kind::richText:
        return cachedResult ? " t=\"str\"" : " t=\"s\"";
    default:
        return {};
    }
}

/// Appends the value element of a value (nothing for a formula).
void appendValueElement(std::string &out, const CellValue &value, const zedaridev::DateEpoch &epoch,
                        SharedStringTable &strings, bool cachedResult,
                        const PhoneticText *phonetic) {
    // Returning before the opening tag means that a cached value which is itself a formula leaves
    // no empty value element behind. typeAttribute gives nothing for that kind either, so the two
    // stay consistent.
    if (value.kind() == Kind::formula)
        return;
    out += "<v>";
    switch (value.kind()) {
    case Kind::text:
        // Cached text is written inline and escaped; the cell's own text is interned and its index
        // written. Swapping the branches would make a reader take an index for text, or text for
        // an index.
        if (cachedResult)
            XML::appendEscapedKeepingControls(out, value.textView());
        else
            appendInteger(out, strings.intern(value, phonetic));
        break;
    case Kind::richText:
        // A cached result holds plain text, so the runs are joined without their formatting: runs
        // "ab" and "cd" give "abcd". The interned branch hands over the whole value together with
        // its phonetic text.
        if (cachedResult)
            for (const auto &run : value.runs())
                XML::appendEscapedKeepingControls(out, run.text);
        else
            appendInteger(out, strings.intern(value, phonetic));
        break;
    default:
        detail::appendScalarValue(out, value, epoch);
        break;
    }
    out += "</v>";
}

/// One sheet's row writer; see `WorkbookWriter::writeSheetData`.
class SheetDataWriter {
public:
    // The references and iterators point into rows and its table, so both must outlive the writer
    // and stay unmodified while it runs. m_dimension is initialised through m_table, which works
    // because m_table is declared earlier in the class.
    SheetDataWriter(const WorkbookWriter::SheetRows &rows, StyleRegistry &registry,
                    SharedStringTable &strings, WarningSink &warnings, PieceBuffer &buffer)
        : m_rows(rows)
        , m_table(rows.table)
        , m_epoch(rows.epochOrigin)
        , m_registry(registry)
        , m_strings(strings)
        , m_warnings(warnings)
        , m_buffer(buffer)
        , m_letters(ColumnLetters::shared())
        , m_dimension(m_table.rowDimensions().begin())
        , m_dimensionEnd(m_table.rowDimensions().end())
        , m_metadata(rows.cellMetadata.begin())
        , m_metadataEnd(rows.cellMetadata.end())
        , m_metadataOnly(rows.metadataOnlyCells.begin())
        , m_metadataOnlyEnd(rows.metadataOnlyCells.end()) {
        // The size is tested only when a row closes, so the text can pass the threshold by the
        // length of the last row. The extra 16 KiB lets such a row fit without a reallocation
        // unless it is longer than that.
        m_text.reserve(PieceBuffer::threshold + 16 * 1024);
    }

    // Merges four ordered sources in one pass: stored cells drive the loop, while cursors over row
    // settings, cell metadata and metadata-only cells catch up with each position. The cursors
    // move forward only, so one writer can write its sheet just once.
    void write() {
        m_text += "<sheetData>";
        // The merge depends on cells arriving by ascending row, and by ascending column within a
        // row. A cell arriving out of order would miss metadata or settings that a cursor has
        // already passed.
        m_table.forEachStoredCell([this](std::int64_t row, std::int64_t column, const Cell &cell) {
            if (row != m_row) {
                // The open row must be closed before writeRowsBefore runs, because that method
                // opens rows of its own and overwrites m_row and the row digits.
                if (m_row != 0)
                    closeRow();
                writeRowsBefore(row);
                openRow(row);
            }
            writeMetadataOnlyCellsBefore(column);
            writeCell(column, &cell);
        });
        if (m_row != 0)
            closeRow();
        // The largest integer serves as an open limit, so the settings and metadata-only cells
        // below the last stored row are written too. A table without stored cells gets its rows
        // entirely from this call.
        writeRowsBefore(std::numeric_limits<std::int64_t>::max());
        m_text += "</sheetData>";
        m_buffer.write(m_text);
        m_text.clear();
    }

private:
    /// Skips to the next row setting that is not the default.
    void skipDefaultDimensions() {
        while (m_dimension != m_dimensionEnd && m_dimension->second.isDefault())
            ++m_dimension;
    }

    /// Writes the rows without stored cells (row settings, metadata-only cells) before `row`.
    void writeRowsBefore(std::int64_t row) {
        // Each pass writes the lowest pending row under the limit. With a stored row 10, settings
        // on row 3 and a metadata-only cell in row 5, the passes write 3, then 5, then find
        // nothing below 10 and return. A row present in both sources is written once, since
        // closeRow moves both cursors past it.
        for (;;) {
            skipDefaultDimensions();
            std::int64_t next = row;
            if (m_dimension != m_dimensionEnd && m_dimension->first < next)
                next = m_dimension->first;
            if (m_metadataOnly != m_metadataOnlyEnd && m_metadataOnly->row < next)
                next = m_metadataOnly->row;
            if (next == row)
                return;
            openRow(next);
            closeRow();
        }
    }

    void openRow(std::int64_t row) {
        m_row = row;
        // The digits are made here and reused by each cell reference of the row. A 64-bit integer
        // takes at most 20 characters with its sign, so 24 suffice; to_chars adds no terminator,
        // hence the separate count.
        const auto written = std::to_chars(m_rowDigits, m_rowDigits + sizeof m_rowDigits, row);
        m_rowDigitCount = static_cast<std::size_t>(written.ptr - m_rowDigits);
        while (m_dimension != m_dimensionEnd && m_dimension->first < row)
            ++m_dimension;
        const RowDimension *dimension = nullptr;
        // The cursor stays on this row's settings while the row is open; closeRow moves it on.
        if (m_dimension != m_dimensionEnd && m_dimension->first == row)
            dimension = &m_dimension->second;
        appendRowStart(m_text, {m_rowDigits, m_rowDigitCount}, dimension, m_registry);
    }

    void closeRow() {
        // Metadata-only cells to the right of the last stored cell are still pending, and must be
        // written while m_row names this row and its element is open.
        writeMetadataOnlyCellsBefore(std::numeric_limits<std::int64_t>::max());
        m_text += "</row>";
        // Text is handed on between rows rather than inside one, so a long row makes a longer
        // piece instead of being split.
        if (m_text.size() >= PieceBuffer::threshold) {
            m_buffer.write(m_text);
            m_text.clear();
        }
        // Without this step writeRowsBefore would find the same settings again and write the row
        // twice.
        if (m_dimension != m_dimensionEnd && m_dimension->first == m_row)
            ++m_dimension;
        m_row = 0;
    }

    // Fills the gap up to a column, exclusive. With metadata-only cells in columns 2 and 7 and a
    // stored cell in column 4, the call before column 4 writes 2, and the call from closeRow
    // writes 7. The list is expected in row and column order and without stored cells, as
    // metadataOnlyCells builds it.
    void writeMetadataOnlyCellsBefore(std::int64_t column) {
        while (m_metadataOnly != m_metadataOnlyEnd && m_metadataOnly->row == m_row
               && m_metadataOnly->column < column) {
            writeCell(m_metadataOnly->column, nullptr);
            ++m_metadataOnly;
        }
        // Entries of rows already passed (an unsorted or stored address) are skipped.
        while (m_metadataOnly != m_metadataOnlyEnd && m_metadataOnly->row < m_row)
            ++m_metadataOnly;
    }

    /// The metadata of the cell at (m_row, column), or null.
    const XLSXCellMetadata *metadataAt(std::int64_t column) {
        const CellRef here{m_row, column};
        // Entries before this address are dropped for good, which makes the lookup a merge instead
        // of a search per cell. A match is not consumed, so the cursor stays on it until a later
        // address is asked for.
        while (m_metadata != m_metadataEnd && m_metadata->first < here)
            ++m_metadata;
        if (m_metadata != m_metadataEnd && m_metadata->first == here)
            return &m_metadata->second;
        return nullptr;
    }

    // A null cell stands for a metadata-only address: it takes the default style and ends as an
    // empty element after its cm and vm attributes. The start tag is left open here, and
    // writeValue or writeFormula completes it.
    void writeCell(std::int64_t column, const Cell *cell) {
        m_text += "<c r=\"";
        m_letters.append(m_text, column);
        m_text.append(m_rowDigits, m_rowDigitCount);
        m_text += '"';
        const std::int64_t style =
            cell ? m_registry.sharedXfID(cell->styleRef()) : m_registry.defaultIndex();
        // Index 0 is what a missing s attribute means in the format, so it is left out.
        if (style != 0) {
            m_text += " s=\"";
            appendInteger(m_text, style);
            m_text += '"';
        }
        if (m_metadata != m_metadataEnd)
            if (const XLSXCellMetadata *metadata = metadataAt(column)) {
                if (metadata->cell) {
                    m_text += " cm=\"";
                    XML::appendEscaped(m_text, *metadata->cell);
                    m_text += '"';
                }
                if (metadata->value) {
                    m_text += " vm=\"";
                    XML::appendEscaped(m_text, *metadata->value);
                    m_text += '"';
                }
            }
        const CellValue *value = cell ? cell->value() : nullptr;
        if (!value) {
            m_text += "/>";
            return;
        }
        if (value->kind() == Kind::formula) {
            writeFormula(column, *value);
            return;
        }
        const PhoneticText *phonetic = nullptr;
        // Phonetic text matters only where the value is interned, which among plain values is text
        // and rich text.
        if ((value->kind() == Kind::text || value->kind() == Kind::richText) && cell->extras()
            && cell->extras()->phonetic)
            phonetic = &*cell->extras()->phonetic;
        writeValue(*value, false, phonetic);
    }

    /// The rest of a c element holding a value that is not a formula.
    void writeValue(const CellValue &value, bool cachedResult, const PhoneticText *phonetic) {
        m_text += typeAttribute(value.kind(), cachedResult);
        m_text += '>';
        appendValueElement(m_text, value, m_epoch, m_strings, cachedResult, phonetic);
        m_text += "</c>";
    }

    void writeFormula(std::int64_t column, const CellValue &value) {
        // The expression is dereferenced unchecked, so the caller must have established that the
        // value is a formula.
        const zedaridev::FormulaExpr &expression = *value.formulaExpression();
        const CellValue *cached = value.cachedValue();
        std::optional<std::string> message;
        if (expression.isUnparsed() && expression.dialect() == SheetFormat::ods) {
            message = "formula in ";
            *message += zedaridev::toString(expression.dialect());
            *message += " dialect could not be translated; cached value written";
        } else if (auto live = expression.firstLiveDataFunction()) {
            message = std::move(*live);
            *message += " fetches live data and Excel has no such function; the cached value is "
                        "written, the way Numbers itself exports it";
        }
        if (message) {
            m_warnings.add(ConversionWarning::Kind::degraded, ConversionWarning::Subject::formulas,
                           m_rows.sheetName, CellRef{m_row, column}, std::nullopt,
                           std::move(*message));
            // The cell becomes an ordinary value here, so cachedResult is false and its text goes
            // through the shared strings. With no usable cached value the cell is closed empty,
            // keeping its style and metadata.
            if (cached && cached->kind() != Kind::formula)
                writeValue(*cached, false, nullptr);
            else
                m_text += "/>";
            return;
        }
        // The t attribute of a formula cell describes its cached result, and has to be added
        // before the start tag ends.
        if (cached)
            m_text += typeAttribute(cached->kind(), true);
        m_text += "><f";
        // The emptiness test spares sheets without array formulas a map lookup per formula. A cell
        // that matches a key also carries the range the array covers.
        if (!m_table.arrayFormulas().empty()) {
            const auto found = m_table.arrayFormulas().find(CellRef{m_row, column});
            if (found != m_table.arrayFormulas().end()) {
                m_text += " t=\"array\" ref=\"";
                m_text += found->second.description();
                m_text += '"';
            }
        }
        m_text += '>';
        XML::appendEscaped(m_text, expression.storedText(SheetFormat::xlsx));
        m_text += "</f>";
        if (cached)
            appendValueElement(m_text, *cached, m_epoch, m_strings, true, nullptr);
        m_text += "</c>";
    }

public:
    /// The row start tag from the row's digits and its stored settings (null for none).
    static void appendRowStart(std::string &out, std::string_view digits,
                               const RowDimension *dimension, StyleRegistry &registry) {
        out += "<row r=\"";
        out += digits;
        out += '"';
        if (!dimension) {
            out += '>';
            return;
        }
        // An infinite or NaN height has no valid number text, so such a row is written without a
        // height.
        if (dimension->height && std::isfinite(*dimension->height)) {
            out += " ht=\"";
            XML::appendNumberText(out, *dimension->height);
            out += "\" customHeight=\"1\"";
        }
        if (dimension->hidden)
            out += " hidden=\"1\"";
        if (dimension->outlineLevel > 0) {
            out += " outlineLevel=\"";
            appendInteger(out, dimension->outlineLevel);
            out += '"';
        }
        if (dimension->collapsed)
            out += " collapsed=\"1\"";
        // A row's style index takes effect only together with customFormat, so the two are written
        // as a pair.
        if (dimension->style) {
            out += " s=\"";
            appendInteger(out, registry.xfID(*dimension->style));
            out += "\" customFormat=\"1\"";
        }
        if (dimension->thickTop)
            out += " thickTop=\"1\"";
        if (dimension->thickBottom)
            out += " thickBot=\"1\"";
        out += '>';
    }

private:
    const WorkbookWriter::SheetRows &m_rows;
    const Table &m_table;
    const zedaridev::DateEpoch m_epoch;
    StyleRegistry &m_registry;
    SharedStringTable &m_strings;
    WarningSink &m_warnings;
    PieceBuffer &m_buffer;
    const ColumnLetters &m_letters;
    std::string m_text;
    // Zero means that no row is open; write() tests for it before closing a row.
    std::int64_t m_row = 0;
    char m_rowDigits[24] = {};
    std::size_t m_rowDigitCount = 0;
    std::map<std::int64_t, RowDimension>::const_iterator m_dimension;
    std::map<std::int64_t, RowDimension>::const_iterator m_dimensionEnd;
    MetadataMap::const_iterator m_metadata;
    MetadataMap::const_iterator m_metadataEnd;
    std::vector<CellRef>::const_iterator m_metadataOnly;
    std::vector<CellRef>::const_iterator m_metadataOnlyEnd;
};

} // namespace

void WorkbookWriter::writeSheetData(const SheetRows &rows, StyleRegistry &registry,
                                    SharedStringTable &strings, WarningSink &warnings,
                                    PieceBuffer &buffer) {
    SheetDataWriter(rows, registry, strings, warnings, buffer).write();
}

// Gives the same tag as the sheet writer, but finds the settings by a map lookup because no cursor
// is running here.
void WorkbookWriter::rowStartTag(std::int64_t row, std::string &out, const Table &table,
                                 StyleRegistry &registry) {
    const auto found = table.rowDimensions().find(row);
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, row);
    SheetDataWriter::appendRowStart(out, {digits, static_cast<std::size_t>(written.ptr - digits)},
                                    found == table.rowDimensions().end() ? nullptr : &found->second,
                                    registry);
}

// Walking the map keeps its key order, which the forward-only cursor in SheetDataWriter needs.
// Entries with neither a cell nor a value index are left out, as they would only add empty cells.
std::vector<CellRef> WorkbookWriter::metadataOnlyCells(const Table &table,
                                                       const MetadataMap &metadata) {
    std::vector<CellRef> cells;
    for (const auto &[ref, entry] : metadata)
        if ((entry.cell || entry.value) && !table.storedCell(ref.row, ref.column))
            cells.push_back(ref);
    return cells;
}

CellValueXML cellValueElementXML(const CellValue &value, const zedaridev::CivilDate &epochOrigin,
                                 SharedStringTable &strings, bool cachedResult,
                                 const std::optional<PhoneticText> &phonetic) {
    CellValueXML xml;
    if (value.kind() == Kind::formula)
        return xml;
    // Both parts come from the helpers the sheet writer uses and get the same flag, so type and
    // content agree. For a formula both stay empty.
    xml.typeAttribute = typeAttribute(value.kind(), cachedResult);
    appendValueElement(xml.valueElement, value, zedaridev::DateEpoch(epochOrigin), strings,
                       cachedResult, phonetic ? &*phonetic : nullptr);
    return xml;
}

} // namespace dovevadaz
