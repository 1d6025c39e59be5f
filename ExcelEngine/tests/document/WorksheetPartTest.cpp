#include "ExcelEngine/document/WorksheetPart.h"

#include "ExcelEngine/xml/PreservingXML.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;

TEST(WorksheetPartKeys, ReadRowNumbersAndCellColumnsFromR) {
    const struct {
        std::string_view tag;
        std::string_view opening;
        std::uint32_t key;
        std::uint8_t flags;
    } cases[] = {
        {"row", R"(<row r="17" spans="1:3">)", 17, firstKind},
        {"row", R"(<row r="05">)", 5, firstKind},
        {"row", R"(<row r="0">)", 0, firstKind | inexactKey},
        {"row", R"(<row r="-1">)", 0, firstKind | inexactKey},
        {"row", R"(<row r="1234567890">)", 0, firstKind | inexactKey},
        {"row", R"(<row spans="1:3">)", 0, missingKey},
        {"c", R"(<c r="B2" s="1">)", 2, secondKind},
        {"c", R"(<c s="1" r="b2">)", 2, secondKind},
        {"c", R"(<c r='XFD1048576'>)", 16'384, secondKind},
        {"x:c", R"(<x:c r="AA10">)", 27, secondKind},
        {"c", R"(<c r="$B$2">)", 0, secondKind | inexactKey},
        {"c", R"(<c r="ABCD1">)", 0, secondKind | inexactKey},
        {"c", R"(<c r="B0">)", 2, secondKind | inexactKey},
        {"c", R"(<c r="B1048577">)", 2, secondKind | inexactKey},
        {"c", R"(<c r="B2x">)", 2, secondKind | inexactKey},
        {"c", R"(<c r="&#66;2">)", 0, secondKind | inexactKey},
        {"c", R"(<c t="s">)", 0, missingKey},
        {"v", R"(<v r="3">)", 0, 0},
        {"cols", R"(<cols>)", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opening);
        const ChildKey key = worksheetKeying().key(c.tag, c.opening);
        EXPECT_EQ(key.key, c.key);
        EXPECT_EQ(key.flags, c.flags);
    }
    // The trees are keyed so.
    EXPECT_EQ(childKeying().key, worksheetKeying().key);
    EXPECT_EQ(childKeying().attribute, "r");
}

// A worksheet of `rows` rows of `columns` cells, as text.
std::string keyedSheetText(int rows, int columns) {
    std::string xml = "<worksheet><sheetData>";
    for (int r = 1; r <= rows; ++r) {
        xml += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= columns; ++c)
            xml += "<c r=\"" + zedaridev::CellRef(r, c).description() + "\"><v>" + std::to_string(c)
                   + "</v></c>";
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

TEST(WorksheetPartKeys, FindRowsAndCellsByNumber) {
    const std::string text = keyedSheetText(3000, 8);
    PreservingXML tree(ByteBuffer::copyOf(text));
    const PreservingXML before = tree;
    XMLPiece sheetData = *tree.root.firstElement("sheetData");
    ASSERT_EQ(sheetData.childCount(), 3000u);
    const WorksheetKeys keys = worksheetKeys(sheetData);
    EXPECT_TRUE(keys.rows && keys.ascending);
    EXPECT_FALSE(keys.cells || keys.irregular || keys.unnumbered);
    EXPECT_EQ(sheetData.indexOfKeyedChild(2345), 2344u);
    EXPECT_EQ(sheetData.indexOfKeyedChild(3001), std::nullopt);
    EXPECT_EQ(sheetData.keyedInsertionIndex(3001), 3000u);
    EXPECT_EQ(sheetData.keyedInsertionIndex(1), 0u);
    // Replace cell E2345 through the keyed lookups and compare with the same change made to
    // the text.
    ASSERT_TRUE(tree.root.editFirst("sheetData", [](XMLPiece &data) {
        data.editChild(*data.indexOfKeyedChild(2345), [](XMLPiece &row) {
            const std::size_t cell = *row.indexOfKeyedChild(5);
            EXPECT_EQ(row.child(cell).attribute("r"), "E2345");
            row.setChild(cell, XMLPiece("c", {{"r", "E2345"}, {"t", "b"}}, {}));
        });
    }));
    std::string expected = text;
    const std::string old = "<c r=\"E2345\"><v>5</v></c>";
    expected.replace(expected.find(old), old.size(), "<c r=\"E2345\" t=\"b\"></c>");
    EXPECT_EQ(tree.data().view(), expected);
    EXPECT_EQ(tree.length(), expected.size());
    EXPECT_EQ(before.data().view(), text);
}

// Rows of one number are all visited, in order, with text between them passed over; a visit
// that returns false ends the walk.
TEST(WorksheetPartKeys, VisitEveryChildOfAKey) {
    const PreservingXML tree(ByteBuffer::copyOf(
        R"(<sheetData><row r="1"/><row r="2" s="1"/> <row r="2" s="2"/><row r="4"/></sheetData>)"));
    const XMLPiece sheetData = tree.root.child(0);
    const auto visited = [&](std::uint32_t key, std::size_t most) {
        std::vector<std::size_t> indexes;
        forEachChildKeyed(sheetData, key, [&](std::size_t index) {
            indexes.push_back(index);
            return indexes.size() < most;
        });
        return indexes;
    };
    EXPECT_EQ(visited(2, 9), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(visited(2, 1), (std::vector<std::size_t>{1}));
    EXPECT_EQ(visited(4, 9), (std::vector<std::size_t>{4}));
    EXPECT_TRUE(visited(3, 9).empty());
}

} // namespace
} // namespace excelengine
