/*
 * Checks that edits made through PackageEdit reach a document exactly when they are committed. The
 * first test runs a table of public ExcelDocument operations on copies of unchanged documents and
 * looks at both the changed flag and the saved bytes. The second drives a transaction by hand: it
 * reads a part, changes its tree, stores it, and then either abandons the transaction or commits
 * it in one of two modes. Those modes differ in whether the workbook model is read again from the
 * package, so the test compares the part's text with the model's cell.
 */
#include "ExcelEngine/document/PackageEdit.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/tests/document/PictureFixture.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using Axis = zedaridev::FormulaExpr::Axis;

// Two sheets with a few numbers, so that structural edits and moves have cells to carry.
ExcelDocument sourceDocument() {
    // The first sheet holds A1 = 1, B1 = 2 and A2 = 3, the second A1 = 4. The tests below rely on
    // these values, for instance on B1 for the result of their formula.
    return testsupport::openedDocument(testsupport::workbookParts(
        {R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)"
         R"(<row r="2"><c r="A2"><v>3</v></c></row>)",
         R"(<row r="1"><c r="A1"><v>4</v></c></row>)"}));
}

// The source document saved after one picture went in: an unchanged document that holds a
// picture to update.
ExcelDocument documentWithPicture() {
    ExcelDocument document = sourceDocument();
    document.insertPicture(0, ByteBuffer::copyOf(testsupport::pictures::svgBytes),
                           ByteBuffer::copyOf(testsupport::pictures::pngBytes), CellRef(3, 3), 20,
                           15);
    // Inserting the picture marks the document as changed. Building a new document from the saved
    // bytes clears that state, which the precondition in the loop below demands.
    return ExcelDocument::initFromPackage(document.save());
}

// Every public operation that changes a document leaves it changed, and its save writes the
// edit rather than the source bytes. (Package calls that bypassed this once left `isChanged()`
// false while the package differed, and the save then returned the old bytes.)
TEST(PackageEdit, EveryPublicEditMarksTheDocumentChanged) {
    // Only an edit that needs an existing picture sets withPicture; the others run on the plain
    // document.
    struct Case {
        std::string name;
        std::function<void(ExcelDocument &)> edit;
        bool withPicture = false;
    };
    // The styles and the image are captured by reference in some of the cases, so they are
    // declared before the table and live until its loop has ended.
    CellStyle bold;
    bold.font.bold = true;
    const auto italic = [](CellStyle &style) { style.font.italic = true; };
    zedaridev::SheetImage image(ByteBuffer::copyOf(testsupport::pictures::pngBytes));
    image.setAnchor(zedaridev::SheetImage::Anchor::cell(
        CellRef(2, 3), zedaridev::SheetImage::Sizing::scaled(40, 30)));
    // The edits are chosen to alter the source. A1 goes from 1 to a formula, for example, and the
    // deletions hit row 2 and column 2, which hold A2 and B1.
    const std::vector<Case> cases{
        {"editCells",
         [](ExcelDocument &d) {
             d.editCells(0, {{CellRef(3, 1), "x"}});
         }},
        {"editCell", [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "=B1*2"); }},
        {"editRichTextCell",
         [](ExcelDocument &d) {
             d.editRichTextCell(0, 1, 3, {zedaridev::TextRun{"rich", std::nullopt, std::nullopt}});
         }},
        {"setFrozenPanes", [](ExcelDocument &d) { d.setFrozenPanes(0, CellRef(2, 2)); }},
        {"setPageOrientation", [](ExcelDocument &d) { d.setPageOrientation(0, true); }},
        {"outlineAxes",
         [](ExcelDocument &d) {
             d.outlineAxes(0, 1, 2, false, ExcelDocument::OutlineAction::group);
         }},
        {"insertRows", [](ExcelDocument &d) { d.insertRows(0, 1, 2); }},
        {"deleteRows", [](ExcelDocument &d) { d.deleteRows(0, 2, 1); }},
        {"insertColumns", [](ExcelDocument &d) { d.insertColumns(0, 1, 1); }},
        {"deleteColumns", [](ExcelDocument &d) { d.deleteColumns(0, 2, 1); }},
        {"shiftAxis", [](ExcelDocument &d) { d.shiftAxis(0, Axis::rows, 1, 1); }},
        {"insertCells", [](ExcelDocument &d) { d.insertCells(0, CellRange(1, 1, 1, 1), true); }},
        {"moveAxis", [](ExcelDocument &d) { d.moveAxis(0, 1, false, 1); }},
        {"moveCells", [](ExcelDocument &d) { d.moveCells(0, CellRange(1, 1, 1, 1), 1, 5, 5); }},
        {"moveRowsOrColumns", [](ExcelDocument &d) { d.moveRowsOrColumns(0, 1, 1, false, 4); }},
        {"insertDrawing", [&](ExcelDocument &d) { (void)d.insertDrawing(0, image, std::nullopt); }},
        {"insertPicture",
         [](ExcelDocument &d) {
             d.insertPicture(0, ByteBuffer::copyOf(testsupport::pictures::svgBytes),
                             ByteBuffer::copyOf(testsupport::pictures::pngBytes), CellRef(2, 2), 20,
                             15);
         }},
        {"updatePicture",
         [](ExcelDocument &d) {
             // The picture's id is looked up in the very copy that is about to be edited, so the
             // case does not depend on how ids are assigned.
             const std::vector<SourcePicture> pictures = d.pictures(0);
             // A failed ASSERT returns from this lambda only, not from the test. The loop goes on
             // and then also reports that the document is unchanged.
             ASSERT_EQ(pictures.size(), 1u);
             d.updatePicture(0, pictures[0].id, std::nullopt, std::nullopt, std::nullopt,
                             ByteBuffer::copyOf(testsupport::pictures::pngBytes));
         },
         true},
        {"applySheetEdit", [](ExcelDocument &d) { d.applySheetEdit(SheetEdit::add("New", 2)); }},
        {"setCellStyle", [&](ExcelDocument &d) { d.setCellStyle(0, CellRange(1, 1, 2, 2), bold); }},
        {"updateCellStyles",
         [&](ExcelDocument &d) { d.updateCellStyles(0, CellRange(1, 1, 1, 2), italic); }},
        {"setColumnWidth", [](ExcelDocument &d) { d.setColumnWidth(0, 2, 20); }},
        {"setRowHeight", [](ExcelDocument &d) { d.setRowHeight(0, 2, 30); }},
        {"updateAxisStyles",
         [&](ExcelDocument &d) {
             d.updateAxisStyles(0, CellRange(1, 1, 2, 2), ExcelDocument::FormatScope::rows, italic);
         }},
        {"setDefaultFont",
         [](ExcelDocument &d) {
             zedaridev::Font font;
             font.name = "Cambria";
             font.size = 12;
             d.setDefaultFont(font);
         }},
    };
    // Both sources are built once and stay const. Each case edits its own copy, so no edit can
    // influence a later case.
    const ExcelDocument plain = sourceDocument();
    const ExcelDocument pictured = documentWithPicture();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExcelDocument &source = c.withPicture ? pictured : plain;
        // If the source were already changed, the flag checked after the edit would say nothing
        // about that edit.
        ASSERT_FALSE(source.isChanged());
        ExcelDocument document = source;
        c.edit(document);
        EXPECT_TRUE(document.isChanged());
        // The flag alone is not enough: a save could still hand back the bytes the document was
        // opened from. Comparing with the source's own data catches a flag and a package that
        // disagree.
        EXPECT_NE(document.save().view(), detail::DocumentInternals::originalData(source)->view());
    }
}

