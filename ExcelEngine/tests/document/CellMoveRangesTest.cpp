// Merged, hyperlink and rule ranges, the dimension and drawing anchors under a cell move.
#include "ExcelEngine/document/CellMoveRanges.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/CellMoveElements.h"
#include "ExcelEngine/xml/PreservingXML.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::CellRange;

// The bytes are copied because callers build the text from temporaries that end with the call.
PreservingXML rangesTree(const std::string &text) {
    return PreservingXML(zedaridev::ByteBuffer::copyOf(std::string_view(text)));
}

// The element is returned by value, since the tree it comes from is a temporary that ends with
// this statement.
XMLPiece rangesElement(const std::string &text) {
    return rangesTree(text).root.child(0);
}

// The block lies on Sheet1, and leaving out `targetSheet` gives a move within that sheet. `rows`
// and `columns` are distances, not a target address: A1:B2 with 3 and 3 lands on D4:E5. `block`
// has to be a valid range, as the parse result is dereferenced directly.
CellMove rangesMove(std::string_view block, std::int64_t rows, std::int64_t columns,
                    std::string targetSheet = "Sheet1") {
    return {"Sheet1", *CellRange::parse(block), std::move(targetSheet), rows, columns};
}

// What a decision did with an item: its written text when kept, "dropped", or the refusal.
template <typename Decide>
std::string decided(const std::string &item, const Decide &decide) {
    XMLPiece element = rangesElement(item);
    try {
        // A decision may rewrite the element it is given, so the text is taken after the call and
        // shows the new ref.
        return decide(element) ? element.written() : "dropped";
    } catch (const ExcelError &error) {
        // A refusal has to be of this kind; its sentence is then compared like any other outcome.
        EXPECT_EQ(error.kind(), ExcelError::Kind::unsafeEdit) << item;
        return error.description();
    }
}

// The block is looked at before the target area. A range wholly inside the block is carried, and
// one that shares some of its cells is split. After that, a range wholly inside the target area is
// dropped, since the moved cells overwrite it, and one partly inside is split. A range clear of
// both is kept.
TEST(CellMoveRanges, PlacementDecidesByTheSheetsThatHoldTheRange) {
    // A1:B2 to D4 of one sheet, the target D4:E5 clear of the block; then A1:C3 to B2, which
    // overlaps itself.
    const CellMove apart = rangesMove("A1:B2", 3, 3);
    // A1:C3 moved by 1 and 1 covers B2:D4. B2:C3 lies in both areas and is carried, D4 lies in the
    // target alone and is dropped, and C3:D4 is inside the target but shares C3 with the block, so
    // it is split.
    const CellMove overlapping = rangesMove("A1:C3", 1, 1);
    struct Case {
        const CellMove *move;
        const char *range;
        // Whether the range's sheet is the one the block leaves. When false, the block's addresses
        // have no meaning there and are not compared; `onTarget` does the same for the target
        // area. A move within one sheet sets both.
        bool onSource;
        bool onTarget;
        MovedRangeVerdict verdict;
    };
    const Case cases[] = {
        {&apart, "A1:B2", true, true, MovedRangeVerdict::carried},
        {&apart, "B2", true, true, MovedRangeVerdict::carried},
        {&apart, "D4:E5", true, true, MovedRangeVerdict::dropped},
        {&apart, "A2:A3", true, true, MovedRangeVerdict::split},
        {&apart, "E5:F6", true, true, MovedRangeVerdict::split},
        {&apart, "C3", true, true, MovedRangeVerdict::kept},
        // On a sheet that is only the target, the block's own cells mean nothing.
        {&apart, "A1:B2", false, true, MovedRangeVerdict::kept},
        {&apart, "D4:E5", false, true, MovedRangeVerdict::dropped},
        {&apart, "A2:A3", false, true, MovedRangeVerdict::kept},
        {&apart, "D4:E5", true, false, MovedRangeVerdict::kept},
        {&apart, "A1:B2", false, false, MovedRangeVerdict::kept},
        // Inside the target area but sharing cells with the block on the same sheet.
        {&overlapping, "C3:D4", true, true, MovedRangeVerdict::split},
        {&overlapping, "D4", true, true, MovedRangeVerdict::dropped},
        {&overlapping, "B2:C3", true, true, MovedRangeVerdict::carried},
    };
    for (const Case &c : cases)
        EXPECT_EQ(placeMovedRange(*CellRange::parse(c.range), c.onSource, c.onTarget, *c.move),
                  c.verdict)
            << c.range << " " << c.onSource << c.onTarget;
}

