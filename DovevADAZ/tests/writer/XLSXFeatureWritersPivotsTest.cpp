/*
 * Runs planPivotParts over workbooks built in memory and checks the part paths, cache ids and
 * relationship ids it hands out. PivotPlanning does the planning in its constructor, and the tests
 * then read its plans, warnings and the grown set of taken paths. Tables come in two forms: new
 * ones that carry no part names, and ones that look as if read from a package and share a cache.
 * The last test leaves planning out and checks that a finished plan reaches the XML function with
 * its own cache id.
 */
#include "DovevADAZ/writer/XLSXFeatureWriters.h"

#include "DovevADAZ/writer/PivotPartXML.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRange;
using zedaridev::CellValue;
using zedaridev::PivotTable;
using zedaridev::Sheet;

// Two headers match the two columns of the source range, and the row and data fields are named
// after them. The result is dereferenced at once, so the arguments must stay ones that
// initFromSource accepts.
PivotTable newPivot(std::string name) {
    const std::vector<std::optional<CellValue>> headers = {CellValue::text("Region"),
                                                           CellValue::text("Amount")};
    return *PivotTable::initFromSource(CellRange(1, 1, 20, 2), "Data", headers, name, 3, 4,
                                       {"Region"}, {},
                                       {{"Amount", zedaridev::PivotDataField::Function::sum}}, {});
}

// A table as a read leaves it: its part, relationship and a cache with records.
PivotTable readPivot(std::string name, std::string partPath, std::string relationshipId) {
    PivotTable table = newPivot(std::move(name));
    table.partPath = std::move(partPath);
    table.relationshipId = std::move(relationshipId);
    // The cache values are fixed here instead of passed in, so two tables made by this function
    // claim the same cache id, definition and records, as tables sharing a cache do.
    table.cache.cacheId = 5;
    table.cache.definitionPath = "xl/pivotCache/pivotCacheDefinition3.xml";
    table.cache.recordsPath = "xl/pivotCache/pivotCacheRecords3.xml";
    table.cache.relationshipId = "rId9";
    // Having records is what earns a cache a records path in its plan; tables from newPivot set
    // none and get no such path.
    table.cache.recordsXML = zedaridev::ByteBuffer::copyOf(std::string_view("<records/>"));
    return table;
}

// Owns what planning reads and fills, so that a test can inspect it after the constructor returns.
// The kept parts stay empty in these tests, which leaves the taken paths as the one source of name
// clashes.
struct PivotPlanning {
    zedaridev::Workbook workbook;
    std::map<std::string, zedaridev::OpaquePart> kept;
    std::set<std::string> taken;
    WarningSink warnings;
    FeaturePlans plans;

    PivotPlanning(std::vector<Sheet> sheets, bool keptSource, std::set<std::string> takenPaths)
        : workbook(std::move(sheets))
        , taken(std::move(takenPaths)) {
        // The state works on the members themselves, not on copies: paths claimed during planning
        // show up in taken, and warnings in warnings.
        FeaturePlanningState state{kept, taken, warnings, keptSource};
        XLSXFeatureWriters writers(workbook);
        const std::span<const Sheet> all(workbook.sheets.begin(), workbook.sheets.end());
        planPivotParts(all, state, writers, plans);
    }
};

TEST(XLSXFeatureWritersPivots, NewTablesTakeTheFirstFreeNamesAndIds) {
    std::vector<Sheet> sheets = {Sheet("Data"), Sheet("Report")};
    PivotTable unplaced = newPivot("Empty");
    // With both lists cleared the table places no field, which is the condition for dropping it
    // with a warning.
    unplaced.rowFields.clear();
    unplaced.dataFields.clear();
    sheets[0].pivotTables.write() = {newPivot("A"), unplaced};
    sheets[1].pivotTables.write() = {newPivot("B")};
    // With pivotTable1.xml already taken, "A" must get pivotTable2.xml and "B" pivotTable3.xml.
    // Cache definitions are numbered apart from tables and still start at 1.
    const PivotPlanning planning(std::move(sheets), /*keptSource=*/false,
                                 {"xl/pivotTables/pivotTable1.xml"});

    ASSERT_EQ(planning.warnings.warnings.size(), 1U);
    const zedaridev::ConversionWarning &warning = planning.warnings.warnings[0];
    EXPECT_EQ(warning.message,
              "pivot table not written: pivot table \"Empty\" places no fields at all");
    EXPECT_EQ(warning.sheet, "Data");
    EXPECT_EQ(warning.kind, zedaridev::ConversionWarning::Kind::dropped);
    EXPECT_EQ(warning.subject, zedaridev::ConversionWarning::Subject::objects);

    ASSERT_EQ(planning.plans.caches.size(), 2U);
    // Numbering runs on across sheets. The dropped table sits between "A" and "B" but uses up no
    // path or cache id, so "B" follows directly with table 3 and cache 2.
    const struct Expected {
        std::size_t sheet;
        std::string path;
        std::int64_t cacheId;
        std::string definitionPath;
    } expected[] = {{0, "xl/pivotTables/pivotTable2.xml", 1,
                     "xl/pivotCache/pivotCacheDefinition1.xml"},
                    {1, "xl/pivotTables/pivotTable3.xml", 2,
                     "xl/pivotCache/pivotCacheDefinition2.xml"}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Expected &e = expected[i];
        // Plans are looked up by sheet index, then by position among the tables kept on that
        // sheet, while caches form one list for the whole workbook.
        const WorkbookWriter::PivotPlan &plan = planning.plans.pivots.at(e.sheet).at(0);
        EXPECT_EQ(plan.path, e.path);
        EXPECT_EQ(plan.cacheId, e.cacheId);
        EXPECT_EQ(plan.cacheDefinitionPath, e.definitionPath);
        EXPECT_EQ(plan.relationshipId, "");
        const WorkbookWriter::CachePlan &cache = planning.plans.caches[i];
        EXPECT_EQ(cache.cacheId, e.cacheId);
        EXPECT_EQ(cache.definitionPath, e.definitionPath);
        EXPECT_FALSE(cache.recordsPath);
        EXPECT_EQ(cache.relationshipId, "");
        // Planned paths must be claimed at once, or a later part could be given the same name.
        EXPECT_TRUE(planning.taken.contains(e.path) && planning.taken.contains(e.definitionPath));
    }
    // The dropped table leaves no empty entry behind in its sheet's plans.
    EXPECT_EQ(planning.plans.pivots.at(0).size(), 1U);
}

