/*
 * Feeds hand-built sheets, fragments, relationships, part maps and pivot plans to the writer's
 * selection and text helpers and compares the results with exact flags, lists or XML. Small
 * builders come first; they fill the constructor arguments that do not matter to a selector, so
 * that a case varies just the field it is about. Table-driven tests name the running row through
 * SCOPED_TRACE. The tests share no state and can run in any order. Result lists are compared
 * element by element, so a changed collection order fails as surely as a missing entry.
 */
#include "DovevADAZ/writer/WriterSelectors.h"

#include "ZedarIdev/formula/FormulaExpr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRange;
using zedaridev::CellValue;
using zedaridev::ForeignSheet;
using zedaridev::OpaquePart;
using zedaridev::PivotCache;
using zedaridev::PivotLocation;
using zedaridev::PivotTable;
using zedaridev::Relationship;
using zedaridev::Sheet;
using zedaridev::StructuredTable;
using zedaridev::XMLFragment;

// The part has no bytes: the selectors under test are asked whether a foreign sheet is present,
// not what it holds.
ForeignSheet foreignWorksheet() {
    return {"worksheet", "http://t/worksheet", std::string(ForeignSheet::worksheetContentType),
            zedaridev::ByteBuffer()};
}

// The expression stays a placeholder because these cases differ only in the cached result; nullopt
// stands for a formula that was stored without one.
CellValue formulaCaching(std::optional<CellValue> cached) {
    return CellValue::formula(zedaridev::FormulaExpr::missing(), std::move(cached));
}

// The ID is assigned after construction, and nullopt gives a table without a source ID, which the
// collector has to pass over.
StructuredTable tableWithSourceID(std::string name, std::optional<std::int64_t> sourceID) {
    StructuredTable table(std::move(name), CellRange(1, 1, 2, 1), {{1, "A"}}, std::nullopt, 1, 0,
                          false, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt);
    table.sourceID = sourceID;
    return table;
}

// The ID must be set before the cache is moved into the pivot table; after the move the local
// cache no longer holds the value the table carries.
PivotTable pivotWithCacheID(std::optional<std::int64_t> cacheId) {
    PivotCache cache(CellRange(1, 1, 2, 1), "Data", {}, std::nullopt, false, std::nullopt);
    cache.cacheId = cacheId;
    return PivotTable("P", PivotLocation{CellRange(4, 1, 5, 1), 1, 1, 1}, {}, std::move(cache), {},
                      {}, {}, {}, "Values", false, false, std::nullopt);
}

// The map sorts by path, so the order in which a test lists its paths has no influence on the
// order a selector meets them.
std::map<std::string, OpaquePart> partsAt(std::initializer_list<const char *> paths) {
    std::map<std::string, OpaquePart> parts;
    for (const char *path : paths)
        parts.emplace(path, OpaquePart::bytes(zedaridev::ByteBuffer()));
    return parts;
}