TEST(CellMoveRanges, MergesAndHyperlinksOnASameSheetMove) {
    const CellMove move = rangesMove("A1:B2", 3, 3);
    std::vector<std::string> collected;
    // The three numbers are the source sheet, the target sheet and the sheet that holds the item,
    // so a move within one sheet passes the same number throughout.
    const auto merge = [&](XMLPiece &item) {
        return moveMergedRange(item, move, 0, 0, 0, collected);
    };
    const auto link = [&](XMLPiece &item) { return moveHyperlinkRange(item, move, 0, 0, 0); };
    // A carried range is written anew, which is why $A$1:$B$2 comes out as D4:E5 without dollar
    // signs. A whole-column reference such as A:B and an item without ref are kept as they stand.
    const std::pair<std::string, std::string> merges[] = {
        {R"(<mergeCell ref="A1:B2"/>)", R"(<mergeCell ref="D4:E5"/>)"},
        {R"(<mergeCell ref="$A$1:$B$2"/>)", R"(<mergeCell ref="D4:E5"/>)"},
        {R"(<mergeCell ref="D4:E5"/>)", "dropped"},
        {R"(<mergeCell ref="A2:A3"/>)", "Moving cells would split the merged range A2:A3."},
        {R"(<mergeCell ref="E5:F6"/>)", "Moving cells would split the merged range E5:F6."},
        {R"(<mergeCell ref="G1:H2"/>)", R"(<mergeCell ref="G1:H2"/>)"},
        {R"(<mergeCell ref="A:B"/>)", R"(<mergeCell ref="A:B"/>)"},
        {R"(<mergeCell/>)", R"(<mergeCell/>)"},
    };
    for (const auto &[item, expected] : merges)
        EXPECT_EQ(decided(item, merge), expected) << item;
    // Within one sheet a carried merge is rewritten where it is. Collecting it too would add it a
    // second time when the collected ranges are appended.
    EXPECT_TRUE(collected.empty());
    // A carried link keeps its other attributes, so r:id still names the same target. B2:C3 has
    // just B2 inside the block and is refused, because one ref cannot describe both the moved and
    // the remaining cells.
    const std::pair<std::string, std::string> links[] = {
        {R"(<hyperlink ref="A1" r:id="rId1" display="x"/>)",
         R"(<hyperlink ref="D4" r:id="rId1" display="x"/>)"},
        {R"(<hyperlink ref="B2:C3" location="S!A1"/>)",
         "Moving cells would split the hyperlink range B2:C3."},
        {R"(<hyperlink ref="E5" r:id="rId2"/>)", "dropped"},
        {R"(<hyperlink ref="Z9"/>)", R"(<hyperlink ref="Z9"/>)"},
    };
    for (const auto &[item, expected] : links)
        EXPECT_EQ(decided(item, link), expected) << item;
}

