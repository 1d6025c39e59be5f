#include "DovevADAZ/writer/WriterSelectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::OpaquePart;
using zedaridev::Relationship;
using zedaridev::XMLFragment;

std::map<std::string, OpaquePart> partsAt(std::initializer_list<const char *> paths) {
    std::map<std::string, OpaquePart> parts;
    for (const char *path : paths)
        parts.emplace(path, OpaquePart::bytes(zedaridev::ByteBuffer()));
    return parts;
}

TEST(FragmentSelectors, MatchElementNamesExactly) {
    const std::vector<XMLFragment> fragments = {
        {"AutoFilter", "<AutoFilter/>"}, {"extLst", "<extLst a=\"1\"/>"},
        {"extLst", "<extLst a=\"2\"/>"}};
    EXPECT_FALSE(fragmentsContainElement(fragments, "autoFilter"));
    EXPECT_TRUE(fragmentsContainElement(fragments, "AutoFilter"));
    EXPECT_FALSE(fragmentsContainElement({}, "extLst"));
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
    EXPECT_EQ(relationshipIds(relationships),
              (std::vector<std::string>{"rId1", "rId12", "rIdA", "R1", "rId",
                                        "rId99999999999999999999"}));
    EXPECT_EQ(relationshipIdNumbers(relationships), (std::vector<std::int64_t>{1, 12}));
    EXPECT_TRUE(relationshipIdNumbers({}).empty());
}

TEST(KeptPartSelectors, FindThemeAndMacroPartsInTextOrder) {
    const auto parts = partsAt({"xl/theme/theme2.xml", "xl/themes/theme1.xml", "xl/theme",
                                "xl/theme/theme1.xml", "xl/vbaProject.bin",
                                "xl/sub/vbaProjectSignature.bin", "customUI/vbaData.xml",
                                "xl/VbaProject.bin", "xl/vbaProject.bin.rels"});
    EXPECT_EQ(keptThemePartPath(parts), std::optional<std::string>("xl/theme/theme1.xml"));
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
    sheetParts.emplace_back();
    sheetParts.push_back(std::move(second));
    std::vector<std::string> paths;
    for (const auto &part : sheetExtraParts(sheetParts))
        paths.push_back(part.first);
    EXPECT_EQ(paths, (std::vector<std::string>{"xl/comments/comment1.xml",
                                               "xl/drawings/vmlDrawing1.vml",
                                               "xl/tables/table1.xml"}));

    zedaridev::Hyperlink a{"https://a.test", std::nullopt, std::nullopt, false};
    zedaridev::Hyperlink b{"Sheet2!A1", std::nullopt, std::nullopt, true};
    const std::vector<zedaridev::TextRun> runs = {
        {"x", std::nullopt, a}, {"y", std::nullopt, std::nullopt}, {"z", std::nullopt, b}};
    EXPECT_EQ(runHyperlinks(runs), (std::vector<zedaridev::Hyperlink>{a, b}));
}

TEST(DimensionFilters, DropDefaultsAndKeepKeys) {
    zedaridev::ColumnDimension hidden;
    hidden.hidden = true;
    zedaridev::ColumnDimension zeroWidth;
    zeroWidth.width = 0.0;
    const auto columns = nonDefaultColumnDimensions(
        {{1, zedaridev::ColumnDimension()}, {3, hidden}, {7, zeroWidth}});
    EXPECT_EQ(columns, (std::map<std::int64_t, zedaridev::ColumnDimension>{{3, hidden},
                                                                            {7, zeroWidth}}));

    zedaridev::RowDimension tall;
    tall.height = 30;
    EXPECT_EQ(nonDefaultRowDimensions({{2, zedaridev::RowDimension()}, {5, tall}}),
              (std::map<std::int64_t, zedaridev::RowDimension>{{5, tall}}));

    EXPECT_EQ(countsAboveOne(std::map<std::string, std::int64_t>{{"a", 1}, {"b", 2}, {"c", 0}}),
              (std::map<std::string, std::int64_t>{{"b", 2}}));
}

TEST(ItemElements, WriteExactText) {
    using zedaridev::CellRange;
    using zedaridev::CellRef;
    EXPECT_EQ(mergeCellElements({CellRange(CellRef(2, 2)),
                                 CellRange(CellRef(2, 2), CellRef(9, 4), "Other")}),
              (std::vector<std::string>{"<mergeCell ref=\"B2\"/>",
                                        "<mergeCell ref=\"B2:D9\"/>"}));
    EXPECT_EQ(breakElements({3, 12}, 16383),
              (std::vector<std::string>{"<brk id=\"3\" max=\"16383\" man=\"1\"/>",
                                        "<brk id=\"12\" max=\"16383\" man=\"1\"/>"}));
    const WorkbookWriter::CachePlan plan{
        zedaridev::PivotCache(CellRange(CellRef(1, 1), CellRef(9, 3)), "Data", {}, std::nullopt,
                              false, std::nullopt),
        5, "xl/pivotCache/pivotCacheDefinition1.xml", std::nullopt, "rId9"};
    EXPECT_EQ(pivotCacheElements({plan}),
              std::vector<std::string>{"<pivotCache cacheId=\"5\" r:id=\"rId9\"/>"});
    EXPECT_TRUE(mergeCellElements({}).empty());
    EXPECT_TRUE(breakElements({}, 1048575).empty());
    EXPECT_TRUE(pivotCacheElements({}).empty());
}

} // namespace
} // namespace dovevadaz