// A transaction that stops before its commit leaves no trace in the document; the two ways of
// committing differ only in where the model comes from.
TEST(PackageEdit, OnlyTheCommitReachesTheDocument) {
    const std::string sheetPath = "xl/worksheets/sheet1.xml";
    const ExcelDocument source = sourceDocument();
    // Shared by the three runs below, so that they differ only in how the transaction ends. It
    // stores the part but leaves the commit to its caller.
    const auto storeFormula = [&](PackageEdit &transaction) {
        PreservingXML sheet = transaction.parsedPart(sheetPath);
        // The first "c" element is A1, and its child 0 is <v>1</v>. That child gives way to a
        // formula together with its cached value: B1 is 2, so B1+1 is 3.
        sheet.root.editFirst(
            "c", [](XMLPiece &cell) { cell.setChild(0, XMLPiece::raw("<f>B1+1</f><v>3</v>")); });
        transaction.storePart(sheetPath, sheet);
        // The calculation chain lists the cells that hold formulas, so a list written before A1
        // became one would no longer match the sheet.
        transaction.removeCalculationChain("xl/workbook.xml");
    };

    ExcelDocument dropped = source;
    // The exception leaves the block after the part has been stored, so the transaction is
    // destroyed with work pending and no commit.
    EXPECT_THROW(
        {
            PackageEdit transaction(dropped);
            storeFormula(transaction);
            throw std::runtime_error("a later step fails");
        },
        std::runtime_error);
    EXPECT_FALSE(dropped.isChanged());
    // Besides the flag and the part, the internal record of the namespace check must also be
    // untouched by the abandoned transaction.
    EXPECT_FALSE(detail::DocumentInternals::sourceNamespacesChecked(dropped));
    EXPECT_EQ(testsupport::partText(dropped, sheetPath), testsupport::partText(source, sheetPath));

    ExcelDocument patched = source;
    PackageEdit patching(patched);
    storeFormula(patching);
    patching.commit(PackageEdit::Model::patched);
    EXPECT_TRUE(patched.isChanged());
    EXPECT_NE(testsupport::partText(patched, sheetPath), testsupport::partText(source, sheetPath));
    // The package now has a formula in A1 while the model still gives the integer 1. A caller that
    // commits this way has to bring the model up to date itself.
    EXPECT_EQ(patched.workbook().sheets[0].value(1, 1)->integerValue(), 1)
        << "a patching commit reads nothing back";

    ExcelDocument reloaded = source;
    PackageEdit reloading(reloaded);
    storeFormula(reloading);
    reloading.commit(PackageEdit::Model::reloaded);
    EXPECT_TRUE(reloaded.isChanged());
    // Here the model was read again from the stored part, so A1 is a formula although nothing was
    // set in the model directly.
    EXPECT_NE(reloaded.workbook().sheets[0].value(1, 1)->formulaExpression(), nullptr);
}

} // namespace
} // namespace excelengine
