/*
 * Replaces the content of one cell with formatted text runs, in two passes inside a single
 * transaction. editRichTextCell first enters the joined plain text as an ordinary cell edit and
 * checks the fonts, then writeRichTextRuns swaps that content in the worksheet XML for markup
 * rendered in a throwaway workbook. richContentOfScratchPackage reads the markup out of that
 * workbook and writeRichTextIntoCell grafts it in. The commit comes last, so an exception in any
 * earlier step means it is never reached.
 */
#include "ExcelEngine/document/RichTextCell.h"

#include "ExcelEngine/document/CellContentEdits.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/GeneratedStyles.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/StyleBookkeeping.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <string>
#include <utility>
#include <vector>

namespace excelengine {

using zedaridev::CellRef;

namespace {

// Where the library's writer puts the first sheet and the shared strings of a new workbook.
constexpr std::string_view scratchWorksheetPart = "xl/worksheets/sheet1.xml";
constexpr std::string_view scratchSharedStringsPart = "xl/sharedStrings.xml";

ExcelError missingRichText() {
    return ExcelError::invalidPackage("Missing rich text.");
}

} // namespace

// The row and column must be those the runs were written to, since the cell is found by its
// reference text, such as "B3" for row 3, column 2.
XMLPiece richContentOfScratchPackage(const PreservingZIP &scratch, std::int64_t row,
                                     std::int64_t column) {
    const PreservingXML worksheet(scratch.read(scratchWorksheetPart));
    const std::string reference = CellRef(row, column).description();
    std::vector<XMLPiece> cells;
    worksheet.root.collectElements("c", cells);
    const XMLPiece *cell = nullptr;
    for (const XMLPiece &candidate : cells)
        if (candidate.attribute("r") == reference) {
            cell = &candidate;
            break;
        }
    if (!cell)
        throw missingRichText();

    // The is element itself and not one nested in a child of another name.
    if (std::optional<XMLPiece> inlineString = cell->firstElement("is"))
        return std::move(*inlineString);

    const std::optional<XMLPiece> value = cell->firstElement("v");
    // The index counts only when the cell is marked as a shared string; a plain number in v would
    // otherwise be taken for one.
    const std::optional<long long> index = cell->attribute("t") == "s" && value
                                               ? zedaridev::parseInteger(value->text())
                                               : std::nullopt;
    // Negative values must go before the unsigned cast below, which would turn them into huge
    // ones.
    if (!index || *index < 0)
        throw missingRichText();
    const PreservingXML sharedStrings(scratch.read(scratchSharedStringsPart));
    std::vector<XMLPiece> items;
    sharedStrings.root.collectElements("si", items);
    // The index counts from 0, so with 3 items 0 to 2 are accepted and 3 is refused.
    if (static_cast<unsigned long long>(*index) >= items.size())
        throw missingRichText();
    return XMLPiece("is", {}, items[static_cast<std::size_t>(*index)].children());
}

void writeRichTextIntoCell(XMLPiece &cell, const XMLPiece &richContent) {
    // A cell written as a single self-closing tag needs separate start and end tags before it can
    // hold a child.
    cell.expandSelfClosing();
    // Walks backwards because a removal moves the later children down one place. With f at 0 and v
    // at 1, removing f first in a forward walk would put v at 0 and skip it.
    for (std::size_t i = cell.childCount(); i-- > 0;) {
        const std::string_view name = cell.child(i).localName();
        if (name == "f" || name == "v" || name == "is")
            cell.removeChild(i);
    }
    cell.setAttribute("t", "inlineStr");
    // Copied because the namespace is set on the inserted element while the caller's content stays
    // unchanged.
    XMLPiece content = richContent;
    content.setAttribute("xmlns", spreadsheetMainNamespace);
    cell.insertChild(0, std::move(content));
}

// The scratch workbook gets the runs at the same row and column as the target, which is what lets
// the lookup by reference find them.
void writeRichTextRuns(PackageEdit &transaction, std::size_t index, std::int64_t row,
                       std::int64_t column, const std::vector<zedaridev::TextRun> &runs) {
    zedaridev::Workbook scratchWorkbook = zedaridev::Workbook::initDefault();
    scratchWorkbook.modifySheet(0, [&](zedaridev::Sheet &sheet) {
        sheet.setValue(zedaridev::CellValue::richText(runs), row, column);
    });
    const PreservingZIP scratch(packageCodecSet()
                                    .write(scratchWorkbook, zedaridev::SheetFormat::xlsx,
                                           detail::DocumentInternals::packageWriteOptions())
                                    .data);
    // Done before the document's worksheet part is parsed, so missing rich text fails with that
    // part untouched.
    const XMLPiece richContent = richContentOfScratchPackage(scratch, row, column);

    const WorkbookPartPaths paths = transaction.locateWorkbookParts();
    const std::string &sheetPath = paths.sheetPath(index);
    PreservingXML tree = transaction.parsedPart(sheetPath);
    tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
        prepareEditedRows(sheetData, std::span(&row, 1),
                          [&](std::int64_t, std::int64_t edited) { return edited == column; });
    });
    // The change so far is only in the local tree; storePart below is what hands it to the
    // transaction.
    editOneCellElement(tree.root, row, column,
                       [&](XMLPiece &cell) { writeRichTextIntoCell(cell, richContent); });
    transaction.storePart(sheetPath, tree);
}

void ExcelDocument::editRichTextCell(std::int64_t sheetIndex, std::int64_t row, std::int64_t column,
                                     const std::vector<zedaridev::TextRun> &runs) {
    std::string plain;
    for (const zedaridev::TextRun &run : runs)
        plain += run.text;

    // The apostrophe keeps the joined text a text whatever it reads as ("=1+1", TRUE, 12). It
    // does not count against the length limit: a text of the longest length that reads as
    // itself is entered as it stands.
    std::string entered = "'" + plain;
    // Length is counted in UTF-16 units, so a character outside the basic plane counts as 2.
    // Shorter texts always keep the apostrophe: "=1+1" is entered as "'=1+1".
    if (zedaridev::utf16Length(plain) == longestCellText) {
        // The bare text is used only if classification gives back the very same text; one that
        // would become another kind of value, or be altered, keeps the apostrophe.
        const std::optional<zedaridev::CellValue> value = classifyCellInput(plain, false);
        if (value && value->kind() == zedaridev::CellValue::Kind::text
            && value->textView() == plain)
            entered = plain;
    }
    // The cell edit gates the copy; the runs then go into the part it wrote.
    PackageEdit transaction(*this, PackageEdit::Composed{});
    transaction.working().editCell(sheetIndex, CellRef(row, column), std::move(entered));

    // A run without a font is checked as the default style. Only the font varies between runs, so
    // nothing else of the style is filled in.
    for (const zedaridev::TextRun &run : runs) {
        zedaridev::CellStyle style = zedaridev::CellStyle::defaultStyle();
        if (run.font)
            style.font = *run.font;
        validateCellStyle(style);
    }

    writeRichTextRuns(transaction, static_cast<std::size_t>(sheetIndex), row, column, runs);
    // The graft changed the worksheet part and not the model, which would otherwise still reflect
    // the plain-text edit.
    transaction.commit(PackageEdit::Model::reloaded);
}

} // namespace excelengine
