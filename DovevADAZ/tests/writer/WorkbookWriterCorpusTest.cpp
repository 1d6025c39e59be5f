// Every package of the corpus that the reader opens, written again: read, write, read gives an
// equal workbook, kept parts come back as they were stored, and writing twice gives the same
// bytes.
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/ReadableCorpusPackages.h"
#include "DovevADAZ/tests/writer/PivotWrittenForm.h"
#include "DovevADAZ/tests/writer/WorkbookDifferences.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using testsupport::sheetDifferences;
using testsupport::workbookDifferences;
using zedaridev::Sheet;
using zedaridev::Workbook;

/// Differences a round trip still shows, by corpus file; each is a gap named in the notes.
const std::map<std::string, std::string> &knownDifferences() {
    // The values are the exact text the test builds, including the leading space and the sheet
    // name in brackets. They are compared for equality, so an entry must also be changed or
    // removed once its difference shrinks or disappears.
    static const std::map<std::string, std::string> table = {
        // An empty pivot table (one placing no field) does not validate and is not written.
        {"ClosedXML/PivotCacheWithoutSourceData-input.xlsx", " [Sheet2] pivotTables"},
        {"ClosedXML/TemplateWithTableSourcePivotTables.xlsx",
         " [Input] rows [Hedge detail - Nominal] rows [Hedge detail - ILB] rows "
         "[StressedYieldCurvesFull] pivotTables"},
        {"ClosedXML/tdf97598_scenarios.xlsx", " [Sheet1] scenarios"},
        {"ExcelDataReader/strict_Test_BigFormatted.xlsx", " [TjpAvgift] cell(253,2)"},
        {"ExcelDataReader/strict_Test_LotsOfSheets.xlsx", " [DeNormalisedData] cell(2,3)"},
        {"poi/58325_db.xlsx", " [MetasNM001] rows"},
    };
    return table;
}

zedaridev::WriteResult writeAs(const Workbook &workbook) {
    // sourceInfo is optional and is tested before its format is read; a workbook without it is
    // written as not macro-enabled.
    const bool macroEnabled =
        workbook.sourceInfo && workbook.sourceInfo->format == zedaridev::SheetFormat::xlsm;
    // The id source is made anew for each call, so that two writes of one workbook can draw the
    // same ids. The byte comparison at the end of the test depends on that.
    return WorkbookWriter::write(workbook, zedaridev::WriteOptions(), macroEnabled,
                                 WorkbookWriter::countingUUIDs());
}

TEST(WorkbookWriterCorpus, ReadWriteReadKeepsTheWorkbook) {
    // Both counters guard against a run that passes because it compared nothing.
    int written = 0;
    int keptPartsCompared = 0;
    const bool found = testsupport::forEachReadableCorpusPackage(
        [&](const std::string &name, const zedaridev::ByteBuffer &, zedaridev::ReadResult &read) {
            SCOPED_TRACE(name);
            // Takes the result over from the callback and holds it as const, since source refers
            // into it for the rest of the lambda.
            const std::optional<zedaridev::ReadResult> first(std::move(read));
            ++written;
            const Workbook &source = first->workbook;
            const zedaridev::WriteResult result = writeAs(source);
            std::optional<zedaridev::ReadResult> second;
            // A package that fails to read back is recorded as a failure, and the return leaves
            // only this callback, so the remaining packages can still be tested.
            try {
                second.emplace(XLSXCodec::read(result.data, zedaridev::ReadOptions()));
            } catch (const std::exception &error) {
                ADD_FAILURE() << "the written package does not read back: " << error.what();
                return;
            }
            const Workbook &again = second->workbook;
            std::string differences = workbookDifferences(source, again);
            // Sheets are paired by position, so the loop runs only when both sides have the same
            // number.
            if (source.sheets.size() == again.sheets.size()) {
                for (std::size_t i = 0; i < source.sheets.size(); ++i) {
                    // The active sheet's tab is written selected, unless its part goes back as it
                    // arrived.
                    Sheet expected = source.sheets[i];
                    // The active sheet is added to the tabs already selected; a selection the
                    // source had on other tabs stays expected.
                    if (!expected.preserved->foreignSheet)
                        expected.view.tabSelected =
                            expected.view.tabSelected
                            || static_cast<std::int64_t>(i) == source.activeIndex();
                    const std::vector<zedaridev::PivotTable> &pivotsAgain =
                        again.sheets[i].pivotTables.read();
                    // Pivot tables are also paired by position. When the counts differ, the
                    // expected ones stay as read and the difference is left for sheetDifferences
                    // to report.
                    if (pivotsAgain.size() == expected.pivotTables->size())
                        for (std::size_t p = 0; p < pivotsAgain.size(); ++p)
                            expected.pivotTables.write()[p] = testsupport::pivotTableAsWritten(
                                expected.pivotTables.read()[p], pivotsAgain[p]);
                    // Prefixes the sheet name, which gives text such as " [Sheet2] pivotTables",
                    // the form used in the table of known differences.
                    if (const std::string sheet = sheetDifferences(expected, again.sheets[i]);
                        !sheet.empty())
                        differences += " [" + expected.name + "]" + sheet;
                }
            }
            const auto known = knownDifferences().find(name);
            // A file without an entry must show no difference. The failure message prints the file
            // and its differences in the form of a table entry.
            EXPECT_EQ(differences, known == knownDifferences().end() ? "" : known->second)
                << "{\"" << name << "\", \"" << differences << "\"},";

            // Kept parts are copied as they were stored.
            const zedaridev::ZipArchive package(result.data);
            for (const auto &[path, part] : source.preserved->parts) {
                if (path.starts_with("docProps/"))
                    continue; // the writer writes its own property parts
                const zedaridev::OpaquePart::Compressed *entry = part.compressedEntry();
                // Presence is required of every kept part, so it is tested before the skip for
                // parts without a compressed entry. The continue keeps the lookup below from
                // asking for a path that is not there.
                if (!package.contains(path)) {
                    ADD_FAILURE() << "kept part " << path << " was not written";
                    continue;
                }
                if (!entry)
                    continue;
                ++keptPartsCompared;
                const zedaridev::ZipArchive::CompressedEntry copy = package.compressedEntry(path);
                // Compares the compressed bytes, not the content they unpack to, so a part that
                // was unpacked and compressed again could fail even with equal content.
                EXPECT_EQ(copy.data, entry->payload) << path;
                EXPECT_EQ(copy.entry.method, entry->method) << path;
                EXPECT_EQ(copy.entry.crc32, entry->crc32) << path;
                EXPECT_EQ(static_cast<std::int64_t>(copy.entry.uncompressedSize),
                          entry->uncompressedSize)
                    << path;
            }

            // Writing is a function of the workbook.
            EXPECT_EQ(writeAs(source).data, result.data);
        });
    // Skips before the counters are checked, as both would still be 0 without a corpus.
    if (!found)
        GTEST_SKIP() << "no corpus";
    EXPECT_GT(written, 0);
    EXPECT_GT(keptPartsCompared, 0);
}

} // namespace
} // namespace dovevadaz
