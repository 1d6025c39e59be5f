// Runs arbitrary worksheet XML through the passes of a row or column insertion or deletion: the
// sheetData and cols passes and the element walk as the edited sheet and as another sheet, and
// the table, drawing and chart pass and the defined-name pass over the same text. Input: one
// mode byte (bit 0 the axis, bit 1 a deletion), the index and the count's size as two
// little-endian bytes each, then the XML. Every pass ends with a part that parses again with
// the same reader, or with the library's error; never a crash.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/PartShifting.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

using excelengine::AxisShift;
using excelengine::ExcelError;
using excelengine::PreservingXML;
using excelengine::XMLPiece;
using fuzzsupport::require;
using zedaridev::FormulaExpr;

// Runs the pass over a copy of the tree; a pass that returns must leave a part that parses.
void partOrSentence(const PreservingXML &source, const std::function<void(XMLPiece &)> &pass) {
    PreservingXML tree = source;
    try {
        pass(tree.root);
    } catch (const ExcelError &error) {
        require(!error.description().empty());
        return;
    } catch (const zedaridev::SheetError &error) {
        require(!error.description().empty());
        return;
    }
    const std::string written = tree.root.written();
    try {
        const PreservingXML again(zedaridev::ByteBuffer::copyOf(written));
    } catch (const ExcelError &) {
        require(false);
    }
}

std::uint16_t uint16At(std::string_view bytes) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[0])
                                      | static_cast<std::uint8_t>(bytes[1]) << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 5)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    AxisShift shift;
    shift.axis = data[0] & 1 ? FormulaExpr::Axis::columns : FormulaExpr::Axis::rows;
    shift.index = uint16At(input.substr(1));
    const std::int64_t magnitude = uint16At(input.substr(3));
    shift.count = data[0] & 2 ? -magnitude : magnitude;
    shift.editedSheet = "Sheet1";
    if (data[0] & 4)
        shift.deletedColumns = {{"table1", {"b"}}};
    std::optional<PreservingXML> source;
    try {
        source.emplace(zedaridev::ByteBuffer::copyOf(input.substr(5)),
                       excelengine::worksheetKeying());
    } catch (const ExcelError &) {
        return 0;
    }
    const zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    for (const bool edited : {true, false}) {
        const std::string sheetName = edited ? "Sheet1" : "Sheet2";
        partOrSentence(*source, [&](XMLPiece &root) {
            if (edited) {
                root.editFirst("sheetData", [&](XMLPiece &sheetData) {
                    excelengine::shiftSheetDataRows(sheetData, shift.axis, shift.count,
                                                    shift.index);
                });
                if (shift.axis == FormulaExpr::Axis::columns)
                    root.editFirst("cols", [&](XMLPiece &cols) {
                        excelengine::shiftColumnDefinitions(cols, shift.count, shift.index);
                    });
            }
            const excelengine::ChangedFormulaCells changed =
                excelengine::collectChangedFormulaCells(root, workbook, edited ? 0 : 1, shift,
                                                        sheetName);
            excelengine::shiftWorksheetPart(root, {sheetName, edited, &changed}, shift);
        });
    }
    const std::set<std::string> related = {"xl/tables/table1.xml"};
    for (const std::string_view path : {"xl/tables/table1.xml", "xl/charts/chart1.xml"})
        partOrSentence(*source, [&](XMLPiece &root) {
            excelengine::shiftRelatedPart(root, path, related, shift);
        });
    partOrSentence(*source, [&](XMLPiece &root) {
        excelengine::shiftDefinedNames(root, {"Sheet1", "Sheet2"}, shift);
    });
    return 0;
}
