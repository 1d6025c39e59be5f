// Opens arbitrary bytes as a CSV document: a refusal must be an ExcelError, and an opened
// document written through its layout unedited must open again to the same cells. The first
// byte, when it is odd, also edits one cell (row and column from the next two bytes) before the
// write, so changed and padded rows are checked the same way; its second bit names the file
// ".tsv" instead of ".csv", so both ways of choosing the delimiter are taken.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/CSVLayout.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace {

using Cells = std::map<std::pair<std::int64_t, std::int64_t>, std::string>;

Cells cellsOf(const zedaridev::Sheet &sheet) {
    Cells cells;
    sheet.primaryTable().forEachStoredCell(
        [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
            if (cell.value())
                cells[{row, column}] = cell.value()->displayText();
        });
    return cells;
}

// True when every CR and LF of the text belongs to a line break in the layout's style, so a
// write that joins the lines with that style can give the text back.
bool breaksAllIn(std::string_view text, std::string_view newline) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        if (newline == "\r\n") {
            if (text[i] == '\n' || i + 1 == text.size() || text[i + 1] != '\n')
                return false;
            ++i;
        } else if (text[i] != newline[0]) {
            return false;
        }
    }
    return true;
}

zedaridev::Sheet sheetTemplate() {
    return zedaridev::Sheet("Fuzz");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3)
        return 0;
    const bool edit = data[0] & 1;
    const std::string_view fileName = data[0] & 2 ? "fuzz.tsv" : "fuzz.csv";
    const std::int64_t row = 1 + data[1] % 16;
    const std::int64_t column = 1 + data[2] % 8;
    const zedaridev::ByteBuffer bytes =
        zedaridev::ByteBuffer::copyOf(std::span<const std::uint8_t>(data + 3, size - 3));

    std::optional<excelengine::ExcelDocument> document;
    try {
        document = excelengine::ExcelDocument::initFromCSV(bytes, sheetTemplate(), fileName);
    } catch (const excelengine::ExcelError &) {
        return 0;
    }
    zedaridev::Sheet sheet = document->workbook().sheets[0];
    if (edit)
        sheet.setValue(zedaridev::CellValue::text("x,\"y\"\n"), row, column);
    const zedaridev::ByteBuffer written = excelengine::CSVLayout::serialize(
        sheet, *excelengine::detail::DocumentInternals::csvLayout(*document));
    const excelengine::ExcelDocument reopened =
        excelengine::ExcelDocument::initFromCSV(written, sheetTemplate(), fileName);
    if (cellsOf(reopened.workbook().sheets[0]) != cellsOf(sheet))
        std::abort();
    // With every record distinct and one line-break style, nothing is respelt on the way.
    const excelengine::CSVLayout &layout =
        *excelengine::detail::DocumentInternals::csvLayout(*document);
    if (!edit && layout.records.size() == static_cast<std::size_t>(layout.sourceRowCount)
        && breaksAllIn(bytes.view(), layout.newline) && written.view() != bytes.view())
        std::abort();
    return 0;
}