TEST(SheetSelectors, KeptVerbatimNeedsAnUnreadSheetWithItsPart) {
    struct Case {
        std::string_view name;
        bool isUnread;
        bool hasForeignSheet;
        bool kept;
    };
    // Both conditions are needed: an unread sheet without its part has nothing to copy, and a
    // foreign sheet that was read is written from the model.
    const std::vector<Case> cases = {
        {"unread with its part", true, true, true},
        {"unread without a part", true, false, false},
        {"foreign sheet that was read", false, true, false},
        {"plain sheet", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("S");
        sheet.preserved.write().isUnread = c.isUnread;
        if (c.hasForeignSheet)
            sheet.preserved.write().foreignSheet = foreignWorksheet();
        // A plain sheet goes first, so a selector that looked at the first sheet alone would fail
        // the positive case.
        const std::vector<Sheet> sheets = {Sheet("Before"), sheet};
        EXPECT_EQ(anySheetKeptVerbatim(sheets), c.kept);
    }
    EXPECT_FALSE(anySheetKeptVerbatim({}));
}

TEST(SheetSelectors, SharedStringsFollowTextInWrittenGrids) {
    struct Case {
        std::string_view name;
        std::optional<CellValue> value;
        bool foreign;
        bool needs;
    };
    // Empty text still counts as text, and a formula counts by the type of its cached result. The
    // last row sets foreignSheet and leaves isUnread alone, so the presence of the part is enough
    // to keep its text out of the decision.
    const std::vector<Case> cases = {
        {"text", CellValue::text("a"), false, true},
        {"empty text", CellValue::text(""), false, true},
        {"rich text", CellValue::richText({{"a", std::nullopt, std::nullopt}}), false, true},
        {"number", CellValue::integer(1), false, false},
        {"error", CellValue::error("#N/A"), false, false},
        {"formula caching text", formulaCaching(CellValue::text("x")), false, true},
        {"formula caching rich text",
         formulaCaching(CellValue::richText({{"x", std::nullopt, std::nullopt}})), false, true},
        {"formula caching a number", formulaCaching(CellValue::integer(2)), false, false},
        {"formula without a cache", formulaCaching(std::nullopt), false, false},
        {"no value", std::nullopt, false, false},
        {"text in a sheet kept as its part", CellValue::text("a"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("S");
        // A number and a cell without a value are in the grid for every row, so the scan has to go
        // past cells that do not count before it reaches the one under test.
        sheet.setValue(CellValue::integer(7), 1, 1);
        sheet.setCell(zedaridev::Cell(), 3, 2);
        if (c.value)
            sheet.setValue(c.value, 5, 3);
        if (c.foreign)
            sheet.preserved.write().foreignSheet = foreignWorksheet();
        const std::vector<Sheet> sheets = {Sheet("Empty"), sheet};
        EXPECT_EQ(anySheetNeedsSharedStrings(sheets), c.needs);
    }
    EXPECT_FALSE(anySheetNeedsSharedStrings({}));
}

TEST(SheetSelectors, CollectTableAndCacheIdsInSheetOrder) {
    Sheet first("First");
    first.structuredTables.write() = {tableWithSourceID("T1", 4),
                                      tableWithSourceID("T2", std::nullopt),
                                      tableWithSourceID("T3", 2)};
    first.pivotTables.write() = {pivotWithCacheID(9), pivotWithCacheID(std::nullopt)};
    Sheet second("Second");
    second.structuredTables.write() = {tableWithSourceID("T4", 1)};
    second.pivotTables.write() = {pivotWithCacheID(3), pivotWithCacheID(9)};
    const std::vector<Sheet> sheets = {first, Sheet("Plain"), second};

    // T2 has no ID and is left out; the rest keep table order within sheet order, giving 4, 2, 1
    // rather than a sorted list.
    EXPECT_EQ(structuredTableSourceIDs(sheets), (std::vector<std::int64_t>{4, 2, 1}));
    // The repeated 9 stays: the collector reports one entry per pivot table that has an ID and
    // leaves duplicates to its caller.
    EXPECT_EQ(pivotCacheIDs(sheets), (std::vector<std::int64_t>{9, 3, 9}));
    EXPECT_TRUE(structuredTableSourceIDs({}).empty());
    EXPECT_TRUE(pivotCacheIDs({}).empty());
}

TEST(FragmentSelectors, MatchElementNamesExactly) {
    const std::vector<XMLFragment> fragments = {{"AutoFilter", "<AutoFilter/>"},
                                                {"extLst", "<extLst a=\"1\"/>"},
                                                {"extLst", "<extLst a=\"2\"/>"}};
    // The comparison respects letter case, so "autoFilter" does not find "AutoFilter".
    EXPECT_FALSE(fragmentsContainElement(fragments, "autoFilter"));
    EXPECT_TRUE(fragmentsContainElement(fragments, "AutoFilter"));
    EXPECT_FALSE(fragmentsContainElement({}, "extLst"));
    // The assertion ends the test on an empty result, before the next line dereferences it. Of the
    // two extLst fragments, the one with a="1" has to win.
    ASSERT_TRUE(firstExtLstFragment(fragments));
    EXPECT_EQ(firstExtLstFragment(fragments)->xml, "<extLst a=\"1\"/>");
    EXPECT_FALSE(firstExtLstFragment({}));
}

TEST(RelationshipSelectors, SheetMetadataCountsUnlessExactlyExternal) {
    struct Case {
        std::string_view name;
        std::string type;
        std::optional<std::string> mode;
        bool counts;
    };
    // Only the exact spelling "External" excludes a relationship; "external" is treated like a
    // missing mode. The type is just as strict: a trailing slash or a capital S means it is not
    // sheet metadata.
    const std::vector<Case> cases = {
        {"no mode", "http://t/sheetMetadata", std::nullopt, true},
        {"External mode", "http://t/sheetMetadata", "External", false},
        {"lower-case mode", "http://t/sheetMetadata", "external", true},
        {"trailing slash", "http://t/sheetMetadata/", std::nullopt, false},
        {"other letter case", "http://t/SheetMetadata", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasInternalSheetMetadataRelationship({{"rId1", c.type, "m.xml", c.mode}}),
                  c.counts);
    }
    EXPECT_FALSE(hasInternalSheetMetadataRelationship({}));
}

TEST(RelationshipSelectors, CollectIdsAndTheirNumbers) {
    const std::vector<Relationship> relationships = {
        {"rId1", "t", "a", std::nullopt}, {"rId12", "t", "b", std::nullopt},
        {"rIdA", "t", "c", std::nullopt}, {"R1", "t", "d", std::nullopt},
        {"rId", "t", "e", std::nullopt},  {"rId99999999999999999999", "t", "f", std::nullopt}};
    // The plain ID list takes every ID as it stands, in input order, including those without a
    // usable number.
    EXPECT_EQ(relationshipIds(relationships),
              (std::vector<std::string>{"rId1", "rId12", "rIdA", "R1", "rId",
                                        "rId99999999999999999999"}));
    // A number needs the prefix "rId" followed by digits that fit in 64 bits. "rIdA" and "rId"
    // have no digits, "R1" lacks the prefix, and the long row exceeds 9223372036854775807, so 1
    // and 12 remain.
    EXPECT_EQ(relationshipIdNumbers(relationships), (std::vector<std::int64_t>{1, 12}));
    EXPECT_TRUE(relationshipIdNumbers({}).empty());
}

TEST(KeptPartSelectors, FindThemeAndMacroPartsInTextOrder) {
    const auto parts =
        partsAt({"xl/theme/theme2.xml", "xl/themes/theme1.xml", "xl/theme", "xl/theme/theme1.xml",
                 "xl/vbaProject.bin", "xl/sub/vbaProjectSignature.bin", "customUI/vbaData.xml",
                 "xl/VbaProject.bin", "xl/vbaProject.bin.rels"});
    // theme1.xml is returned although theme2.xml is listed earlier, because the map is in text
    // order. "xl/theme" is no file inside the folder and "xl/themes/" is another folder.
    EXPECT_EQ(keptThemePartPath(parts), std::optional<std::string>("xl/theme/theme1.xml"));
    // The folder does not matter, but the file name does: "VbaProject.bin" fails on its capital
    // letter and "vbaProject.bin.rels" on its ending.
    EXPECT_EQ(vbaPartPaths(parts),
              (std::vector<std::string>{"customUI/vbaData.xml", "xl/sub/vbaProjectSignature.bin",
                                        "xl/vbaProject.bin"}));
    EXPECT_FALSE(keptThemePartPath(partsAt({"xl/theme", "xl/themex/a.xml"})));
    EXPECT_TRUE(vbaPartPaths({}).empty());
}

TEST(Collectors, JoinInOrder) {
    WorkbookWriter::SheetPart first;
    first.parts = {{"xl/comments/comment1.xml", zedaridev::ByteBuffer()},
                   {"xl/drawings/vmlDrawing1.vml", zedaridev::ByteBuffer()}};
    WorkbookWriter::SheetPart second;
    second.parts = {{"xl/tables/table1.xml", zedaridev::ByteBuffer()}};
    std::vector<WorkbookWriter::SheetPart> sheetParts;
    sheetParts.push_back(std::move(first));
    // A sheet without extra parts sits in the middle; it must add nothing and must not stop the
    // parts of the third sheet from following.
    sheetParts.emplace_back();
    sheetParts.push_back(std::move(second));
    std::vector<std::string> paths;
    for (const auto &part : sheetExtraParts(sheetParts))
        paths.push_back(part.first);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"xl/comments/comment1.xml", "xl/drawings/vmlDrawing1.vml",
                                        "xl/tables/table1.xml"}));

    zedaridev::Hyperlink a{"https://a.test", std::nullopt, std::nullopt, false};
    zedaridev::Hyperlink b{"Sheet2!A1", std::nullopt, std::nullopt, true};
    const std::vector<zedaridev::TextRun> runs = {
        {"x", std::nullopt, a}, {"y", std::nullopt, std::nullopt}, {"z", std::nullopt, b}};
    // The run without a link is skipped, and links to an outside address and to a place in the
    // workbook are both collected.
    EXPECT_EQ(runHyperlinks(runs), (std::vector<zedaridev::Hyperlink>{a, b}));
}

