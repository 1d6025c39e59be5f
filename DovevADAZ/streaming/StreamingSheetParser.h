#pragma once

#include "DovevADAZ/reader/SheetCellReader.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/streaming/StreamingRowSource.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// Turns the cell grid of a worksheet part (`sheetData`) into rows, fed piece by piece. Nothing
/// outside `sheetData` is interpreted; at its end the parser stops the parse itself
/// (`reachedEnd`), so no later piece of the part is read.
///
/// A finished row goes to one of two receivers. The push receiver (`setRowReceiver`) gets each
/// row by reference and the parser reuses the row's storage for the next one, so a walk over a
/// whole sheet allocates per row only what its values need. The pull receiver (`setBody`, used
/// by `PieceFedRowWalk`) takes each row by value. A receiver that throws stops the parse; its
/// error is kept in `thrown`.
///
/// Cells are read by the whole-workbook reader's own cell reader (`SheetCellReader`), so a cell
/// reads the same either way. A cell's style, when asked for, is a copy of its cell format from
/// the styles reader, whose lookups are prepared before any sheet is read. Nothing a cell holds
/// is an error: an unreadable value gives a cell without a value, an unreadable address the next
/// column, an unreadable row number the next row. A cell whose place falls outside the sheet (a
/// cell before the first row without an address, a column past ZZZ) is dropped, and so is a row
/// numbered outside the sheet.
///
/// One parser serves one parse on one thread. It keeps references to the shared strings and the
/// styles reader, which must outlive it and are only read.
class StreamingSheetParser final : public zedaridev::StreamingRowParser {
public:
    using RowReceiver = std::function<void(const zedaridev::StreamedRow &)>;

    /// `styles` must have its lookups prepared (`StylesParser::prepareLookups`).
    StreamingSheetParser(std::span<const zedaridev::CellValue> sst, const StylesParser &styles,
                         zedaridev::DateEpoch epoch, zedaridev::StreamingReadOptions options);

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;

    bool reachedEnd() const noexcept override { return m_reachedEnd; }
    std::exception_ptr thrown() const noexcept override { return m_thrown; }
    /// Rows go to `body` by value; replaces any receiver.
    void setBody(std::function<void(zedaridev::StreamedRow)> body) override;
    /// Rows go to `receiver` by reference; replaces any body.
    void setRowReceiver(RowReceiver receiver);

    /// Keeps `owner` (whatever holds the shared strings and styles) alive as long as the parser.
    void keepAlive(std::shared_ptr<const void> owner) noexcept { m_owner = std::move(owner); }

    /// The value of the finished cell being read: its decoded value, or with formulas asked for
    /// and a formula text present, that formula with the decoded value as its cached result.
    std::optional<zedaridev::CellValue> cellValue();

private:
    void startRow(const zedaridev::SAXAttributes &attributes);
    void endCell();
    void endRow();

    std::shared_ptr<const void> m_owner;
    const StylesParser &m_styles;
    zedaridev::StreamingReadOptions m_options;
    RowReceiver m_receiver;
    std::function<void(zedaridev::StreamedRow)> m_body;
    std::exception_ptr m_thrown;
    bool m_reachedEnd = false;

    bool m_inSheetData = false;
    zedaridev::StreamedRow m_row;
    SheetCellReader m_cells;
};

} // namespace dovevadaz
