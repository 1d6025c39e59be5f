// Dynamic-array files made by other programs keep their marks through an edit and a save.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::CellRef;

// The cm attribute of every c element of the part that has one, by its r.
std::map<std::string, std::string> cellMetadataReferences(const ExcelDocument &document,
                                                          const std::string &part) {
    std::vector<XMLPiece> cells;
    detail::DocumentInternals::parsedPart(document, part).root.collectElements("c", cells);
    // Cells without an r share the empty key, so the last of them wins.
    std::map<std::string, std::string> references;
    for (const XMLPiece &cell : cells)
        if (const auto cm = cell.attribute("cm"))
            references[cell.attribute("r").value_or("")] = *cm;
    return references;
}

// The written text of every bk of the part, in document order.
std::vector<std::string> blockTexts(const ExcelDocument &document, const std::string &part) {
    // Future blocks and cell blocks are both bk elements, so they end up in one list, and a
    // comparison of it covers both.
    std::vector<XMLPiece> blocks;
    detail::DocumentInternals::parsedPart(document, part).root.collectElements("bk", blocks);
    std::vector<std::string> texts;
    for (const XMLPiece &block : blocks)
        texts.push_back(block.written());
    return texts;
}

TEST(DynamicArrayCorpus, AnchorsAndBlocksSurviveAnUnrelatedEditAndSave) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int files = 0;
    for (const auto &row : zedaridev::testsupport::readTable(corpus / "MANIFEST.tsv")) {
        // The sixth column is a list of tags separated by commas. Adding a comma at both ends
        // makes the search match whole tags only: a,dynamicArray becomes ,a,dynamicArray, and
        // matches, while dynamicArrayX would not. The size test has to come first because it
        // guards row[5].
        if (row.size() < 6 || ("," + row[5] + ",").find(",dynamicArray,") == std::string::npos)
            continue;
        SCOPED_TRACE(row[0]);
        const ByteBuffer source = ByteBuffer::copyOf(
            std::string_view(zedaridev::testsupport::readFileBytes(corpus / row[0])));
        ExcelDocument document = ExcelDocument::initFromPackage(source);
        const WorkbookPartPaths paths = detail::DocumentInternals::locateWorkbookParts(document);
        const std::optional<std::string> metadata =
            detail::DocumentInternals::locateMetadataPart(document, paths.workbookPath);
        // The path is dereferenced further down, so the test cannot go on without it.
        ASSERT_TRUE(metadata);

        std::size_t anchors = 0;
        // Holds one map for each sheet, in the order of sheetPaths, so that references[s] can be
        // compared with the same sheet after the save.
        std::vector<std::map<std::string, std::string>> references;
        for (std::size_t s = 0; s < paths.sheetPaths.size(); ++s) {
            references.push_back(cellMetadataReferences(document, paths.sheetPaths[s]));
            for (const CellRef &cell : detail::DocumentInternals::dynamicArrayCells(document, s)) {
                ++anchors;
                // A marked cell must have a cm in the worksheet's own XML. The reverse is not
                // asked, since a cm may also lead to metadata of another type.
                EXPECT_TRUE(references.back().contains(cell.description())) << cell.description();
            }
        }
        EXPECT_GT(anchors, 0u);
        const std::vector<std::string> blocks = blockTexts(document, *metadata);

        // An edit elsewhere: a number below the first sheet's cells.
        testsupport::Fields::workbook(document).modifySheet(
            std::size_t(0), [](zedaridev::Sheet &sheet) {
                // Two rows below the last used one leaves an empty row between, so the edit does
                // not touch the cells being compared.
                sheet.setValue(zedaridev::CellValue::integer(7), sheet.maxRow() + 2, 1);
            });
        // The workbook was changed directly through the fixture, so the flag that tells the
        // document about an edit is set by hand as well.
        testsupport::Fields::changed(document) = true;
        const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());

        // Paths are looked up again in the saved package, so a part may change its name. Sheets
        // are matched by position, which is why their number has to be equal.
        const WorkbookPartPaths savedPaths =
            detail::DocumentInternals::locateWorkbookParts(reopened);
        ASSERT_EQ(savedPaths.sheetPaths.size(), paths.sheetPaths.size());
        for (std::size_t s = 0; s < paths.sheetPaths.size(); ++s) {
            const auto saved = cellMetadataReferences(reopened, savedPaths.sheetPaths[s]);
            // Goes through the references from before the save only. Each must still be there with
            // the same number, while additional ones would not fail the test.
            for (const auto &[cell, cm] : references[s]) {
                const auto found = saved.find(cell);
                ASSERT_NE(found, saved.end()) << cell;
                EXPECT_EQ(found->second, cm) << cell;
            }
        }
        const std::vector<std::string> savedBlocks = blockTexts(
            reopened,
            *detail::DocumentInternals::locateMetadataPart(reopened, savedPaths.workbookPath));
        // Blocks may be added, but only after the existing ones. One inserted earlier would shift
        // the rest and fail the comparison, and it would also change which block an existing cm or
        // v means.
        ASSERT_GE(savedBlocks.size(), blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(savedBlocks[i], blocks[i]);
        ++files;
    }
    // Without a lower limit the test would pass with nothing checked if the manifest lost its
    // tags.
    EXPECT_GE(files, 5);
}