TEST(CellMoveRanges, CrossSheetMoveCarriesMergesAndRefusesLinks) {
    // A1:B2 of sheet 0 to D4 of sheet 1.
    const CellMove move = rangesMove("A1:B2", 3, 3, "Sheet2");
    std::vector<std::string> collected;
    // `sheet` is captured by value because the parameter is gone once mergeOn returns; the rest is
    // captured by reference and outlives the decisions.
    const auto mergeOn = [&](std::size_t sheet) {
        return [&, sheet](XMLPiece &item) {
            return moveMergedRange(item, move, 0, 1, sheet, collected);
        };
    };
    // Here "dropped" means leaving this sheet: the merge is removed from the source and its moved
    // range is put into `collected` for the target sheet.
    EXPECT_EQ(decided(R"(<mergeCell ref="A1:B2"/>)", mergeOn(0)), "dropped");
    EXPECT_EQ(decided(R"(<mergeCell ref="B1:B2"/>)", mergeOn(0)), "dropped");
    // Shifted by 3 rows and 3 columns, in the order the items were met: A1:B2 becomes D4:E5 and
    // B1:B2 becomes E4:E5.
    EXPECT_EQ(collected, (std::vector<std::string>{"D4:E5", "E4:E5"}));
    // The target sheet is judged by D4:E5 alone. A merge covered by that area goes, a merge at
    // A1:B2 is unrelated there and stays, and C4:D4 crosses the edge and is refused.
    EXPECT_EQ(decided(R"(<mergeCell ref="D4:E5"/>)", mergeOn(1)), "dropped");
    EXPECT_EQ(decided(R"(<mergeCell ref="A1:B2"/>)", mergeOn(1)), R"(<mergeCell ref="A1:B2"/>)");
    EXPECT_EQ(decided(R"(<mergeCell ref="C4:D4"/>)", mergeOn(1)),
              "Moving cells would split the merged range C4:D4.");
    // Unlike a merge, a link inside the block is not collected for the other sheet; the move is
    // refused.
    EXPECT_EQ(decided(R"(<hyperlink ref="A1"/>)",
                      [&](XMLPiece &item) { return moveHyperlinkRange(item, move, 0, 1, 0); }),
              crossSheetItemSentence);
    // One range inside the block is enough to refuse the whole item, even though Z9 would stay
    // behind.
    EXPECT_EQ(decided(R"(<dataValidation sqref="A1 Z9"/>)",
                      [&](XMLPiece &item) { return moveSqrefRanges(item, move, 0, 1, 0); }),
              crossSheetItemSentence);
}

TEST(CellMoveRanges, SqrefListsMoveRangeByRange) {
    // A1:A2 down by 10 rows; whole rows 1 and 2 down by 10; the same rows one column short.
    const CellMove cells = rangesMove("A1:A2", 10, 0);
    // XFD is the last column, so this block consists of whole rows. That matters for ranges the
    // block cuts through: A1:A5 is left as it is here, but refused when the block ends one column
    // earlier at XFC.
    const CellMove rows = rangesMove("A1:XFD2", 10, 0);
    const CellMove shortOfRows = rangesMove("A1:XFC2", 10, 0);
    struct Case {
        const CellMove *move;
        std::string element;
        std::string expected;
    };
    // Each range in the list is placed on its own. With A1:A2 going to A11:A12, the list "A11 B12"
    // loses A11 and keeps B12, and an item left without ranges is dropped as a whole. A list is
    // written anew when something in it changed, with single spaces between ranges, so the newline
    // becomes a space while $C$1 keeps its dollar signs. An item without sqref is kept.
    const Case cases[] = {
        {&cells, R"(<conditionalFormatting sqref="A1:A2 C1:C9"><cfRule/></conditionalFormatting>)",
         R"(<conditionalFormatting sqref="A11:A12 C1:C9"><cfRule/></conditionalFormatting>)"},
        {&cells, R"(<dataValidation sqref="A1:A5"/>)",
         "Moving cells would split the conditional format or validation range A1:A5."},
        {&rows, R"(<dataValidation sqref="A1:A5"/>)", R"(<dataValidation sqref="A1:A5"/>)"},
        {&shortOfRows, R"(<dataValidation sqref="A1:A5"/>)",
         "Moving cells would split the conditional format or validation range A1:A5."},
        {&rows, R"(<dataValidation sqref="A1:B2 A1:A5"/>)",
         R"(<dataValidation sqref="A11:B12 A1:A5"/>)"},
        // Pieces that are no range and ranges the move does not touch keep their text.
        {&cells, R"(<dataValidation sqref="A:A  $C$1"/>)",
         R"(<dataValidation sqref="A:A  $C$1"/>)"},
        {&cells, "<dataValidation sqref=\"$A$1:$A$2\n$C$1\"/>",
         R"(<dataValidation sqref="A11:A12 $C$1"/>)"},
        {&cells, R"(<dataValidation sqref="A11 B12"/>)", R"(<dataValidation sqref="B12"/>)"},
        {&cells, R"(<dataValidation sqref="A11:A12"><formula1>1</formula1></dataValidation>)",
         "dropped"},
        {&cells, R"(<dataValidation sqref=" "/>)", "dropped"},
        {&cells, R"(<dataValidation type="list"/>)", R"(<dataValidation type="list"/>)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decided(c.element,
                          [&](XMLPiece &item) { return moveSqrefRanges(item, *c.move, 0, 0, 0); }),
                  c.expected)
            << c.element;
}

