// Runs arbitrary worksheet and workbook XML through the package scan that guards row, column and
// cell moves, and arbitrary shifts through the range and formula rules. Input: one mode byte.
// Mode even: the worksheet part, a NUL byte, the workbook part (both optional) put into a
// one-sheet package, then scanned for both edit kinds and checked for rows and cells without
// "r". Mode odd: the axis in the mode's second bit, the index and the count as 8 bytes each
// (little-endian), then the text as a range, a list, an array formula's ref, a formula and an
// autoFilter element. Every run ends with a result or with the library's error, never a crash;
// a scan changes nothing.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/ReferenceShift.h"
#include "ExcelEngine/document/StructuralScan.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace {

using excelengine::ExcelDocument;
using excelengine::ExcelError;
using excelengine::PreservingXML;
using fuzzsupport::require;
using zedaridev::FormulaExpr;

// Runs the step; the library's errors are a sentence, anything else a fault.
void resultOrSentence(const std::function<void()> &step) {
    try {
        step();
    } catch (const ExcelError &error) {
        require(!error.description().empty());
    } catch (const zedaridev::SheetError &error) {
        require(!error.description().empty());
    }
}

std::int64_t int64At(std::string_view bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return static_cast<std::int64_t>(value);
}

void scanParts(std::string_view worksheet, std::string_view workbook) {
    std::optional<ExcelDocument> document;
    excelengine::WorkbookPartPaths paths;
    try {
        document = ExcelDocument::initFromWorkbook(zedaridev::Workbook::initDefault());
        excelengine::PackageEdit transaction(*document);
        paths = transaction.locateWorkbookParts();
        if (!worksheet.empty())
            transaction.storePart(paths.sheetPaths.at(0),
                                  PreservingXML(zedaridev::ByteBuffer::copyOf(worksheet)));
        if (!workbook.empty())
            transaction.storePart(paths.workbookPath,
                                  PreservingXML(zedaridev::ByteBuffer::copyOf(workbook)));
        transaction.commit(excelengine::PackageEdit::Model::patched);
    } catch (const std::exception &) {
        return;
    }
    const std::string before(excelengine::detail::DocumentInternals::package(*document)
                                 ->read(paths.sheetPaths.at(0))
                                 .view());
    for (const bool movingCells : {false, true})
        resultOrSentence([&] {
            excelengine::detail::DocumentInternals::scanPackageForStructuralEdit(*document, paths,
                                                                                 movingCells);
        });
    require(std::string_view(excelengine::detail::DocumentInternals::package(*document)
                                 ->read(paths.sheetPaths.at(0))
                                 .view())
            == before);
    resultOrSentence([&] {
        const PreservingXML tree =
            excelengine::detail::DocumentInternals::parsedPart(*document, paths.sheetPaths.at(0));
        excelengine::refuseUnnumberedRowsOrCells(tree.root, paths.sheetPaths.at(0), false);
    });
}

void shiftText(std::uint8_t mode, std::string_view rest) {
    if (rest.size() < 16)
        return;
    const FormulaExpr::Axis axis = mode & 2 ? FormulaExpr::Axis::columns : FormulaExpr::Axis::rows;
    const std::int64_t index = int64At(rest);
    const std::int64_t count = int64At(rest.substr(8));
    const std::string_view text = rest.substr(16);
    resultOrSentence([&] { excelengine::shiftRangeText(text, axis, index, count); });
    resultOrSentence([&] { excelengine::shiftSqrefText(text, axis, index, count); });
    resultOrSentence(
        [&] { excelengine::shiftMultiCellFormulaRef(text, "Sheet1", axis, count, index); });
    resultOrSentence([&] {
        excelengine::shiftedFormula(text, axis, count, index, {{"t", {"c"}}}, "Sheet1",
                                    std::string("Sheet1"));
    });
    resultOrSentence([&] {
        const PreservingXML part(zedaridev::ByteBuffer::copyOf(text));
        for (excelengine::XMLPiece &element : excelengine::childElements(part.root))
            excelengine::shiftFilterColumns(element, axis, index, count);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        const std::size_t split = input.find('\0');
        scanParts(input.substr(0, split),
                  split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    } else {
        shiftText(data[0], input);
    }
    return 0;
}