// The model's road (the XLSX reader's dynamic-array origins) and the package's road (the
// document's marked cells) agree on every corpus file; the differences they show are listed.
TEST(DynamicArrayCorpus, TheReaderAndThePackageAgreeOnOrigins) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // Maps a file's path to the exact text that the loop builds for it. While this is empty, a
    // single difference in a single file fails the test.
    const std::map<std::string, std::string> knownDifferences = {};
    std::map<std::string, std::string> differences;
    int withOrigins = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        // The path is relative and has forward slashes on each platform, so the keys do not depend
        // on where the corpus lies.
        const std::string name = fs::relative(file.path(), corpus).generic_string();
        // Declared outside the try so that the document outlives it; a file that cannot be opened
        // is skipped, not counted as a difference.
        std::optional<ExcelDocument> document;
        try {
            document.emplace(ExcelDocument::initFromPackage(ByteBuffer::copyOf(
                std::string_view(zedaridev::testsupport::readFileBytes(file.path())))));
        } catch (const std::exception &) {
            continue; // encrypted, damaged or not a workbook
        }
        bool any = false;
        std::string difference;
        for (std::size_t s = 0; s < document->workbook().sheets.size(); ++s) {
            const auto &model = document->workbook().sheets[s].primaryTable().dynamicArrayOrigins();
            const std::unordered_set<CellRef> marked =
                detail::DocumentInternals::dynamicArrayCells(*document, s);
            // The ordered set can be compared with the model's set directly and lists the cells in
            // the same order on each run, which keeps the difference text stable.
            const std::set<CellRef> package(marked.begin(), marked.end());
            any = any || !model.empty();
            if (model == package)
                continue;
            difference += " [" + document->workbook().sheets[s].name + "]";
            // Both directions are listed, so the text tells which of the two sides found a cell
            // that the other did not.
            for (const CellRef &cell : model)
                if (!package.contains(cell))
                    difference += " reader-only " + cell.description();
            for (const CellRef &cell : package)
                if (!model.contains(cell))
                    difference += " package-only " + cell.description();
        }
        // Counts files, not sheets or cells, and only those where the reader found an origin. Two
        // empty sets agree as well, so the final limit makes sure that real origins were compared.
        withOrigins += any ? 1 : 0;
        if (!difference.empty())
            differences[name] = difference;
    }
    EXPECT_EQ(differences, knownDifferences);
    EXPECT_GE(withOrigins, 5);
}

} // namespace
} // namespace excelengine