// Formulas are adjusted by what they refer to, not by where their rule applies: C1:C9 and E1 lie
// outside the moved cell A1, yet their formulas change. $A$1 becomes $A$11 and stays absolute,
// references to other cells remain, and the empty formula2 is passed over.
TEST(CellMoveRanges, RuleFormulasFollowTheBlockWhereverTheirRangeIs) {
    PreservingXML sheet = rangesTree(
        R"(<worksheet><sheetData/><conditionalFormatting sqref="C1:C9"><cfRule type="expression">)"
        R"(<formula>A1&gt;B1</formula><formula>Z1</formula></cfRule></conditionalFormatting>)"
        R"(<dataValidations count="1"><dataValidation sqref="E1"><formula1>$A$1</formula1>)"
        R"(<formula2/></dataValidation></dataValidations><extLst><ext><x14:dataValidation>)"
        R"(<x14:formula1><xm:f>A1</xm:f></x14:formula1></x14:dataValidation></ext></extLst>)"
        R"(</worksheet>)");
    // The sheet name equals the source sheet of the move, so an A1 without a sheet name counts as
    // the moved cell.
    editAllMoveFormulas(sheet.root, "Sheet1", rangesMove("A1", 10, 0));
    EXPECT_EQ(
        sheet.root.written(),
        R"(<worksheet><sheetData/><conditionalFormatting sqref="C1:C9"><cfRule type="expression">)"
        R"(<formula>A11&gt;B1</formula><formula>Z1</formula></cfRule></conditionalFormatting>)"
        R"(<dataValidations count="1"><dataValidation sqref="E1"><formula1>$A$11</formula1>)"
        R"(<formula2/></dataValidation></dataValidations><extLst><ext><x14:dataValidation>)"
        R"(<x14:formula1><xm:f>A1</xm:f></x14:formula1></x14:dataValidation></ext></extLst>)"
        R"(</worksheet>)");
    PreservingXML broken =
        rangesTree("<worksheet><cfRule><formula>SUM(</formula></cfRule></worksheet>");
    // A formula that cannot be parsed stops the edit with an exception instead of being left
    // unadjusted.
    EXPECT_ANY_THROW(editAllMoveFormulas(broken.root, "Sheet1", rangesMove("A1", 10, 0)));
}

TEST(CellMoveRanges, TargetDimensionWidensToTheTargetArea) {
    const CellRange target = *CellRange::parse("E5:F6");
    // The result is the smallest range around both areas: A1:C3 and E5:F6 give A1:F6, while A1:Z99
    // already holds the target and stays. A missing or unreadable ref is replaced by the target
    // area alone. A worksheet without a dimension element does not get one.
    const std::pair<std::string, std::string> cases[] = {
        {R"(<dimension ref="A1:C3"/>)", R"(<dimension ref="A1:F6"/>)"},
        {R"(<dimension ref="$A$1:$C$3"/>)", R"(<dimension ref="A1:F6"/>)"},
        {R"(<dimension ref="A1:Z99"/>)", R"(<dimension ref="A1:Z99"/>)"},
        {R"(<dimension/>)", R"(<dimension ref="E5:F6"/>)"},
        {R"(<dimension ref="oops"/>)", R"(<dimension ref="E5:F6"/>)"},
        {R"(<sheetPr/>)", R"(<sheetPr/>)"},
    };
    for (const auto &[before, after] : cases) {
        PreservingXML sheet = rangesTree("<worksheet>" + before + "<sheetData/></worksheet>");
        widenDimensionToArea(sheet.root, target);
        EXPECT_EQ(sheet.root.written(), "<worksheet>" + after + "<sheetData/></worksheet>");
    }
}

// A drawing with a picture from C3 to D8, one from C3 to G8 and a one-cell shape at C3 linked
// to the text of C3 (markers count from 0).
const std::string anchorsDrawing =
    R"(<xdr:wsDr xmlns:xdr="x" xmlns:a="a">)"
    R"(<xdr:twoCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>9</xdr:colOff>)"
    R"(<xdr:row>2</xdr:row><xdr:rowOff>7</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col>)"
    R"(<xdr:colOff>0</xdr:colOff><xdr:row>7</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
    R"(<xdr:pic/><xdr:clientData/></xdr:twoCellAnchor>)"
    R"(<xdr:twoCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:row>2</xdr:row></xdr:from>)"
    R"(<xdr:to><xdr:col>6</xdr:col><xdr:row>7</xdr:row></xdr:to></xdr:twoCellAnchor>)"
    R"(<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:row>x</xdr:row></xdr:from>)"
    R"(</xdr:oneCellAnchor>)"
    R"(<xdr:absoluteAnchor><xdr:sp textlink="$C$3"/></xdr:absoluteAnchor>)"
    R"(<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:row>2</xdr:row></xdr:from>)"
    R"(<xdr:sp macro="" textlink="$C$3"><a:t/></xdr:sp></xdr:oneCellAnchor></xdr:wsDr>)";

