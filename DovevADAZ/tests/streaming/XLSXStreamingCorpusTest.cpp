/*
 * Cross-checks the row reader against the whole-workbook reader on real packages. The manifest
 * selects the packages; each is read whole and opened for streaming, and each distinct sheet name
 * is pushed and pulled. Where the whole read succeeded, the pushed rows go into a map by cell
 * reference, which is compared with the sheet's primary table in both directions. Refusals are
 * compared too: the row reader may not refuse what the other reader accepts.
 */
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/streaming/XLSXStreamingReader.h"
#include "DovevADAZ/tests/streaming/StreamingRows.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace dovevadaz {
namespace {

namespace ts = zedaridev::testsupport;
using zedaridev::CellRef;
using zedaridev::CellValue;

bool isPackage(const std::string &features) {
    return features.find("pkg:xlsx") != std::string::npos
           || features.find("pkg:xlsm") != std::string::npos;
}

/// What the whole-workbook reader stores of a cell that the row reader gives as `streamed`: the
/// same value, except that a shared-formula dependant (which rows give without its formula)
/// holds the expanded formula whose cached value is the streamed one.
bool sameValue(const std::optional<CellValue> &streamed, const CellValue *whole) {
    // A null `whole` means that the workbook stores no value there, which matches only an absent
    // streamed value.
    if (!whole)
        return !streamed;
    if (streamed && *streamed == *whole)
        return true;
    // Reached when the values differ. If the workbook holds a formula with cached value 4 and the
    // rows give a plain 4, they match; a formula without a cached value matches only an absent
    // streamed value. If both sides hold formulas, the difference stands and the result is false.
    if (whole->formulaExpression() && (!streamed || !streamed->formulaExpression())) {
        const CellValue *cached = whole->cachedValue();
        return cached ? streamed && *streamed == *cached : !streamed;
    }
    return false;
}

// Every sheet of every XLSX-family package of the shared corpus: pushing and pulling give the
// same rows (styles included), and every cell's value equals what the whole-workbook reader
// stores for that cell, and the other way round. Cells under a merge are left out (the whole
// reader clears them).
TEST(XLSXStreamingCorpus, PushAndPullMatchTheWorkbookReader) {
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    const auto manifest = ts::readTable(ts::corpusPath() / "MANIFEST.tsv");
    std::size_t packages = 0, refused = 0, sheets = 0, cells = 0;
    for (const auto &entry : manifest) {
        // The feature list is the sixth field, so shorter entries are passed over before entry[5]
        // is read.
        if (entry.size() < 6 || !isPackage(entry[5]))
            continue;
        SCOPED_TRACE(entry[0]);
        const zedaridev::ByteBuffer bytes =
            zedaridev::ByteBuffer::copyOf(ts::readFileBytes(ts::corpusPath() / entry[0]));
        // Stays empty when the whole read throws a SheetError. Later steps use that both to excuse
        // a refusal by the row reader and to skip the cell comparison.
        std::optional<WorkbookReadOutcome> whole;
        try {
            whole = readWorkbookPackage(bytes, {});
        } catch (const zedaridev::SheetError &) {
        }
        std::shared_ptr<XLSXStreamingReader> reader;
        try {
            reader = XLSXStreamingReader::openData(bytes, {});
        } catch (const zedaridev::SheetError &error) {
            ++refused;
            EXPECT_FALSE(whole) << "only the row reader refuses it: " << error.what();
            continue;
        }
        ++packages;
        std::set<std::string> seen;
        for (const std::string &name : reader->sheetNames()) {
            // Sheets are asked for by name, so a repeated name would only read the same sheet
            // again.
            if (!seen.insert(name).second)
                continue;
            SCOPED_TRACE(name);
            zedaridev::StreamingReadOptions options;
            options.includesStyles = true;
            std::vector<zedaridev::StreamedRow> pushed, pulled;
            try {
                pushed = testsupport::pushedRows(*reader, name, options);
            } catch (const zedaridev::SheetError &error) {
                // If pushing fails, pulling has to fail as well, and the whole read must have
                // failed too.
                EXPECT_THROW(testsupport::pulledRows(*reader, name, options),
                             zedaridev::SheetError);
                EXPECT_FALSE(whole) << "the rows do not read: " << error.what();
                continue;
            }
            pulled = testsupport::pulledRows(*reader, name, options);
            EXPECT_EQ(pushed, pulled);
            ++sheets;
            if (!whole)
                continue;
            const zedaridev::Sheet *sheet = nullptr;
            // There is no break, so the last sheet of a repeated name is taken, which is also the
            // one the row reader gives for that name.
            for (const zedaridev::Sheet &candidate : whole->workbook.sheets)
                if (candidate.name == name)
                    sheet = &candidate;
            if (!sheet || sheet->tables->empty())
                continue;
            const zedaridev::Table &table = sheet->primaryTable();
            // True for the cells of a merge other than its top-left one, which keeps its value.
            // For a merge A1:B2 that means B1, A2 and B2.
            const auto underMerge = [&](const CellRef &cell) {
                for (const zedaridev::CellRange &range : table.merges())
                    if (range.contains(cell.row, cell.column)
                        && !(cell.row == range.minRow && cell.column == range.minColumn))
                        return true;
                return false;
            };
            // If a reference occurs twice in the rows, the later cell replaces the earlier one.
            std::map<CellRef, std::optional<CellValue>> streamed;
            for (const zedaridev::StreamedRow &row : pushed)
                for (const zedaridev::StreamedCell &cell : row.cells) {
                    EXPECT_EQ(cell.ref.row, row.index);
                    streamed.insert_or_assign(cell.ref, cell.value);
                }
            for (const auto &[ref, value] : streamed) {
                // Cells streamed without a value are left to the reverse pass, which finds them in
                // this map if the workbook has a value there.
                if (underMerge(ref) || !value)
                    continue;
                const zedaridev::Cell *stored = table.storedCell(ref.row, ref.column);
                EXPECT_TRUE(sameValue(value, stored ? stored->value() : nullptr))
                    << ref.description() << ": rows give " << value->displayText();
                ++cells;
            }
            // The reverse direction catches values the rows have lost, which the loop above cannot
            // notice because it visits streamed cells only.
            table.forEachStoredCell(
                [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                    const CellRef ref(row, column);
                    if (!cell.value() || underMerge(ref))
                        return;
                    // A row whose cells all lack a value is not delivered.
                    const auto found = streamed.find(ref);
                    EXPECT_TRUE(sameValue(found != streamed.end() ? found->second : std::nullopt,
                                          cell.value()))
                        << ref.description() << ": the workbook reader has "
                        << cell.value()->displayText();
                });
        }
    }
    std::cout << "streamed " << sheets << " sheets of " << packages << " packages (" << cells
              << " cells with values compared); " << refused << " packages refused\n";
    // These minimums keep the test from passing when nearly all packages were refused or hardly
    // any cells were compared.
    EXPECT_GT(packages, 250u);
    EXPECT_GT(cells, 10000u);
}

} // namespace
} // namespace dovevadaz