TEST(XLSXFeatureWritersPivots, TablesThatSharedACacheGetOneEach) {
    // In the first case only the cache clashes: table "B" keeps pivotTable8.xml and rId3, but id 5
    // and definition 3 belong to "A" by then, so it gets id 6 and definition 1. In the second,
    // taken paths push "A" to table 1 and definition 1, yet its id 5 and records 3 are free and
    // stay. In the third, new ids start at 6, past the 5 both tables carry, and the relationship
    // ids are emptied.
    const struct Case {
        std::string_view name;
        bool keptSource;
        std::set<std::string> taken;
        // Per table: path, cache id, definition, records, cache relationship, relationship.
        std::vector<std::vector<std::string>> plans;
    } cases[] = {
        {"kept source: the first keeps what it read, the second takes new names and ids",
         true,
         {},
         {{"xl/pivotTables/pivotTable7.xml", "5", "xl/pivotCache/pivotCacheDefinition3.xml",
           "xl/pivotCache/pivotCacheRecords3.xml", "rId9", "rId2"},
          {"xl/pivotTables/pivotTable8.xml", "6", "xl/pivotCache/pivotCacheDefinition1.xml",
           "xl/pivotCache/pivotCacheRecords1.xml", "rId9", "rId3"}}},
        {"kept source whose read paths are taken",
         true,
         {"xl/pivotTables/pivotTable7.xml", "xl/pivotCache/pivotCacheDefinition3.xml"},
         {{"xl/pivotTables/pivotTable1.xml", "5", "xl/pivotCache/pivotCacheDefinition1.xml",
           "xl/pivotCache/pivotCacheRecords3.xml", "rId9", "rId2"},
          {"xl/pivotTables/pivotTable8.xml", "6", "xl/pivotCache/pivotCacheDefinition2.xml",
           "xl/pivotCache/pivotCacheRecords1.xml", "rId9", "rId3"}}},
        {"another source: nothing read is reused but the records",
         false,
         {},
         {{"xl/pivotTables/pivotTable1.xml", "6", "xl/pivotCache/pivotCacheDefinition1.xml",
           "xl/pivotCache/pivotCacheRecords1.xml", "", ""},
          {"xl/pivotTables/pivotTable2.xml", "7", "xl/pivotCache/pivotCacheDefinition2.xml",
           "xl/pivotCache/pivotCacheRecords2.xml", "", ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Sheet> sheets = {Sheet("Data")};
        sheets[0].pivotTables.write() = {
            readPivot("A", "xl/pivotTables/pivotTable7.xml", "rId2"),
            readPivot("B", "xl/pivotTables/pivotTable8.xml", "rId3")};
        const PivotPlanning planning(std::move(sheets), c.keptSource, c.taken);
        EXPECT_TRUE(planning.warnings.warnings.empty());
        // Two caches are expected although both tables name the same one, and they come in table
        // order, so index i fits both lists.
        ASSERT_EQ(planning.plans.caches.size(), 2U);
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const WorkbookWriter::PivotPlan &plan = planning.plans.pivots.at(0).at(i);
            const WorkbookWriter::CachePlan &cache = planning.plans.caches[i];
            const std::vector<std::string> &e = c.plans[i];
            EXPECT_EQ(plan.path, e[0]);
            EXPECT_EQ(std::to_string(plan.cacheId), e[1]);
            // The table and its cache are written from separate plans, so id and definition path
            // must agree in both or the table would point at a different cache.
            EXPECT_EQ(cache.cacheId, plan.cacheId);
            EXPECT_EQ(plan.cacheDefinitionPath, e[2]);
            EXPECT_EQ(cache.definitionPath, e[2]);
            EXPECT_EQ(cache.recordsPath, e[3]);
            EXPECT_EQ(cache.relationshipId, e[4]);
            EXPECT_EQ(plan.relationshipId, e[5]);
            // The record bytes travel with each cache even where its paths and ids are new.
            EXPECT_EQ(cache.cache.recordsXML, plan.pivot.cache.recordsXML);
        }
    }
}

TEST(XLSXFeatureWritersPivots, WritesThePlannedDefinition) {
    zedaridev::Workbook workbook;
    XLSXFeatureWriters writers(workbook);
    EXPECT_TRUE(writers.writes(WorkbookWriter::SheetObjectWriters::Record::pivotTables));
    // Built by hand with cache id 4, so the comparison below shows that the id written is the
    // plan's.
    const WorkbookWriter::PivotPlan plan{newPivot("P"), "xl/pivotTables/pivotTable1.xml", 4,
                                         "xl/pivotCache/pivotCacheDefinition1.xml", ""};
    EXPECT_EQ(writers.pivotTableDefinitionXML(plan), pivotTableDefinitionXML(plan.pivot, 4));
}

} // namespace
} // namespace dovevadaz