TEST(CellMoveRanges, AnchorsInsideTheBlockMoveAndOthersStay) {
    PreservingXML drawing = rangesTree(anchorsDrawing);
    // B2:E9 moves 10 rows down and 1 column right.
    editAllMoveAnchors(drawing.root, rangesMove("B2:E9", 10, 1));
    // Markers count from 0, so B2:E9 means columns 1 to 4 and rows 1 to 8. The first picture lies
    // inside with both corners: columns 2 and 3 become 3 and 4, rows 2 and 7 become 12 and 17, and
    // the offsets within the cells stay. The second ends in column 6, outside the block, so
    // neither of its corners moves. The anchor with row "x" has no readable position and stays. In
    // the last shape the link follows its cell from $C$3 to $D$13.
    EXPECT_EQ(
        drawing.root.written(),
        R"(<xdr:wsDr xmlns:xdr="x" xmlns:a="a">)"
        R"(<xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>9</xdr:colOff>)"
        R"(<xdr:row>12</xdr:row><xdr:rowOff>7</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col>)"
        R"(<xdr:colOff>0</xdr:colOff><xdr:row>17</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
        R"(<xdr:pic/><xdr:clientData/></xdr:twoCellAnchor>)"
        R"(<xdr:twoCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:row>2</xdr:row></xdr:from>)"
        R"(<xdr:to><xdr:col>6</xdr:col><xdr:row>7</xdr:row></xdr:to></xdr:twoCellAnchor>)"
        R"(<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:row>x</xdr:row></xdr:from>)"
        R"(</xdr:oneCellAnchor>)"
        R"(<xdr:absoluteAnchor><xdr:sp textlink="$C$3"/></xdr:absoluteAnchor>)"
        R"(<xdr:oneCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:row>12</xdr:row></xdr:from>)"
        R"(<xdr:sp macro="" textlink="$D$13"><a:t/></xdr:sp></xdr:oneCellAnchor></xdr:wsDr>)");
}

TEST(CellMoveRanges, CrossSheetMoveRefusesMovingAnchorsAndRequalifiesTextLinks) {
    PreservingXML drawing = rangesTree(anchorsDrawing);
    try {
        // The first picture lies inside B2:E9, so it would have to leave this drawing for one on
        // the other sheet, which is refused.
        editAllMoveAnchors(drawing.root, rangesMove("B2:E9", 10, 1, "Sheet2"));
        FAIL() << "a picture inside the block cannot go to another sheet";
    } catch (const ExcelError &error) {
        EXPECT_EQ(error.kind(), ExcelError::Kind::unsafeEdit);
        EXPECT_EQ(error.description(), crossSheetItemSentence);
    }
    // A shape that stays behind, linked to a cell that leaves: its link follows the cell.
    PreservingXML linked =
        rangesTree(R"(<wsDr><twoCellAnchor><from><col>5</col><row>5</row></from><to><col>6</col>)"
                   R"(<row>6</row></to><sp textlink="C3"/></twoCellAnchor></wsDr>)");
    // The shape spans F6 to G7, clear of the smaller block B2:E4, so the move is allowed. C3 goes
    // to D13 on the other sheet, and the link gains the sheet name because the shape itself
    // remains on Sheet1.
    editAllMoveAnchors(linked.root, rangesMove("B2:E4", 10, 1, "Sheet2"));
    EXPECT_EQ(linked.root.written(),
              R"(<wsDr><twoCellAnchor><from><col>5</col><row>5</row></from><to><col>6</col>)"
              R"(<row>6</row></to><sp textlink="Sheet2!D13"/></twoCellAnchor></wsDr>)");
}

} // namespace
} // namespace excelengine
