/*
 * Turns the textual arguments of an edit list into calls on an ExcelDocument. A caller looks up an
 * action by kind name and runs it on a document it may change. The action first splits the sheet
 * name from the place and finds the sheet's index, then reads the place as a row or column band or
 * as a cell range, and last calls the matching document method. Malformed arguments throw before
 * the document is touched.
 */
#pragma once

// The structural edits the edit oracle and the corpus report apply, by the kind names of
// tests/oracle/structural/edits.tsv, with their arguments as that file writes them.

#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace excelengine::testsupport {

/// Applies one edit to the document; throws what the document throws, and
/// `std::invalid_argument` for arguments the edit list should not hold.
using StructuralEditAction =
    std::function<void(ExcelDocument &, const std::vector<std::string> &arguments)>;

/// "Sheet1!B3" or "'My sheet'!B3:C4" split into the sheet's index and the rest.
inline std::pair<std::int64_t, std::string> sheetAndPlace(const ExcelDocument &document,
                                                          std::string_view text) {
    // The last exclamation mark separates the two, because a quoted sheet name may hold one itself
    // while the place after it does not.
    const std::size_t bang = text.rfind('!');
    if (bang == std::string_view::npos)
        throw std::invalid_argument("no sheet in '" + std::string(text) + "'");
    std::string name(text.substr(0, bang));
    if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
        std::string unquoted;
        // Walks between the outer quotes and keeps one of each doubled quote: 'It''s' becomes
        // It's.
        for (std::size_t i = 1; i + 1 < name.size(); ++i) {
            unquoted += name[i];
            if (name[i] == '\'' && name[i + 1] == '\'')
                ++i;
        }
        name = unquoted;
    }
    const std::optional<std::int64_t> index = document.sheetIndex(name);
    if (!index)
        throw std::invalid_argument("no sheet '" + name + "'");
    return {*index, std::string(text.substr(bang + 1))};
}

/// A row number ("12") or column letters ("C"), as the axis asks.
inline std::int64_t axisIndex(std::string_view text, bool columns) {
    if (columns) {
        // The letters have to make up the whole text, so "C3" is refused although it starts with a
        // column.
        const auto letters = zedaridev::CellRef::leadingColumn(text);
        if (letters.column == 0 || letters.letterCount != text.size())
            throw std::invalid_argument("'" + std::string(text) + "' is no column");
        return letters.column;
    }
    // Checked before the conversion because std::stoll would skip leading blanks, take a sign and
    // ignore trailing text, reading "2x" as 2.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        throw std::invalid_argument("'" + std::string(text) + "' is no row");
    return std::stoll(std::string(text));
}

/// "Sheet1!3:4" (rows) or "Sheet1!B:C" (columns) as sheet index, first and last.
struct AxisBand {
    std::int64_t sheet;
    std::int64_t first;
    std::int64_t last;
};

inline AxisBand axisBand(const ExcelDocument &document, std::string_view text, bool columns) {
    const auto [sheet, place] = sheetAndPlace(document, text);
    const std::size_t colon = place.find(':');
    // A view into place, which lives until the return, so the parts are cut without copying.
    const std::string_view whole(place);
    // Without a colon the substr length is npos and takes the whole text, so "2" gives first and
    // last 2, while "3:4" gives 3 and 4.
    const std::int64_t first = axisIndex(whole.substr(0, colon), columns);
    const std::int64_t last =
        colon == std::string::npos ? first : axisIndex(whole.substr(colon + 1), columns);
    return {sheet, first, last};
}

inline std::pair<std::int64_t, zedaridev::CellRange> sheetRange(const ExcelDocument &document,
                                                                std::string_view text) {
    const auto [sheet, place] = sheetAndPlace(document, text);
    const std::optional<zedaridev::CellRange> range = zedaridev::CellRange::parse(place);
    if (!range)
        throw std::invalid_argument("'" + std::string(text) + "' is no cell range");
    return {sheet, *range};
}

/// Every edit kind of the edit list. A kind whose action is empty is pending: the document has
/// no such edit yet, and the oracle lists its edits instead of comparing them.
inline const std::map<std::string, StructuralEditAction> &structuralEditKinds() {
    using Arguments = std::vector<std::string>;
    // Built once, on the first call, and kept for the rest of the program, so callers may hold
    // references into it. The map is const: lookups go through at or find.
    static const std::map<std::string, StructuralEditAction> kinds = [] {
        std::map<std::string, StructuralEditAction> all;
        // Each pass registers the four kinds of one axis. The lambdas capture columns by value,
        // since they run long after the loop variable is gone.
        for (const bool columns : {false, true}) {
            const std::string axis = columns ? "columns" : "rows";
            all["insert-" + axis] = [columns](ExcelDocument &document, const Arguments &a) {
                const AxisBand band = axisBand(document, a.at(0), columns);
                // Both ends belong to the band: "2:2" inserts one row before further edits see row
                // 3, and "3:4" gives a count of 2.
                const std::int64_t count = band.last - band.first + 1;
                columns ? document.insertColumns(band.sheet, band.first, count)
                        : document.insertRows(band.sheet, band.first, count);
            };
            all["delete-" + axis] = [columns](ExcelDocument &document, const Arguments &a) {
                const AxisBand band = axisBand(document, a.at(0), columns);
                const std::int64_t count = band.last - band.first + 1;
                columns ? document.deleteColumns(band.sheet, band.first, count)
                        : document.deleteRows(band.sheet, band.first, count);
            };
            all[columns ? "move-column" : "move-row"] = [columns](ExcelDocument &document,
                                                                  const Arguments &a) {
                const AxisBand band = axisBand(document, a.at(0), columns);
                // Only a single row or column moves by a step. Reading the step with at also
                // proves that a[1] exists for the call below.
                if (band.first != band.last || (a.at(1) != "+1" && a.at(1) != "-1"))
                    throw std::invalid_argument("a move of one row or column by +1 or -1");
                document.moveAxis(band.sheet, band.first, columns, a[1] == "+1" ? 1 : -1);
            };
            // The plural kinds move a whole band to a destination, given as a bare row number or
            // column letters without a sheet, so the band stays on its own sheet.
            all["move-" + axis] = [columns](ExcelDocument &document, const Arguments &a) {
                const AxisBand band = axisBand(document, a.at(0), columns);
                document.moveRowsOrColumns(band.sheet, band.first, band.last, columns,
                                           axisIndex(a.at(1), columns));
            };
        }
        for (const bool down : {true, false})
            all[down ? "insert-cells-down" : "insert-cells-right"] = [down](ExcelDocument &document,
                                                                            const Arguments &a) {
                const auto [sheet, range] = sheetRange(document, a.at(0));
                document.insertCells(sheet, range, down);
            };
        all["move-cells"] = [](ExcelDocument &document, const Arguments &a) {
            const auto [sourceSheet, source] = sheetRange(document, a.at(0));
            const auto [targetSheet, target] = sheetRange(document, a.at(1));
            // Only the top left corner of the target counts, so "D5" is enough. The target names
            // its own sheet, which may differ from the source's.
            document.moveCells(sourceSheet, source, targetSheet, target.minRow, target.minColumn);
        };
        return all;
    }();
    return kinds;
}

} // namespace excelengine::testsupport