TEST(DimensionFilters, DropDefaultsAndKeepKeys) {
    zedaridev::ColumnDimension hidden;
    hidden.hidden = true;
    zedaridev::ColumnDimension zeroWidth;
    zeroWidth.width = 0.0;
    const auto columns = nonDefaultColumnDimensions(
        {{1, zedaridev::ColumnDimension()}, {3, hidden}, {7, zeroWidth}});
    // An explicit width of 0.0 differs from an unset width, so column 7 stays. Keys 3 and 7 are
    // column numbers and must not be closed up when column 1 is dropped.
    EXPECT_EQ(columns,
              (std::map<std::int64_t, zedaridev::ColumnDimension>{{3, hidden}, {7, zeroWidth}}));

    zedaridev::RowDimension tall;
    tall.height = 30;
    EXPECT_EQ(nonDefaultRowDimensions({{2, zedaridev::RowDimension()}, {5, tall}}),
              (std::map<std::int64_t, zedaridev::RowDimension>{{5, tall}}));

    // The limit is strict: counts of 1 and 0 both go, and only 2 is left.
    EXPECT_EQ(countsAboveOne(std::map<std::string, std::int64_t>{{"a", 1}, {"b", 2}, {"c", 0}}),
              (std::map<std::string, std::int64_t>{{"b", 2}}));
}

