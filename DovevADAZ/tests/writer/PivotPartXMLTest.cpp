/*
 * Checks the XML text produced for pivot table definitions, pivot cache definitions and the
 * cache's relationships part. Most cases follow one path: a small source part goes through
 * SAXDriver into a parser, the parsed model goes to the writer function, and the resulting string
 * is compared whole with the expected one. Attribute order, counts, escaping and the form of empty
 * elements therefore all matter. Expected strings are put together from the shared constants and
 * root helpers below, so a change to a fixed attribute in the writer is followed up in one place.
 * Two tests look at the parsers directly, for ids and defaults that the written text doesn't show.
 */
#include "DovevADAZ/writer/PivotPartXML.h"

#include "DovevADAZ/reader/PivotCacheParser.h"
#include "DovevADAZ/reader/PivotTableParser.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace dovevadaz {
namespace {

// The default namespace of both pivot roots. It appears in the sources as well as in the expected
// text.
const std::string mainURI = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Has two uses: bound to the r prefix on a cache definition's root, and, with "/pivotCacheRecords"
// appended, as the relationship type in the last test.
const std::string relationshipsURI =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The root a table written with cache id 3 starts with, up to its caption and after it.
std::string tableRoot(std::string_view name = "PivotTable", std::string_view caption = "Values",
                      std::string_view declarations = "", std::string_view tail = "") {
    // Declarations land directly after the default namespace, while tail lands after the last
    // fixed attribute. Both are pasted in unchanged, so each needs its own leading space, and name
    // and caption must arrive already escaped. The fixed attributes win over the source: a part
    // with outline="0" compact="0" cacheId="9" is still expected with outline="1" and cacheId="3",
    // and only compact="0" turns up in the tail.
    return "<pivotTableDefinition xmlns=\"" + mainURI + "\"" + std::string(declarations)
           + " name=\"" + std::string(name)
           + "\" cacheId=\"3\" applyNumberFormats=\"0\" applyBorderFormats=\"0\" "
             "applyFontFormats=\"0\" applyPatternFormats=\"0\" applyAlignmentFormats=\"0\" "
             "applyWidthHeightFormats=\"1\" dataCaption=\""
           + std::string(caption)
           + "\" updatedVersion=\"8\" minRefreshableVersion=\"3\" createdVersion=\"8\" "
             "itemPrintTitles=\"1\" useAutoFormatting=\"1\" indent=\"0\" outline=\"1\" "
             "outlineData=\"1\" multipleFieldFilters=\"0\""
           + std::string(tail) + ">";
}

// Expected when the source has no location, or one whose ref isn't accepted as a range. In the
// second case its offsets are dropped too: ref="A:C" with firstHeaderRow="4" still gives 1, 2, 1.
// With a usable ref, each offset falls back by itself: firstHeaderRow="x" becomes 1 while
// firstDataRow="3" and firstDataCol="0" stay.
const std::string defaultLocation =
    "<location ref=\"A1\" firstHeaderRow=\"1\" firstDataRow=\"2\" firstDataCol=\"1\"/>";
// What a field read without items turns into: one default item and no axis attribute. The source
// for it says axis="axisrow", which isn't recognised because the spelling differs in case from
// axisRow.
const std::string onePlainField =
    "<pivotFields count=\"1\"><pivotField><items count=\"1\"><item t=\"default\"/></items>"
    "</pivotField></pivotFields>";

// Reads a table part and writes it with cache id 3, the id that tableRoot expects. The id is an
// argument of the writer and not taken from the table, so a cacheId in the source has no effect on
// the result.
std::string tableWritten(std::string_view part) {
    PivotTableParser parser;
    zedaridev::SAXDriver::parseData(part, "xl/pivotTables/pivotTable1.xml", parser);
    // A gtest ASSERT can't be used in a function that returns a value, so this only records the
    // failure. The conditional below then keeps an empty optional from being dereferenced, and the
    // empty string it returns makes the caller's comparison fail as well.
    EXPECT_TRUE(parser.table().has_value());
    return parser.table() ? pivotTableDefinitionXML(*parser.table(), 3) : std::string();
}

// Each source part read and written again; the written text is compared whole.
TEST(PivotTableDefinitionXML, ReadPartsAreWrittenFromTheModel) {
    // Left without its closing bracket so that a case can add attributes first and then end the
    // tag with "/>" or open it with ">".
    const std::string root = "<pivotTableDefinition xmlns=\"" + mainURI + "\"";
    const struct Case {
        std::string_view name;
        // These two are owning strings because they are joined at run time; a view of such a
        // temporary would dangle. The name can be a view since it points at a literal.
        std::string source;
        // Counts here come from what survived reading, not from the source. Items declared as
        // count="9" but holding three are written as 3, and rowFields count="5" with x="1", no x
        // and x="a" leaves one field and count="1". Defaults are sometimes spelled out and
        // sometimes left off: a page field without hier gains hier="-1", whereas a data field
        // whose subtotal is "median" falls back to sum and gets no subtotal attribute.
        std::string written;
    } cases[] = {
        {"no attributes and no children", root + "/>",
         tableRoot() + defaultLocation + "<pivotFields count=\"0\"></pivotFields>"
             + "</pivotTableDefinition>"},
        {"grand totals: false hides, other text shows",
         root + " name=\"P\" dataCaption=\"Data\" rowGrandTotals=\"false\" colGrandTotals=\"no\"/>",
         tableRoot("P", "Data", "", " rowGrandTotals=\"0\"") + defaultLocation
             + "<pivotFields count=\"0\"></pivotFields></pivotTableDefinition>"},
        {"kept root attributes follow the fixed ones in name order, never twice; prefixes "
         "stay declared",
         root
             + " xmlns:mc=\"urn:mc\" mc:Ignorable=\"xr\" xmlns:xr=\"urn:xr\" xr:uid=\"{1}\" "
               "outline=\"0\" compact=\"0\" cacheId=\"9\"/>",
         tableRoot("PivotTable", "Values", " xmlns:mc=\"urn:mc\" xmlns:xr=\"urn:xr\"",
                   " compact=\"0\" mc:Ignorable=\"xr\" xr:uid=\"{1}\"")
             + defaultLocation + "<pivotFields count=\"0\"></pivotFields></pivotTableDefinition>"},
        {"a location that is no range stays at its default; one that is keeps its counts",
         root + "><location ref=\"A:C\" firstHeaderRow=\"4\"/></pivotTableDefinition>",
         tableRoot() + defaultLocation + "<pivotFields count=\"0\"></pivotFields>"
             + "</pivotTableDefinition>"},
        {"location with page counts and unreadable offsets",
         root
             + "><location ref=\"B3:E20\" firstHeaderRow=\"x\" firstDataRow=\"3\" "
               "firstDataCol=\"0\" rowPageCount=\"2\" colPageCount=\"1\"/>"
               "</pivotTableDefinition>",
         tableRoot()
             + "<location ref=\"B3:E20\" firstHeaderRow=\"1\" firstDataRow=\"3\" "
               "firstDataCol=\"0\" rowPageCount=\"2\" colPageCount=\"1\"/>"
             + "<pivotFields count=\"0\"></pivotFields></pivotTableDefinition>"},
        {"a field without items gets the default item; an unknown axis is none",
         root
             + "><pivotFields count=\"1\"><pivotField axis=\"axisrow\"/></pivotFields>"
               "</pivotTableDefinition>",
         tableRoot() + defaultLocation + onePlainField + "</pivotTableDefinition>"},
        {"field attributes, items and children other than items are kept",
         root
             + "><pivotFields><pivotField name=\"Region\" axis=\"axisRow\" dataField=\"true\" "
               "showAll=\"0\" defaultSubtotal=\"0\" compact=\"0\" outline=\"0\"><items "
               "count=\"9\"><item x=\"1\" sd=\"0\"/><item x=\"0\" h=\"1\"/><item "
               "t=\"default\"/></items><autoSortScope><pivotArea/></autoSortScope>"
               "<extLst><ext uri=\"u\"/></extLst></pivotField></pivotFields>"
               "</pivotTableDefinition>",
         tableRoot() + defaultLocation
             + "<pivotFields count=\"1\"><pivotField name=\"Region\" axis=\"axisRow\" "
               "dataField=\"1\" defaultSubtotal=\"0\" compact=\"0\" outline=\"0\"><items "
               "count=\"3\"><item x=\"1\" sd=\"0\"/><item x=\"0\" h=\"1\"/><item "
               "t=\"default\"/></items><autoSortScope><pivotArea/></autoSortScope>"
               "<extLst><ext uri=\"u\"/></extLst></pivotField></pivotFields>"
               "</pivotTableDefinition>"},
        {"row and column fields, the values field as -2, a field without x dropped",
         root
             + "><rowFields count=\"5\"><field x=\"1\"/><field/><field x=\"a\"/></rowFields>"
               "<colFields><field x=\"-2\"/></colFields><pageFields><field x=\"7\"/></pageFields>"
               "</pivotTableDefinition>",
         tableRoot() + defaultLocation
             + "<pivotFields count=\"0\"></pivotFields><rowFields count=\"1\"><field "
               "x=\"1\"/></rowFields><colFields count=\"1\"><field x=\"-2\"/></colFields>"
               "</pivotTableDefinition>"},
        {"page fields keep their other attributes and an OLAP hierarchy",
         root
             + "><pageFields><pageField fld=\"2\" item=\"4\" name=\"Year\" cap=\"c\"/>"
               "<pageField fld=\"1\" hier=\"5\"/><pageField item=\"1\"/></pageFields>"
               "</pivotTableDefinition>",
         tableRoot() + defaultLocation
             + "<pivotFields count=\"0\"></pivotFields><pageFields count=\"2\"><pageField "
               "fld=\"2\" item=\"4\" name=\"Year\" hier=\"-1\" cap=\"c\"/><pageField fld=\"1\" "
               "hier=\"5\"/></pageFields></pivotTableDefinition>"},
        {"data fields: unknown function is sum, no fld is dropped, others kept",
         root
             + "><dataFields><dataField name=\"Sum of A\" fld=\"1\" subtotal=\"median\" "
               "baseField=\"0\" baseItem=\"2\" numFmtId=\"4\" showDataAs=\"percent\" "
               "xr:uid=\"{u}\"/><dataField fld=\"0\" subtotal=\"countNums\"/><dataField "
               "name=\"lost\"/></dataFields></pivotTableDefinition>",
         tableRoot() + defaultLocation
             + "<pivotFields count=\"0\"></pivotFields><dataFields count=\"2\"><dataField "
               "name=\"Sum of A\" fld=\"1\" showDataAs=\"percent\" baseField=\"0\" "
               "baseItem=\"2\" numFmtId=\"4\" xr:uid=\"{u}\"/><dataField fld=\"0\" "
               "subtotal=\"countNums\"/></dataFields></pivotTableDefinition>"},
        {"data fields keep their children; a dropped one's children go with it",
         root
             + "><dataFields><dataField fld=\"0\"><extLst><ext uri=\"{u}\"><x14:dataField "
               "xmlns:x14=\"urn:x14\" pivotShowAs=\"difference\"/></ext></extLst></dataField>"
               "<dataField name=\"lost\"><extLst/></dataField><dataField fld=\"1\"/>"
               "</dataFields></pivotTableDefinition>",
         tableRoot() + defaultLocation
             + "<pivotFields count=\"0\"></pivotFields><dataFields count=\"2\"><dataField "
               "fld=\"0\"><extLst><ext uri=\"{u}\"><x14:dataField xmlns:x14=\"urn:x14\" "
               "pivotShowAs=\"difference\"/></ext></extLst></dataField><dataField fld=\"1\"/>"
               "</dataFields></pivotTableDefinition>"},
        {"style information without showLastColumn writes it as 0",
         root
             + "><pivotTableStyleInfo name=\"PivotStyleLight16\" showRowHeaders=\"1\" "
               "showColHeaders=\"true\" showRowStripes=\"0\"/></pivotTableDefinition>",
         tableRoot() + defaultLocation
             + "<pivotFields count=\"0\"></pivotFields><pivotTableStyleInfo "
               "name=\"PivotStyleLight16\" showRowHeaders=\"1\" showColHeaders=\"1\" "
               "showRowStripes=\"0\" showColStripes=\"0\" showLastColumn=\"0\"/>"
               "</pivotTableDefinition>"},
        {"unmodelled children go to their schema places, unknown names last",
         root
             + "><extLst><ext/></extLst><x:custom xmlns:x=\"urn:x\"/><colItems/>"
               "<rowItems count=\"1\"><i/></rowItems><rowFields><field x=\"0\"/></rowFields>"
               "<colFields><field x=\"-2\"/></colFields></pivotTableDefinition>",
         tableRoot() + defaultLocation
             + "<pivotFields count=\"0\"></pivotFields><rowFields count=\"1\"><field "
               "x=\"0\"/></rowFields><rowItems count=\"1\"><i/></rowItems><colFields "
               "count=\"1\"><field x=\"-2\"/></colFields><colItems/><extLst><ext/></extLst>"
               "<x:custom xmlns:x=\"urn:x\"/></pivotTableDefinition>"},
        {"names and captions are escaped",
         root + " name=\"A&amp;B &quot;1&quot;\" dataCaption=\"&lt;V&gt;\"/>",
         tableRoot("A&amp;B &quot;1&quot;", "&lt;V&gt;") + defaultLocation
             + "<pivotFields count=\"0\"></pivotFields></pivotTableDefinition>"},
    };
    for (const Case &c : cases) {
        // Puts the case name into a failure message, since all cases share the one expectation
        // below.
        SCOPED_TRACE(c.name);
        // A non-fatal check, so one wrong case doesn't hide the results of those after it.
        EXPECT_EQ(tableWritten(c.source), c.written);
    }
}

TEST(PivotTableParser, ReadsCacheIdAndNoTableWithoutRoot) {
    PivotTableParser parser;
    // The root has a cacheId and nothing else, so whatever is checked on the table below is a
    // default.
    zedaridev::SAXDriver::parseData(std::string_view("<pivotTableDefinition cacheId=\"12\"/>"),
                                    "t.xml", parser);
    // The id is asked of the parser, not of the table it built.
    EXPECT_EQ(parser.cacheId(), 12);
    // Fatal on purpose: the lines below dereference the table.
    ASSERT_TRUE(parser.table());
    // Both grand totals count as shown when their attributes are absent. This is why tableRoot has
    // no rowGrandTotals or colGrandTotals, and a case that hides one has to add it through the
    // tail.
    EXPECT_TRUE(parser.table()->showsRowGrandTotals && parser.table()->showsColumnGrandTotals);
    // Reading the table part alone leaves the cache without fields.
    EXPECT_EQ(parser.table()->cache.fields.size(), 0U);
    // A table whose cache definition hasn't been read starts out refreshing on load. That differs
    // from a definition that was read: without refreshOnLoad in the source, the cache cases below
    // expect none in the written text.
    EXPECT_TRUE(parser.table()->cache.refreshesOnLoad);

    // A new parser, so the 12 read above can't be mistaken for a result of this part.
    PivotTableParser other;
    zedaridev::SAXDriver::parseData(std::string_view("<pivotTableDefinition cacheId=\"x\"/>"),
                                    "t.xml", other);
    // An unreadable id must come back as no id at all. A fallback such as 0 would look like a real
    // cache id.
    EXPECT_FALSE(other.cacheId());
}

// Reads a cache definition and writes it with the records id given by the caller. An id in the
// source isn't reused: a part with r:id="rId7" written with "rId1" has rId1. With no id, the r:id
// attribute is left out and saveData="0" is added at the end of the root.
std::string cacheWritten(std::string_view part, std::optional<std::string_view> recordsId) {
    PivotCacheParser parser;
    zedaridev::SAXDriver::parseData(part, "xl/pivotCache/pivotCacheDefinition1.xml", parser);
    return pivotCacheDefinitionXML(parser.cache(), recordsId);
}

// The parameters are in the opposite order to the output: declarations are written before
// attributes. Both need a leading space of their own, as in tableRoot.
std::string cacheRoot(std::string_view attributes, std::string_view declarations = "") {
    return "<pivotCacheDefinition xmlns=\"" + mainURI + "\" xmlns:r=\"" + relationshipsURI + "\""
           + std::string(declarations) + std::string(attributes) + ">";
}

// Written when the source part names no source: cell A1 and an empty sheet name. A source given by
// name loses the ref but keeps sheet="".
const std::string defaultSource =
    "<cacheSource type=\"worksheet\"><worksheetSource ref=\"A1\" sheet=\"\"/></cacheSource>";
// An empty list is still written, as an opening and a closing tag. A self-closing element would
// mean the same in XML but fail the text comparison.
const std::string noFields = "<cacheFields count=\"0\"></cacheFields>";
// These stand between recordCount and the attributes that follow, such as refreshOnLoad, and they
// replace values from the source: createdVersion="3" is written as 8.
const std::string fixedVersions =
    " createdVersion=\"8\" refreshedVersion=\"8\" minRefreshableVersion=\"3\"";

// Covers the root attributes, the three kinds of source (range, name, external), and fields with
// their shared items. A source that isn't a worksheet one is expected back exactly as it was read.
TEST(PivotCacheDefinitionXML, ReadPartsAreWrittenFromTheModel) {
    const std::string root = "<pivotCacheDefinition xmlns=\"" + mainURI + "\" xmlns:r=\""
                             + relationshipsURI + "\"";
    // Stops inside the sharedItems start tag, so each case decides whether attributes, ">" or "/>"
    // come next.
    const std::string field = "<cacheFields><cacheField name=\"F\"><sharedItems";
    // Closes both the source and the expected text, as the end is the same on either side. Cases
    // with items must close sharedItems themselves before adding it.
    const std::string fieldEnd = "</cacheField></cacheFields></pivotCacheDefinition>";
    // Has numFmtId="0" although the matching source has no such attribute, because the writer
    // states the default.
    const std::string writtenField = "<cacheFields count=\"1\"><cacheField name=\"F\" "
                                     "numFmtId=\"0\"><sharedItems";
    const struct Case {
        std::string_view name;
        std::string source;
        // Empty only in the first case, which covers a cache without records. The other cases pass
        // "rId1" and so expect r:id as the first attribute after the declarations.
        std::optional<std::string_view> recordsId;
        // In the long item case the source says count="99" and holds twelve elements. The unknown
        // x is dropped, so count="11" is written. There "2024-03-01" gains T00:00:00, "12:30:00"
        // has no date and turns into a text item, "abc" becomes 0 and "1.5e3" becomes 1500.
        // Elements nested in an item stay its children and aren't counted: five outer items, one
        // of them holding another s, give count="5". A field with no items gets
        // containsSemiMixedTypes="0" and containsString="0" in place of a count.
        std::string written;
    } cases[] = {
        {"no attributes: refreshed by this program, no records, no data saved", root + "/>",
         std::nullopt,
         cacheRoot(" refreshedBy=\"Corvane\" recordCount=\"0\"" + fixedVersions + " saveData=\"0\"")
             + defaultSource + noFields + "</pivotCacheDefinition>"},
        {"with records: r:id first; ids and declarations are not kept as attributes, fixed "
         "values win",
         root
             + " xmlns:x=\"urn:x\" r:id=\"rId7\" x:id=\"9\" refreshedBy=\"Ann\" "
               "recordCount=\"12\" refreshOnLoad=\"true\" createdVersion=\"3\" "
               "upgradeOnRefresh=\"1\"/>",
         "rId1",
         cacheRoot(" r:id=\"rId1\" refreshedBy=\"Ann\" recordCount=\"12\"" + fixedVersions
                       + " refreshOnLoad=\"1\" upgradeOnRefresh=\"1\"",
                   " xmlns:x=\"urn:x\"")
             + defaultSource + noFields + "</pivotCacheDefinition>"},
        {"a named source keeps the default range and writes name and an empty sheet",
         root
             + "><cacheSource type=\"worksheet\"><worksheetSource name=\"Sales\"/>"
               "</cacheSource></pivotCacheDefinition>",
         "rId1",
         cacheRoot(" r:id=\"rId1\" refreshedBy=\"Corvane\" recordCount=\"0\"" + fixedVersions)
             + "<cacheSource type=\"worksheet\"><worksheetSource name=\"Sales\" sheet=\"\"/>"
               "</cacheSource>"
             + noFields + "</pivotCacheDefinition>"},
        {"a range source is written without its sheet prefix",
         root
             + "><cacheSource type=\"worksheet\"><worksheetSource ref=\"Data!$A$1:$C$9\" "
               "sheet=\"Data &amp; more\"/></cacheSource></pivotCacheDefinition>",
         "rId1",
         cacheRoot(" r:id=\"rId1\" refreshedBy=\"Corvane\" recordCount=\"0\"" + fixedVersions)
             + "<cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:C9\" sheet=\"Data "
               "&amp; more\"/></cacheSource>"
             + noFields + "</pivotCacheDefinition>"},
        {"an external source is kept whole",
         root
             + "><cacheSource type=\"external\" connectionId=\"1\"/><extLst><ext/></extLst>"
               "</pivotCacheDefinition>",
         "rId1",
         cacheRoot(" r:id=\"rId1\" refreshedBy=\"Corvane\" recordCount=\"0\"" + fixedVersions)
             + "<cacheSource type=\"external\" connectionId=\"1\"/>" + noFields
             + "<extLst><ext/></extLst></pivotCacheDefinition>"},
        {"items: a date at midnight, a time as text, an unreadable number as 0",
         root + ">" + field
             + " count=\"99\" containsDate=\"1\"><d v=\"2024-03-01\"/><d v=\"12:30:00\"/>"
               "<d v=\"2024-03-01T08:05:06.250\"/><n v=\"abc\"/><n v=\"1.5e3\"/><b v=\"true\"/>"
               "<b v=\"0\"/><e v=\"#N/A\"/><m/><s v=\"a&lt;b\"/><s/><x v=\"1\"/></sharedItems>"
             + fieldEnd,
         "rId1",
         cacheRoot(" r:id=\"rId1\" refreshedBy=\"Corvane\" recordCount=\"0\"" + fixedVersions)
             + defaultSource + writtenField
             + " containsDate=\"1\" count=\"11\"><d v=\"2024-03-01T00:00:00\"/><s "
               "v=\"12:30:00\"/><d v=\"2024-03-01T08:05:06.250\"/><n v=\"0\"/><n v=\"1500\"/><b "
               "v=\"1\"/><b v=\"0\"/><e v=\"#N/A\"/><m/><s v=\"a&lt;b\"/><s v=\"\"/>"
               "</sharedItems>"
             + fieldEnd},
        {"items keep their other attributes and children, an item inside one among them",
         root + ">" + field
             + "><s v=\"[Y].&amp;[1]\" c=\"CY 2001\" u=\"1\"><x v=\"0\"/><x v=\"2\"/></s>"
               "<n v=\"3\" in=\"1\"/><m u=\"1\"/><d v=\"12:30:00\" c=\"noon\"/><s "
               "v=\"a\"><s v=\"b\"/></s></sharedItems>"
             + fieldEnd,
         "rId1",
         cacheRoot(" r:id=\"rId1\" refreshedBy=\"Corvane\" recordCount=\"0\"" + fixedVersions)
             + defaultSource + writtenField
             + " count=\"5\"><s v=\"[Y].&amp;[1]\" c=\"CY 2001\" u=\"1\"><x v=\"0\"/><x "
               "v=\"2\"/></s><n v=\"3\" in=\"1\"/><m u=\"1\"/><s v=\"12:30:00\" "
               "c=\"noon\"/><s v=\"a\"><s v=\"b\"/></s></sharedItems>"
             + fieldEnd},
        {"a field with neither shared-item attributes nor items",
         root + ">" + field + "/>" + fieldEnd, "rId1",
         cacheRoot(" r:id=\"rId1\" refreshedBy=\"Corvane\" recordCount=\"0\"" + fixedVersions)
             + defaultSource + writtenField + " containsSemiMixedTypes=\"0\" containsString=\"0\"/>"
             + fieldEnd},
        {"field attributes and children other than shared items are kept",
         root
             + "><cacheFields><cacheField name=\"Day\" numFmtId=\"14\" databaseField=\"0\">"
               "<sharedItems count=\"0\"/><fieldGroup base=\"0\"><rangePr/></fieldGroup>"
               "</cacheField></cacheFields></pivotCacheDefinition>",
         "rId1",
         cacheRoot(" r:id=\"rId1\" refreshedBy=\"Corvane\" recordCount=\"0\"" + fixedVersions)
             + defaultSource
             + "<cacheFields count=\"1\"><cacheField name=\"Day\" numFmtId=\"14\" "
               "databaseField=\"0\"><sharedItems containsSemiMixedTypes=\"0\" "
               "containsString=\"0\"/><fieldGroup base=\"0\"><rangePr/></fieldGroup>"
             + fieldEnd},
        {"a field inside another replaces it, and items outside shared items are ignored",
         root
             + "><cacheFields><cacheField name=\"outer\"><s v=\"lost\"/><cacheField "
               "name=\"F\"><sharedItems><n v=\"2\"/></sharedItems></cacheField></cacheField>"
               "</cacheFields></pivotCacheDefinition>",
         "rId1",
         cacheRoot(" r:id=\"rId1\" refreshedBy=\"Corvane\" recordCount=\"0\"" + fixedVersions)
             + defaultSource + writtenField + " count=\"1\"><n v=\"2\"/></sharedItems>" + fieldEnd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The writer is given the same records id that the expected root was built with; the two
        // must be changed together.
        EXPECT_EQ(cacheWritten(c.source, c.recordsId), c.written);
    }
}

// The id that leads to the records is normally r:id, but a file may bind the relationships
// namespace to another prefix, so rel:id is accepted too. A plain id without a prefix is not a
// relationship id and stays an ordinary attribute.
TEST(PivotCacheParser, RecordsRelationshipIdFallsBackToAnyIdAttribute) {
    const struct Case {
        std::string_view name;
        // The prefixes are used here without being declared, so these cases also depend on the
        // reader accepting undeclared prefixes.
        std::string_view source;
        std::optional<std::string> id;
        // The attributes expected to remain on the cache. Prefixed ids must not be among them,
        // even one that wasn't chosen: with r:id="rId2" and x:id="rId9" the map is empty. If they
        // stayed, the writer would put stale ids back on the root.
        std::map<std::string, std::string> kept;
    } cases[] = {
        {"r:id", "<pivotCacheDefinition r:id=\"rId2\" x:id=\"rId9\"/>", "rId2", {}},
        {"another prefix", "<pivotCacheDefinition rel:id=\"rId4\"/>", "rId4", {}},
        {"none", "<pivotCacheDefinition id=\"rId4\"/>", std::nullopt, {{"id", "rId4"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PivotCacheParser parser;
        zedaridev::SAXDriver::parseData(c.source, "c.xml", parser);
        EXPECT_EQ(parser.recordsRelationshipId(), c.id);
        EXPECT_EQ(parser.cache().otherAttributes, c.kept);
    }
}

TEST(PivotCacheRelationshipsXML, PointsAtTheRecordsFromTheDefinitionsFolder) {
    // Both parts are in xl/pivotCache, so the target is just the file name, which a relationship
    // resolves against the folder of the part that owns it. The Id is rId1, the same id the cache
    // cases above pass as the records id; the definition's r:id has to match it for the records to
    // be found.
    EXPECT_EQ(pivotCacheRelationshipsXML("xl/pivotCache/pivotCacheDefinition2.xml",
                                         "xl/pivotCache/pivotCacheRecords2.xml"),
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
              "relationships\"><Relationship Id=\"rId1\" Type=\"" + relationshipsURI
                  + "/pivotCacheRecords\" Target=\"pivotCacheRecords2.xml\"/></Relationships>");
    // The records are in another folder here, so the target is the full path with a leading slash,
    // which is resolved from the package root. The ampersand in "r&1.xml" has to be escaped as it
    // ends up inside an attribute.
    EXPECT_EQ(pivotCacheRelationshipsXML("xl/pivotCache/d.xml", "xl/records/r&1.xml"),
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
              "relationships\"><Relationship Id=\"rId1\" Type=\"" + relationshipsURI
                  + "/pivotCacheRecords\" Target=\"/xl/records/r&amp;1.xml\"/></Relationships>");
}

} // namespace
} // namespace dovevadaz
