// Turning shared formulas of a worksheet into ordinary ones.
#include "ExcelEngine/document/SharedFormulaExpansion.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/PreservingXML.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_set>

namespace excelengine {
namespace {

using zedaridev::CellRef;

// The markup in cells has to be whole row elements, since it is placed directly inside sheetData.
PreservingXML sheet(const std::string &cells) {
    return PreservingXML(zedaridev::ByteBuffer::copyOf(
        std::string_view("<worksheet><sheetData>" + cells + "</sheetData></worksheet>")));
}

// "A1=B1 A2=B2" for one group, in cell order.
std::string describe(const std::map<CellRef, std::string> &members) {
    // The order comes from the map and is row first, then column: B1 is printed before A2, and A2
    // before B2.
    std::string text;
    for (const auto &[cell, formula] : members)
        text += (text.empty() ? "" : " ") + cell.description() + "=" + formula;
    return text;
}

// Returns either the groups as text or the sentence of the ExcelError, so one expected string in a
// table row covers success and failure alike. Other exception types pass through and fail the
// test.
std::string expanded(const std::string &cells,
                     const std::optional<std::unordered_set<std::string>> &filter = std::nullopt) {
    try {
        const SharedFormulaGroups groups = expandSharedFormulas(sheet(cells).root, filter);
        // Copying into an ordered map makes the text independent of the order in which the groups
        // come out. Keys sort as text, so "10" would precede "2".
        std::map<std::string, std::string> sorted;
        for (const auto &[key, members] : groups)
            sorted[key] = describe(members);
        std::string text;
        for (const auto &[key, members] : sorted)
            text += (text.empty() ? "" : "; ") + key + ": " + members;
        return text;
    } catch (const ExcelError &error) {
        return error.description();
    }
}

TEST(ExpandSharedFormulas, DerivesEveryMemberFromItsMaster) {
    const std::string group =
        R"(<row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0">B1</f><v>1</v></c></row>)"
        R"(<row r="2"><c r="A2"><f t="shared" si="0"/></c></row>)"
        R"(<row r="3"><c r="A3"><f t="shared" si="0"/></c></row>)";
    struct Case {
        const char *name;
        std::string cells;
        // No filter expands every group, an empty set expands none, and otherwise just the listed
        // si values count. A group left out is not checked either, so its bad or missing master
        // raises no error.
        std::optional<std::unordered_set<std::string>> filter;
        std::string expected;
    };
    // Relative references move by the distance from master to member. From B1 to B3 is two rows,
    // so B1 becomes B3 while $B$1 stays. From B2 to A2 is one column left, which pushes A1 off the
    // sheet: the reference, or the whole range A1:A5, turns into one #REF!. A member takes the
    // latest master before it in document order, so A5 follows D4 in A4 and gives D5. The address
    // 1A is passed over without an error.
    const std::vector<Case> cases = {
        {"plain group", group, std::nullopt, "0: A1=B1 A2=B2 A3=B3"},
        {"absolute parts stay",
         R"(<row r="1"><c r="B1"><f t="shared" si="4" ref="B1:C3">SUM($B$1:B1)&amp;"x"</f></c>)"
         R"(<c r="C1"><f t="shared" si="4"/></c></row><row r="3"><c r="B3"><f t="shared" si="4"/></c></row>)",
         std::nullopt, R"(4: B1=SUM($B$1:B1)&"x" C1=SUM($B$1:C1)&"x" B3=SUM($B$1:B3)&"x")"},
        {"off the sheet",
         R"(<row r="2"><c r="B2"><f t="shared" si="0">A1*2+$A$1+SUM(A1:A5)</f></c><c r="A2"><f t="shared" si="0"/></c></row>)"
         R"(<row r="1"><c r="B1"><f t="shared" si="0"/></c></row>)",
         std::nullopt,
         "0: B1=#REF!*2+$A$1+SUM(#REF!) A2=#REF!*2+$A$1+SUM(#REF!) B2=A1*2+$A$1+SUM(A1:A5)"},
        {"member before its master",
         R"(<row r="1"><c r="A1"><f t="shared" si="0">B1</f></c></row>)"
         R"(<row r="2"><c r="A2"><f t="shared" si="1"/></c><c r="B2"><f t="shared" si="1">C1</f></c></row>)",
         std::nullopt, "The shared formula containing A2 could not be expanded safely."},
        {"master that does not parse",
         R"(<row r="5"><c r="C5"><f t="shared" si="2">SUM(</f></c></row>)" + group, std::nullopt,
         "The shared formula containing C5 could not be expanded safely."},
        {"filtered past a bad master",
         R"(<row r="5"><c r="C5"><f t="shared" si="2">SUM(</f></c></row>)" + group,
         std::unordered_set<std::string>{"0"}, "0: A1=B1 A2=B2 A3=B3"},
        {"empty filter", R"(<row r="1"><c r="A1"><f t="shared" si="0"/></c></row>)",
         std::unordered_set<std::string>{}, ""},
        {"other group filtered out",
         R"(<row r="1"><c r="A1"><f t="shared" si="0"/></c><c r="B1"><f t="shared" si="1">1+1</f></c></row>)",
         std::unordered_set<std::string>{"1"}, "1: B1=1+1"},
        {"second master takes over",
         group
             + R"(<row r="4"><c r="A4"><f t="shared" si="0">D4</f></c></row>)"
               R"(<row r="5"><c r="A5"><f t="shared" si="0"/></c></row>)",
         std::nullopt, "0: A1=B1 A2=B2 A3=B3 A4=D4 A5=D5"},
        {"unreadable address and other formulas",
         R"(<row r="1"><c r="A1"><f t="shared" si="0">B1</f></c><c r="1A"><f t="shared" si="0"/></c>)"
         R"(<c r="C1"><f t="array" si="0">1</f></c><c r="D1"><f si="0">1</f></c><c r="E1"><f t="shared">1</f></c></row>)",
         std::nullopt, "0: A1=B1"},
        {"entities in attributes",
         R"(<row r="1"><c r="&#65;1"><f t="&#115;hared" si="&#48;">B1</f></c></row>)", std::nullopt,
         "0: A1=B1"},
    };
    for (const Case &test : cases)
        EXPECT_EQ(expanded(test.cells, test.filter), test.expected) << test.name;
}

TEST(EditAllExpandSharedFormulas, WritesOnlyTheListedCells) {
    PreservingXML tree = sheet(
        R"(<row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0" ca="1">B1&lt;2</f><v>1</v></c></row>)"
        R"(<row r="2"><c r="A2" s="1"><f t="shared" si="0"/><v>0</v></c></row>)"
        R"(<row r="3"><c r="A3"><f t="shared" si="0"/></c><c r="B3"><v>1</v></c></row>)");
    // The groups have to be taken before the edit: once A1 has lost its shared attributes, A3
    // would be a member without a master.
    const SharedFormulaGroups groups = expandSharedFormulas(tree.root, std::nullopt);
    std::map<CellRef, std::string> chosen = groups.at("0");
    // CellRef takes the row first, so this is A3, which must keep its shared element untouched.
    chosen.erase(CellRef(3, 1));
    // B3 holds a value but no formula element, so its entry must change nothing.
    chosen.emplace(CellRef(3, 2), "9");
    editAllExpandSharedFormulas(tree.root, chosen);
    // In the edited cells t, ref and si disappear while ca, the cell style and the stored values
    // stay. A2 gets B1<2 moved down one row, with the sign escaped again as &lt;.
    EXPECT_EQ(tree.root.written(),
              "<worksheet><sheetData>"
              R"(<row r="1"><c r="A1"><f ca="1">B1&lt;2</f><v>1</v></c></row>)"
              R"(<row r="2"><c r="A2" s="1"><f>B2&lt;2</f><v>0</v></c></row>)"
              R"(<row r="3"><c r="A3"><f t="shared" si="0"/></c><c r="B3"><v>1</v></c></row>)"
              "</sheetData></worksheet>");
}

} // namespace
} // namespace excelengine
