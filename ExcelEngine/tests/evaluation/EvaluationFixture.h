/*
 * Builds workbooks from short textual descriptions and turns evaluation results back into compact
 * text, so that tests can state both as literals. Sheet descriptions pass through cell parsing
 * into finished sheets, which are then moved into a workbook along with defined names. Results are
 * rendered by overloads for one value and for an array, the second calling the first for each
 * element.
 */
#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace excelengine::testing {

/// One cell of a fixture: "=..." is a formula (with an optional cached value), a text that
/// reads as a decimal is a number, "TRUE"/"FALSE" a Boolean, anything else text.
struct CellSpec {
    // The views own nothing, so the texts must outlive the spec; string literals do.
    std::string_view at;
    std::string_view content;
    // Used only when the content is a formula; for other content it is ignored.
    std::optional<zedaridev::CellValue> cached = std::nullopt;
};

struct SheetSpec {
    std::string name;
    std::vector<CellSpec> cells;
    // Names scoped to this sheet, each with its formula text; workbook-wide names are given to
    // workbookOf instead.
    std::vector<std::pair<std::string, std::string>> names = {};
};

inline zedaridev::CellValue cellContent(std::string_view content,
                                        std::optional<zedaridev::CellValue> cached) {
    using zedaridev::CellValue;
    // A lone "=" is too short to be a formula and ends up as text.
    if (content.size() > 1 && content.front() == '=')
        return CellValue::formula(content, zedaridev::SheetFormat::xlsx, std::move(cached));
    if (content == "TRUE" || content == "FALSE")
        return CellValue::boolean(content == "TRUE");
    // Any text that reads as a decimal becomes a number, so a text cell holding "12" cannot be
    // described this way and must be set on the sheet directly.
    if (const auto number = zedaridev::Decimal::parse(content))
        return CellValue::number(*number);
    return CellValue::text(std::string(content));
}

inline void putCell(zedaridev::Sheet &sheet, const CellSpec &spec) {
    const auto at = zedaridev::CellRef::parse(spec.at);
    // A failed assertion returns from this function only: the cell is left out and the caller
    // carries on.
    ASSERT_TRUE(at.has_value()) << spec.at;
    sheet.setValue(cellContent(spec.content, spec.cached), at->row, at->column);
}

inline zedaridev::Workbook
workbookOf(const std::vector<SheetSpec> &sheets,
           const std::vector<std::pair<std::string, std::string>> &workbookNames = {}) {
    std::vector<zedaridev::Sheet> built;
    for (const SheetSpec &spec : sheets) {
        zedaridev::Sheet sheet(spec.name);
        for (const CellSpec &cell : spec.cells)
            putCell(sheet, cell);
        // A name given twice keeps its last formula.
        for (const auto &[name, formula] : spec.names)
            sheet.definedNames.write()[name] = formula;
        built.push_back(std::move(sheet));
    }
    zedaridev::Workbook workbook(std::move(built));
    for (const auto &[name, formula] : workbookNames)
        workbook.definedNames.write()[name] = formula;
    return workbook;
}

// Takes the formula without its leading "=", as in "TODAY()".
inline zedaridev::FormulaExpr formula(std::string_view text) {
    return zedaridev::FormulaParser::parse(text, zedaridev::SheetFormat::xlsx);
}

/// A value as compact text: "(blank)", numbers in plain decimal, TRUE/FALSE, texts in double
/// quotes, error codes as they are.
inline std::string shown(const FormulaEvaluator::Value &value) {
    using Kind = zedaridev::CellValue::Kind;
    // No value differs from an empty text, which is shown as a pair of quotes.
    if (!value)
        return "(blank)";
    switch (value->kind()) {
    case Kind::integer:
    case Kind::number:
        return value->decimalValue()->text();
    case Kind::boolean:
        return *value->boolValue() ? "TRUE" : "FALSE";
    case Kind::text:
        return "\"" + std::string(value->textView()) + "\"";
    // Left without quotes, so the error #N/A cannot be mistaken for a text that reads the same.
    case Kind::error:
        return std::string(value->textView());
    default:
        return value->displayText();
    }
}

/// An array as rows of `shown` values: "1,2;3,4".
inline std::string shown(const FormulaArray &array) {
    std::string text;
    for (std::int64_t r = 0; r < array.rows; ++r) {
        if (r)
            text += ';';
        for (std::int64_t c = 0; c < array.columns; ++c) {
            if (c)
                text += ',';
            // Values are stored row by row: in an array of two columns, row 1, column 0 is element
            // 1 * 2 + 0 = 2.
            text += shown(array.values[static_cast<std::size_t>(r * array.columns + c)]);
        }
    }
    return text;
}

// The text must be a valid reference, since the parse result is dereferenced unchecked.
inline zedaridev::CellRef at(std::string_view a1) {
    return *zedaridev::CellRef::parse(a1);
}

} // namespace excelengine::testing