TEST(ItemElements, WriteExactText) {
    using zedaridev::CellRange;
    using zedaridev::CellRef;
    // A range of one cell is written as "B2", not "B2:B2", and the sheet name "Other" does not
    // reach the reference.
    EXPECT_EQ(mergeCellElements(
                  {CellRange(CellRef(2, 2)), CellRange(CellRef(2, 2), CellRef(9, 4), "Other")}),
              (std::vector<std::string>{"<mergeCell ref=\"B2\"/>", "<mergeCell ref=\"B2:D9\"/>"}));
    EXPECT_EQ(breakElements({3, 12}, 16383),
              (std::vector<std::string>{"<brk id=\"3\" max=\"16383\" man=\"1\"/>",
                                        "<brk id=\"12\" max=\"16383\" man=\"1\"/>"}));
    const WorkbookWriter::CachePlan plan{
        zedaridev::PivotCache(CellRange(CellRef(1, 1), CellRef(9, 3)), "Data", {}, std::nullopt,
                              false, std::nullopt),
        5, "xl/pivotCache/pivotCacheDefinition1.xml", std::nullopt, "rId9"};
    // The element takes the 5 and "rId9" from the plan; the definition's path does not appear in
    // it.
    EXPECT_EQ(pivotCacheElements({plan}),
              std::vector<std::string>{"<pivotCache cacheId=\"5\" r:id=\"rId9\"/>"});
    EXPECT_TRUE(mergeCellElements({}).empty());
    std::string merges = "<mergeCells>";
    appendMergeCellElements(merges,
                            {CellRange(CellRef(2, 2)), CellRange(CellRef(1, 1), CellRef(3, 28))});
    // The helper appends to the text it is given and leaves mergeCells open for the caller to
    // close. Column 28 is 26 + 2, hence "AB".
    EXPECT_EQ(merges, "<mergeCells><mergeCell ref=\"B2\"/><mergeCell ref=\"A1:AB3\"/>");
    EXPECT_TRUE(breakElements({}, 1048575).empty());
    EXPECT_TRUE(pivotCacheElements({}).empty());
}

} // namespace
} // namespace dovevadaz
