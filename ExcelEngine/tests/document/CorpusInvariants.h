#pragma once

// What the corpus tests of structural edits compare before and after an edit and its undoing.

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/MultiCellRange.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace excelengine::testsupport {

// The corpus file as a document that a structural edit may work on: an XLSX or XLSM package
// that opens, passes the edit gate and the package scan (of a cell move with `movingCells`);
// none otherwise, since the gate's and the scan's refusals are tested elsewhere.
inline std::optional<ExcelDocument>
corpusDocumentForStructuralEdit(const std::filesystem::directory_entry &file, bool movingCells) {
    const std::string extension = file.path().extension().string();
    if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
        return std::nullopt;
    try {
        ExcelDocument document = ExcelDocument::initFromPackage(zedaridev::ByteBuffer::copyOf(
            std::string_view(zedaridev::testsupport::readFileBytes(file.path()))));
        const PackageEdit gate(document);
        const ExcelDocument &gated = gate.working();
        detail::DocumentInternals::scanPackageForStructuralEdit(
            gated, detail::DocumentInternals::locateWorkbookParts(gated), movingCells);
        return gated;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A sheet's cells as text: a formula by its printed tree (its cached result aside), any other
// value by its kind and text. Cells in `skipped` (an inserted band) are left out.
inline std::map<zedaridev::CellRef, std::string>
shiftedCellTexts(const zedaridev::Sheet &sheet,
                 const std::function<bool(zedaridev::CellRef)> &skipped = {}) {
    std::map<zedaridev::CellRef, std::string> texts;
    for (const auto &[ref, cell] : sheet.cells()) {
        const zedaridev::CellValue *value = cell.value();
        if (value == nullptr || (skipped && skipped(ref)))
            continue;
        if (const zedaridev::FormulaExpr *formula = value->formulaExpression())
            texts[ref] = "=" + formula->storedText(zedaridev::SheetFormat::xlsx);
        else
            texts[ref] =
                std::to_string(static_cast<int>(value->kind())) + ":" + value->displayText();
    }
    return texts;
}

// The merged ranges of more than one cell, in order: a deletion that leaves one cell of a merge
// keeps it as a range of one cell in the package, where the model drops it.
inline std::set<std::string> mergeTexts(const zedaridev::Sheet &sheet) {
    std::set<std::string> texts;
    for (const zedaridev::CellRange &range : sheet.merges())
        if (range.minRow != range.maxRow || range.minColumn != range.maxColumn)
            texts.insert(range.description());
    return texts;
}

// What an insertion deleted again must give back, sheet by sheet: formulas and values, merges,
// validation and conditional-format ranges, names.
struct Restorable {
    std::vector<std::map<zedaridev::CellRef, std::string>> cells;
    std::vector<std::vector<zedaridev::CellRange>> merges;
    std::vector<std::vector<zedaridev::MultiCellRange>> ranges;
    std::map<std::string, std::string> names;

    explicit Restorable(const zedaridev::Workbook &workbook) {
        // A name is compared by its formula tree: a rewritten name may drop quotes it did not
        // need.
        for (const auto &[name, text] : *workbook.definedNames) {
            try {
                names[name] = zedaridev::FormulaParser::parse(text, zedaridev::SheetFormat::xlsx)
                                  .storedText(zedaridev::SheetFormat::xlsx);
            } catch (const std::exception &) {
                names[name] = text;
            }
        }
        for (const zedaridev::Sheet &sheet : workbook.sheets) {
            cells.push_back(shiftedCellTexts(sheet));
            merges.push_back(sheet.merges());
            std::vector<zedaridev::MultiCellRange> sheetRanges;
            for (const auto &validation : *sheet.dataValidations)
                sheetRanges.push_back(validation.ranges);
            for (const auto &formatting : *sheet.conditionalFormatting)
                sheetRanges.push_back(formatting.ranges);
            ranges.push_back(std::move(sheetRanges));
        }
    }
    friend bool operator==(const Restorable &, const Restorable &) = default;
};

// The entries whose bytes differ between the packages, and those gone from the second.
inline std::vector<std::string> entriesRewritten(const ExcelDocument &before,
                                                 const ExcelDocument &after) {
    std::vector<std::string> names;
    const std::vector<std::string> kept = detail::DocumentInternals::package(after)->partNames();
    for (const std::string &name : detail::DocumentInternals::package(before)->partNames())
        if (std::find(kept.begin(), kept.end(), name) == kept.end()
            || detail::DocumentInternals::package(before)->read(name).view()
                   != detail::DocumentInternals::package(after)->read(name).view())
            names.push_back(name);
    return names;
}

} // namespace excelengine::testsupport
