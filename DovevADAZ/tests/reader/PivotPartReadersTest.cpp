/*
 * Reads one stored package with readWorkbookPackage and checks how pivot tables get their caches.
 * The workbook part lists caches by cacheId and relationship id, the sheet's relationships lead to
 * the table parts, and each table's own cacheId picks its cache. The outcome is then checked in
 * three places: the warnings, the tables on the sheet, and the parts still kept with the workbook.
 */
#include "DovevADAZ/reader/PivotPartReaders.h"

#include "DovevADAZ/tests/reader/TestPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using namespace testsupport;

// Only the field name varies, which lets a test tell which definition was read. The r:id is rId1,
// the id under which the relationships of def.xml name the records part.
std::string cacheXML(std::string_view field) {
    return "<pivotCacheDefinition xmlns=\"" + mainNamespace + "\" xmlns:r=\""
           + relationshipNamespace
           + "\" r:id=\"rId1\"><cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:B3\" "
             "sheet=\"Data\"/></cacheSource><cacheFields count=\"1\"><cacheField name=\""
           + std::string(field) + "\" numFmtId=\"0\"><sharedItems/></cacheField></cacheFields>"
           + "</pivotCacheDefinition>";
}

std::string tableXML(std::string_view name, std::string_view cacheId) {
    return "<pivotTableDefinition xmlns=\"" + mainNamespace + "\" name=\"" + std::string(name)
           + "\" cacheId=\"" + std::string(cacheId) + "\"/>";
}

// A workbook listing four caches (one read, one malformed, one without its relationship, and
// a second entry for id 4 that replaces the first) and a sheet with four pivot tables.
TEST(PivotPartReaders, AttachCachesByIdConsumeThePartsAndWarnAboutBadOnes) {
    // The count of 3 disagrees with the single record. The bytes kept are compared with this text
    // at the end, so the records must come through unchanged.
    const std::string records = "<pivotCacheRecords count=\"3\"><r><x v=\"0\"/></r></pivotCacheRecords>";
    const zedaridev::ByteBuffer package = storedPackage({
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + mainNamespace + "\" xmlns:r=\"" + relationshipNamespace
             + "\"><sheets><sheet name=\"S\" r:id=\"w1\"/></sheets><pivotCaches>"
               "<pivotCache cacheId=\"4\" r:id=\"c0\"/><pivotCache cacheId=\"5\" r:id=\"c2\"/>"
               "<pivotCache cacheId=\"6\" r:id=\"missing\"/><pivotCache cacheId=\"4\" "
               "r:id=\"c1\"/></pivotCaches></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         relationshipsXML({{"w1", "worksheet", "worksheets/1.xml"},
                           {"c0", "pivotCacheDefinition", "pivotCache/first.xml"},
                           {"c1", "pivotCacheDefinition", "pivotCache/def.xml"},
                           {"c2", "pivotCacheDefinition", "pivotCache/broken.xml"}})},
        {"xl/worksheets/1.xml", worksheetXML("<sheetData/>")},
        {"xl/worksheets/_rels/1.xml.rels",
         relationshipsXML({{"p1", "pivotTable", "../pivotTables/a.xml"},
                           {"p2", "pivotTable", "../pivotTables/b.xml"},
                           {"p3", "pivotTable", "../pivotTables/gone.xml"},
                           {"p4", "pivotTable", "/xl/pivotTables/c.xml"}})},
        {"xl/pivotTables/a.xml", tableXML("Sales", "4")},
        {"xl/pivotTables/_rels/a.xml.rels",
         relationshipsXML({{"rId1", "pivotCacheDefinition", "../pivotCache/def.xml"}})},
        {"xl/pivotTables/b.xml", "<pivotTableDefinition name=\"x\""},
        {"xl/pivotTables/c.xml", tableXML("Orphan", "6")},
        {"xl/pivotCache/first.xml", cacheXML("Replaced")},
        {"xl/pivotCache/def.xml", cacheXML("Region")},
        {"xl/pivotCache/_rels/def.xml.rels",
         relationshipsXML({{"rId1", "pivotCacheRecords", "rec/records.xml"}})},
        {"xl/pivotCache/rec/records.xml", records},
        {"xl/pivotCache/broken.xml", "<pivotCacheDefinition><cacheSource>"},
    });
    const WorkbookReadOutcome read = readWorkbookPackage(package, {});

    std::vector<std::string> messages;
    for (const zedaridev::ConversionWarning &warning : read.warnings)
        messages.push_back(warning.message);
    // The whole list is compared, so it also shows that the missing workbook relationship, the
    // absent gone.xml and the unmatched id of Orphan give no warning, and that the cache's message
    // comes before the table's.
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "xl/pivotCache/broken.xml could not be parsed; the pivot cache it describes "
                  "was skipped",
                  "xl/pivotTables/b.xml could not be parsed; the pivot table it describes was "
                  "skipped"}));

    const std::vector<zedaridev::PivotTable> &tables = *read.workbook.sheets[0].pivotTables;
    // Of the relationships p1 to p4, b.xml is malformed and gone.xml has no part, which leaves
    // a.xml and c.xml. The assertion ends the test before the indexing below could run past the
    // end.
    ASSERT_EQ(tables.size(), 2U);
    const zedaridev::PivotTable &sales = tables[0];
    EXPECT_EQ(sales.name, "Sales");
    EXPECT_EQ(sales.partPath, "xl/pivotTables/a.xml");
    EXPECT_EQ(sales.relationshipId, "p1");
    const zedaridev::PivotCache &cache = sales.cache;
    ASSERT_EQ(cache.fields.size(), 1U);
    // Region comes from def.xml; the earlier entry for id 4 would have given Replaced.
    EXPECT_EQ(cache.fields[0].name, "Region");
    EXPECT_EQ(cache.sourceSheet, "Data");
    EXPECT_EQ(cache.cacheId, 4);
    // This is the id from the workbook's relationships, not the rId1 by which the table's own
    // relationships name the same definition.
    EXPECT_EQ(cache.relationshipId, "c1");
    EXPECT_EQ(cache.definitionPath, "xl/pivotCache/def.xml");
    // The target rec/records.xml is resolved against the directory of the definition,
    // xl/pivotCache.
    EXPECT_EQ(cache.recordsPath, "xl/pivotCache/rec/records.xml");
    ASSERT_TRUE(cache.recordsXML);
    EXPECT_EQ(cache.recordsXML->view(), records);

    // A cache id that names no read cache leaves the placeholder.
    EXPECT_EQ(tables[1].name, "Orphan");
    EXPECT_TRUE(tables[1].cache.fields.empty());
    EXPECT_FALSE(tables[1].cache.cacheId);

    // Every table part read is consumed, the malformed one too, and the cache parts a table
    // was read with; caches no table took stay kept.
    const auto &kept = read.workbook.preserved->parts;
    for (const char *part : {"xl/pivotTables/a.xml", "xl/pivotTables/_rels/a.xml.rels",
                             "xl/pivotTables/b.xml", "xl/pivotTables/c.xml",
                             "xl/pivotCache/def.xml", "xl/pivotCache/_rels/def.xml.rels",
                             "xl/pivotCache/rec/records.xml"})
        EXPECT_FALSE(kept.contains(part)) << part;
    // The first definition lost id 4 to the later entry and the broken one gave no cache, so no
    // table took either. A malformed cache part thus stays kept, while the malformed table part
    // b.xml does not.
    for (const char *part : {"xl/pivotCache/first.xml", "xl/pivotCache/broken.xml"})
        EXPECT_TRUE(kept.contains(part)) << part;
}

} // namespace
} // namespace dovevadaz
