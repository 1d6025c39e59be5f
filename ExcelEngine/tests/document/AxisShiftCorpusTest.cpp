// Row and column insertions and deletions on the first sheet of every corpus package that opens
// and passes the edit gate and the package scan. Each edit either refuses with a sentence of the
// shift or reads back as the model-level shift of the unedited model would leave it; every part
// it rewrote parses again; an insertion deleted again restores formulas, names, merges and
// ranges. With CORVANE_SHIFTED_PACKAGES set to a directory, the edited packages are written
// there, one folder per kind of edit ("insert-rows-at-start", ...), each with a ".rewritten"
// list of the entries the edit rewrote or removed, for scripts/check-rewritten-packages.py
// (run once per folder) to hold every other entry against the original, header by header.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/MultiCellRange.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CorpusInvariants.h"

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::CellRef;
using zedaridev::Sheet;
using zedaridev::Workbook;
using ShiftAxis = zedaridev::FormulaExpr::Axis;
using testsupport::entriesRewritten;
using testsupport::mergeTexts;
using testsupport::Restorable;
using testsupport::shiftedCellTexts;

// Row heights (key 0, row) and column widths (key 1, column) that a sheet sets on the sheet,
// but for the columns `skipped` names.
std::map<std::pair<int, std::int64_t>, double>
shiftedSizes(const Sheet &sheet, const std::function<bool(std::int64_t)> &skipped) {
    std::map<std::pair<int, std::int64_t>, double> found;
    // The model-level shift keeps records it pushes past the last row or column, where the
    // package edit drops them with the rows and `col` ranges they belong to.
    for (const auto &[row, dimension] : sheet.rowDimensions())
        if (dimension.height && row <= CellRef::rowLimit)
            found[{0, row}] = *dimension.height;
    for (const auto &[column, dimension] : sheet.columnDimensions())
        if (dimension.width && column <= CellRef::columnLimit && !skipped(column))
            found[{1, column}] = *dimension.width;
    return found;
}

struct CorpusShift {
    std::string label;
    ShiftAxis axis;
    std::int64_t index;
    std::int64_t count;
};

// Insertions and deletions at the start, in the middle and at the end of the used rows and
// columns; under the sanitizers (the `sanitize` test preset sets CORVANE_SANITIZED) in the
// middle only, which takes every pass the three places take, at a third of the time.
std::vector<CorpusShift> corpusShifts(const Sheet &sheet) {
    const bool sanitized = std::getenv("CORVANE_SANITIZED") != nullptr;
    const std::int64_t lastRow = std::max<std::int64_t>(sheet.maxRow(), 1);
    const std::int64_t lastColumn = std::max<std::int64_t>(sheet.maxColumn(), 1);
    std::vector<CorpusShift> edits;
    for (const ShiftAxis axis : {ShiftAxis::rows, ShiftAxis::columns}) {
        const std::int64_t last = axis == ShiftAxis::rows ? lastRow : lastColumn;
        const std::string name = axis == ShiftAxis::rows ? "rows" : "columns";
        for (const auto &[place, index] : std::vector<std::pair<std::string, std::int64_t>>{
                 {"start", 1}, {"middle", last / 2 + 1}, {"end", last}}) {
            if (sanitized && place != "middle")
                continue;
            edits.push_back({"insert " + name + " at " + place, axis, index, 2});
            edits.push_back({"delete " + name + " at " + place, axis, index, -1});
        }
    }
    return edits;
}

void applyModelShift(Workbook &workbook, const std::string &sheet, const CorpusShift &edit) {
    if (edit.axis == ShiftAxis::rows)
        edit.count > 0 ? workbook.insertRows(sheet, edit.index, edit.count)
                       : workbook.deleteRows(sheet, edit.index, -edit.count);
    else
        edit.count > 0 ? workbook.insertColumns(sheet, edit.index, edit.count)
                       : workbook.deleteColumns(sheet, edit.index, -edit.count);
}

