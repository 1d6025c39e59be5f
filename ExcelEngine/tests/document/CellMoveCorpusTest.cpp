// Cell moves on every corpus package that opens and passes the edit gate and the package scan:
// a block of the first sheet moved far down the same sheet, and onto the second sheet when there
// is one. Each move either refuses with a sentence or rewrites only worksheets, the workbook,
// charts, tables, drawings and the parts the calculation chain's removal touches, every rewritten
// part parsing again; a block moved on its sheet and moved back restores formulas, values, names,
// merges and ranges. (A formula that went to another sheet and came back keeps the sheet names
// its references gained on the way.)
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CorpusInvariants.h"

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::CellRange;

// Parts a cell move may store again.
bool mayBeRewrittenByAMove(const std::string &name) {
    return name.starts_with("xl/worksheets/sheet") || name.find("/charts/") != std::string::npos
           || name.find("/tables/") != std::string::npos
           || name.find("/drawings/") != std::string::npos || name == "xl/workbook.xml"
           || name == "[Content_Types].xml" || name == "xl/_rels/workbook.xml.rels"
           || name == "xl/calcChain.xml";
}

struct CorpusMove {
    std::string label;
    std::int64_t targetSheet;
    // Where the block's top-left cell lands, far below anything the corpus uses or reads.
    std::int64_t row;
    std::int64_t column;
};

TEST(CellMoveCorpus, MovesRewriteOnlyTheirPartsAndMoveBack) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    constexpr std::size_t largestSheet = 2'000;
    const CellRange block(2, 2, 4, 3);
    int applied = 0;
    std::map<std::string, int> refusals;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        std::optional<ExcelDocument> document =
            testsupport::corpusDocumentForStructuralEdit(file, true);
        if (!document)
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        const auto &sheets = document->workbook().sheets;
        if (sheets.size() == 0 || sheets[0].contentState() != zedaridev::SheetContentState::grid
            || sheets[0].cells().size() > largestSheet)
            continue;
        std::vector<CorpusMove> moves = {{"same sheet", 0, 1'040'001, 2}};
        if (sheets.size() > 1 && sheets[1].contentState() == zedaridev::SheetContentState::grid)
            moves.push_back({"to the second sheet", 1, 1'040'001, 5});
        const testsupport::Restorable original(document->workbook());
        for (const CorpusMove &move : moves) {
            SCOPED_TRACE(relative + ": " + move.label);
            ExcelDocument edited = *document;
            try {
                edited.moveCells(0, block, move.targetSheet, move.row, move.column);
            } catch (const ExcelError &error) {
                ++refusals[error.description()];
                continue;
            } catch (const zedaridev::SheetError &error) {
                ++refusals[error.description()];
                continue;
            }
            ++applied;
            for (const std::string &name : testsupport::entriesRewritten(*document, edited)) {
                EXPECT_TRUE(mayBeRewrittenByAMove(name)) << name;
                if (name.ends_with(".xml")
                    && detail::DocumentInternals::package(edited)->entryNamed(name)) {
                    EXPECT_NO_THROW(
                        PreservingXML{detail::DocumentInternals::package(edited)->read(name)})
                        << name;
                }
            }
            if (move.targetSheet != 0)
                continue;
            const CellRange landed(move.row, move.column, move.row + block.maxRow - block.minRow,
                                   move.column + block.maxColumn - block.minColumn);
            try {
                edited.moveCells(0, landed, 0, block.minRow, block.minColumn);
            } catch (const std::exception &error) {
                ADD_FAILURE() << "moving the block back: " << error.what();
                continue;
            }
            EXPECT_TRUE(testsupport::Restorable(edited.workbook()) == original);
        }
    }
    EXPECT_GT(applied, 20);
    std::printf("%d moves applied\n", applied);
    for (const auto &[sentence, count] : refusals)
        std::printf("refused %d times: %s\n", count, sentence.c_str());
}

} // namespace
} // namespace excelengine