void writeShiftedPackage(const fs::path &directory, const std::string &relative,
                         const std::string &label, const ExcelDocument &edited,
                         const std::vector<std::string> &rewritten) {
    std::string folder = label;
    std::replace(folder.begin(), folder.end(), ' ', '-');
    const fs::path file = directory / folder / relative;
    fs::create_directories(file.parent_path());
    const ByteBuffer bytes = detail::DocumentInternals::package(edited)->write();
    std::ofstream(file, std::ios::binary)
        .write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    std::ofstream list(file.string() + ".rewritten");
    for (const std::string &name : rewritten)
        list << name << '\n';
}

TEST(AxisShiftCorpus, EditsMatchTheModelShiftAndUndoThemselves) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    const char *outputVariable = std::getenv("CORVANE_SHIFTED_PACKAGES");
    const std::optional<fs::path> output =
        outputVariable ? std::optional<fs::path>(outputVariable) : std::nullopt;
    constexpr std::size_t largestSheet = 2'000;
    int applied = 0;
    int skippedLarge = 0;
    std::map<std::string, int> refusals;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        std::optional<ExcelDocument> document =
            testsupport::corpusDocumentForStructuralEdit(file, false);
        if (!document)
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        if (document->workbook().sheets.size() == 0
            || document->workbook().sheets[0].contentState() != zedaridev::SheetContentState::grid)
            continue;
        // Eighteen edits of a large sheet, each compared cell by cell, take minutes in a debug
        // build and find nothing the small ones miss; the benchmarks edit a large sheet.
        if (document->workbook().sheets[0].cells().size() > largestSheet) {
            ++skippedLarge;
            continue;
        }
        const std::string sheetName = document->workbook().sheets[0].name;
        const Restorable original(document->workbook());
        for (const CorpusShift &edit : corpusShifts(document->workbook().sheets[0])) {
            SCOPED_TRACE(relative + ": " + edit.label);
            ExcelDocument edited = *document;
            try {
                edited.shiftAxis(0, edit.axis, edit.index, edit.count);
            } catch (const ExcelError &error) {
                ++refusals[error.description()];
                continue;
            } catch (const zedaridev::SheetError &error) {
                ++refusals[error.description()];
                continue;
            }
            ++applied;
            const std::vector<std::string> rewritten = entriesRewritten(*document, edited);
            for (const std::string &name : rewritten) {
                if (name.ends_with(".xml")
                    && detail::DocumentInternals::package(edited)->entryNamed(name)) {
                    EXPECT_NO_THROW(
                        PreservingXML{detail::DocumentInternals::package(edited)->read(name)})
                        << name;
                }
            }
            if (output)
                writeShiftedPackage(*output, relative, edit.label, edited, rewritten);

            Workbook expected = document->workbook();
            applyModelShift(expected, sheetName, edit);
            const Sheet &got = edited.workbook().sheets[0];
            const Sheet &want = expected.sheets[0];
            // Where the model leaves inserted columns bare, the package edit gives them the
            // width of a `col` range they widen and the header cells of new table columns.
            const auto inserted = [&](std::int64_t column) {
                return edit.axis == ShiftAxis::columns && edit.count > 0 && column >= edit.index
                       && column < edit.index + edit.count;
            };
            // The reader keeps only the first cell of a merged range, so a cell that a deletion
            // brings to the front of a merge is in the package but never was in the model.
            const auto insertedCell = [&](CellRef cell) {
                return inserted(cell.column) || got.isMerged(cell.row, cell.column);
            };
            EXPECT_EQ(shiftedCellTexts(got, insertedCell), shiftedCellTexts(want, insertedCell));
            EXPECT_EQ(mergeTexts(got), mergeTexts(want));
            EXPECT_EQ(shiftedSizes(got, inserted), shiftedSizes(want, inserted));

            if (edit.count < 0)
                continue;
            try {
                edited.shiftAxis(0, edit.axis, edit.index, -edit.count);
            } catch (const std::exception &error) {
                ADD_FAILURE() << "deleting the inserted band: " << error.what();
                continue;
            }
            EXPECT_TRUE(Restorable(edited.workbook()) == original);
        }
    }
    EXPECT_GT(applied, 100);
    std::printf("%d edits applied; %d packages with more than %zu cells passed over\n", applied,
                skippedLarge, largestSheet);
    for (const auto &[sentence, count] : refusals)
        std::printf("refused %d times: %s\n", count, sentence.c_str());
}

} // namespace
} // namespace excelengine
