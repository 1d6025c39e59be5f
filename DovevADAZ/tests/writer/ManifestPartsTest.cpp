/*
 * Checks the XML that describes a package: content types, package and workbook relationships, and
 * application properties. Small plans go through the writer functions; some tests compare the raw
 * text, while others parse it back with the reader's own parsers and compare maps or lists. The
 * map of kept parts decides which kept overrides and internal relationships survive, so a test has
 * to set up the plan and that map together. The last test repeats this on real packages: it builds
 * a plan from what the reader preserved, predicts the survivors itself and compares them with the
 * output.
 */
#include "DovevADAZ/writer/ManifestParts.h"

#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/WriterSelectors.h"
#include "ZedarIdev/features/PivotCache.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::OpaquePart;
using zedaridev::Relationship;

// The golden comparisons are byte for byte, so the line break after the declaration belongs to the
// expected output.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string typesStart =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)";
const std::string relsStart =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
// These two defaults open the list even for an empty plan, and their types do not change when the
// kept defaults name the same extension.
const std::string defaultTypes =
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)";

/// A new workbook of one sheet: rId1 for the sheet, rId2 styles, rId3 the generated theme.
ManifestPlan oneSheetPlan() {
    ManifestPlan plan;
    // The two empty optionals are the content type and the relationship type. Left empty, the
    // sheet is written as a plain worksheet; the chart sheet cases below fill them in.
    plan.sheets.push_back({{"xl/worksheets/sheet1.xml", "rId1", 1}, std::nullopt, std::nullopt});
    plan.stylesRelationshipId = "rId2";
    plan.themeRelationshipId = "rId3";
    return plan;
}

// The bytes are a dummy, since the manifest tests depend only on which paths are present in the
// map. Leaving a path out is how a test says that the part was dropped.
KeptParts keptParts(const std::vector<std::string> &paths) {
    KeptParts parts;
    for (const std::string &path : paths)
        parts.emplace(path, OpaquePart::bytes(ByteBuffer::copyOf(std::string_view("x"))));
    return parts;
}

// The parser returns part names without the leading slash that the XML carries. A map also hides
// the order of the elements, so order is left to the golden test.
std::map<std::string, std::string> overridesOf(const std::string &xml) {
    ContentTypesParser parser;
    zedaridev::SAXDriver::parseData(xml, "[Content_Types].xml", parser);
    return parser.overrides;
}

std::map<std::string, std::string> defaultsOf(const std::string &xml) {
    ContentTypesParser parser;
    zedaridev::SAXDriver::parseData(xml, "[Content_Types].xml", parser);
    return parser.defaults;
}

// Unlike the maps above, this list keeps document order, which the tests rely on. It also serves
// for workbook relationships, although the name handed to the parser is that of the package part.
std::vector<Relationship> relationshipsOf(const std::string &xml) {
    RelsParser parser;
    zedaridev::SAXDriver::parseData(xml, "_rels/.rels", parser);
    return parser.rels;
}

// Fixes the exact text for the smallest plan: the defaults first, then the overrides sorted by
// part name, each name starting with a slash as content types require.
TEST(ContentTypesXML, OneSheetWorkbookGolden) {
    // The word override is special only after a member function declarator, so it is a legal
    // variable name here.
    const auto override = [](const char *part, const char *type) {
        return std::string("<Override PartName=\"") + part + "\" ContentType=\"" + type + "\"/>";
    };
    EXPECT_EQ(
        contentTypesXML(oneSheetPlan(), {}, {}),
        declaration + typesStart + defaultTypes
            + override("/docProps/app.xml",
                       "application/vnd.openxmlformats-officedocument.extended-properties+xml")
            + override("/docProps/core.xml",
                       "application/vnd.openxmlformats-package.core-properties+xml")
            + override("/xl/styles.xml",
                       "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml")
            + override("/xl/theme/theme1.xml",
                       "application/vnd.openxmlformats-officedocument.theme+xml")
            + override("/xl/workbook.xml",
                       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")
            + override("/xl/worksheets/sheet1.xml",
                       "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml")
            + "</Types>");
}

// Fills nearly every field of the plan at once, to show which source wins where the kept data and
// the writer both supply a type for the same extension or part.
TEST(ContentTypesXML, OverridesFollowWhatThePackageHolds) {
    ManifestPlan plan = oneSheetPlan();
    // This changes the type of xl/workbook.xml itself to the macro-enabled one. It does not depend
    // on a VBA project being present, as none is among the kept parts here.
    plan.macroEnabled = true;
    plan.sharedStringsRelationshipId = "rId4";
    plan.personsRelationshipId = "rId5";
    plan.hasCustomProperties = true;
    plan.newCellMetadataPath = "xl/metadata.xml";
    plan.sheets.push_back(
        {{"xl/chartsheets/sheet1.xml", "rId9", 2}, "application/chartsheet+xml", "t/chartsheet"});
    // The content type of these parts is derived from their paths. The relationships file and the
    // VML drawing must get no override, because the defaults for rels and vml already cover them.
    plan.sheetExtraPaths = {"xl/drawings/drawing1.xml",
                            "xl/drawings/_rels/drawing1.xml.rels",
                            "xl/tables/table1.xml",
                            "xl/pivotTables/pivotTable1.xml",
                            "xl/threadedComments/threadedComment1.xml",
                            "xl/comments1.xml",
                            "xl/drawings/commentsDrawing1.vml"};
    plan.chartOverrides = {{"xl/charts/chart1.xml", "chart-type"}};
    // The kept xml and vml types lose to the writer's own, because the writer produces such parts
    // itself and they need the matching type. The kept png type wins over the built-in image/png,
    // and bin passes through since the writer has no type for it.
    plan.keptDefaults = {{"bin", "application/vnd.ms-office.vbaProject"},
                         {"xml", "text/kept"},
                         {"vml", "kept/vml"},
                         {"png", "kept/png"}};
    // One entry for each outcome: vbaProject.bin is missing from the kept parts, so its override
    // goes; object1.bin is present, so its override stays; styles.xml is written anew, so the
    // writer's type replaces the kept one.
    plan.keptOverrides = {{"xl/vbaProject.bin", "vba-type"},
                          {"xl/embeddings/object1.bin", "object-type"},
                          {"xl/styles.xml", "kept-styles-type"}};
    // Extensions without a kept default get a built-in image type. Both jpg and jpeg map to
    // image/jpeg, and each still needs an entry because defaults are looked up by extension.
    plan.pictureExtensions = {"png", "svg", "jpg", "jpeg", "emf", "wmf", "gif", "tiff"};
    const std::vector<WorkbookWriter::CachePlan> caches = {
        {zedaridev::PivotCache(zedaridev::CellRange(), "Data", {}, std::nullopt, false,
                               std::nullopt),
         1, "xl/pivotCache/pivotCacheDefinition1.xml", "xl/pivotCache/pivotCacheRecords1.xml",
         "rId6"},
    };
    // The VBA project was dropped; the embedded object is still kept.
    const std::string xml = contentTypesXML(plan, keptParts({"xl/embeddings/object1.bin"}), caches);
    const std::string ooxml = "application/vnd.openxmlformats-officedocument.";
    EXPECT_EQ(defaultsOf(xml),
              (std::map<std::string, std::string>{
                  {"bin", "application/vnd.ms-office.vbaProject"},
                  {"emf", "image/x-emf"},
                  {"gif", "image/gif"},
                  {"jpeg", "image/jpeg"},
                  {"jpg", "image/jpeg"},
                  {"png", "kept/png"},
                  {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                  {"svg", "image/svg+xml"},
                  {"tiff", "image/tiff"},
                  {"vml", ooxml + "vmlDrawing"},
                  {"wmf", "image/x-wmf"},
                  {"xml", "application/xml"},
              }));
    EXPECT_EQ(
        overridesOf(xml),
        (std::map<std::string, std::string>{
            {"docProps/app.xml", ooxml + "extended-properties+xml"},
            {"docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
            {"docProps/custom.xml", ooxml + "custom-properties+xml"},
            {"xl/charts/chart1.xml", "chart-type"},
            {"xl/chartsheets/sheet1.xml", "application/chartsheet+xml"},
            {"xl/comments1.xml", ooxml + "spreadsheetml.comments+xml"},
            {"xl/drawings/drawing1.xml", ooxml + "drawing+xml"},
            {"xl/embeddings/object1.bin", "object-type"},
            {"xl/metadata.xml", ooxml + "spreadsheetml.sheetMetadata+xml"},
            {"xl/persons/person.xml", "application/vnd.ms-excel.person+xml"},
            {"xl/pivotCache/pivotCacheDefinition1.xml",
             ooxml + "spreadsheetml.pivotCacheDefinition+xml"},
            {"xl/pivotCache/pivotCacheRecords1.xml", ooxml + "spreadsheetml.pivotCacheRecords+xml"},
            {"xl/pivotTables/pivotTable1.xml", ooxml + "spreadsheetml.pivotTable+xml"},
            {"xl/sharedStrings.xml", ooxml + "spreadsheetml.sharedStrings+xml"},
            {"xl/styles.xml", ooxml + "spreadsheetml.styles+xml"},
            {"xl/tables/table1.xml", ooxml + "spreadsheetml.table+xml"},
            {"xl/theme/theme1.xml", ooxml + "theme+xml"},
            {"xl/threadedComments/threadedComment1.xml",
             "application/vnd.ms-excel.threadedcomments+xml"},
            {"xl/workbook.xml", "application/vnd.ms-excel.sheet.macroEnabled.main+xml"},
            {"xl/worksheets/sheet1.xml", ooxml + "spreadsheetml.worksheet+xml"},
        }));
}

// A kept relationship survives when its target is a kept part or its mode is External. Here rId9
// goes because gone.xml is not in the map, so new ids count on from the surviving rId4 and start
// at rId5. The id web has no number and does not affect the count.
TEST(PackageRelationshipsXML, KeptRelationshipsFirstNewIdsAfterThem) {
    const std::vector<Relationship> kept = {
        {"rId4", "t/thumbnail", "docProps/thumbnail.jpeg", std::nullopt},
        {"rId9", "t/gone", "docProps/gone.xml", std::nullopt},
        {"web", "t/link", "http://example.com/?a&b", "External"},
    };
    const KeptParts parts = keptParts({"docProps/thumbnail.jpeg"});
    const std::string tail =
        R"(<Relationship Id="rId5" Type=")" + R + R"(/officeDocument" Target="xl/workbook.xml"/>)"
        + R"(<Relationship Id="rId6" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
        + R"(<Relationship Id="rId7" Type=")" + R
        + R"(/extended-properties" Target="docProps/app.xml"/>)";
    const std::string head =
        R"(<Relationship Id="rId4" Type="t/thumbnail" Target="docProps/thumbnail.jpeg"/>)"
        R"(<Relationship Id="web" Type="t/link" Target="http://example.com/?a&amp;b" TargetMode="External"/>)";
    EXPECT_EQ(packageRelationshipsXML(kept, parts, false),
              declaration + relsStart + head + tail + "</Relationships>");
    // Custom properties add one relationship at the end, which leaves the ids before it unchanged.
    EXPECT_EQ(packageRelationshipsXML(kept, parts, true),
              declaration + relsStart + head + tail + R"(<Relationship Id="rId8" Type=")" + R
                  + R"(/custom-properties" Target="docProps/custom.xml"/></Relationships>)");

    // With nothing kept, numbering starts at rId1 and the workbook comes first. The four entries
    // are the workbook, core, application and custom properties.
    const std::vector<Relationship> fresh = relationshipsOf(packageRelationshipsXML({}, {}, true));
    ASSERT_EQ(fresh.size(), 4u);
    EXPECT_EQ(fresh[0], (Relationship{"rId1", R + "/officeDocument", "xl/workbook.xml", {}}));
    EXPECT_EQ(fresh[3].id, "rId4");
}

// The first id holds the largest signed 64-bit value, so there is no next number to count on to.
// Numbering falls back to the lowest free ids instead: rId1 is free, rId2 is taken, and rId3 to
// rId5 complete the four new relationships.
TEST(PackageRelationshipsXML, KeptIdAtTheLimitNeverOverflows) {
    // Before the guard, counting on from this id overflowed a signed 64-bit integer.
    const std::vector<Relationship> kept = {
        {"rId9223372036854775807", "t/x", "x.bin", std::nullopt},
        {"rId2", "t/y", "y.bin", std::nullopt},
    };
    const std::vector<Relationship> written =
        relationshipsOf(packageRelationshipsXML(kept, keptParts({"x.bin", "y.bin"}), true));
    std::vector<std::string> ids;
    for (const Relationship &relationship : written)
        ids.push_back(relationship.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"rId9223372036854775807", "rId2", "rId1", "rId3",
                                             "rId4", "rId5"}));
}

// The order is fixed: sheets, theme, styles, shared strings, pivot caches, kept relationships,
// then persons. The ids come from the plan as they are and are not renumbered, so the order of the
// output does not follow the numbers.
TEST(WorkbookRelationshipsXML, EveryPartInItsPlace) {
    ManifestPlan plan = oneSheetPlan();
    plan.sheets.push_back({{"xl/chartsheets/sheet1.xml", "rId7", 2},
                           "application/chartsheet+xml",
                           R + "/chartsheet"});
    plan.sharedStringsRelationshipId = "rId4";
    plan.personsRelationshipId = "rId9";
    plan.keptWorkbookRelationships = {
        {"rId5", R + "/externalLink", "externalLinks/externalLink1.xml", std::nullopt},
        {"rId6", R + "/vbaProject", "vbaProject.bin", std::nullopt},
        {"rId8", R + "/externalLinkPath", "file:///C:/Book%202.xlsx", "External"},
        {"rId10", R + "/customXml", "../customXml/item1.xml", std::nullopt},
    };
    const std::vector<WorkbookWriter::CachePlan> caches = {
        {zedaridev::PivotCache(zedaridev::CellRange(), "Data", {}, std::nullopt, false,
                               std::nullopt),
         1, "xl/pivotCache/pivotCacheDefinition1.xml", std::nullopt, "rId11"},
    };
    // Kept targets are resolved against the xl folder before the lookup, which is why
    // ../customXml/item1.xml matches customXml/item1.xml. vbaProject.bin is not listed, so rId6
    // disappears, while rId8 stays because it is external and needs no part.
    const KeptParts parts =
        keptParts({"xl/externalLinks/externalLink1.xml", "customXml/item1.xml"});
    EXPECT_EQ(
        relationshipsOf(workbookRelationshipsXML(plan, parts, caches)),
        (std::vector<Relationship>{
            {"rId1", R + "/worksheet", "worksheets/sheet1.xml", {}},
            {"rId7", R + "/chartsheet", "chartsheets/sheet1.xml", {}},
            {"rId3", R + "/theme", "theme/theme1.xml", {}},
            {"rId2", R + "/styles", "styles.xml", {}},
            {"rId4", R + "/sharedStrings", "sharedStrings.xml", {}},
            {"rId11", R + "/pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml", {}},
            {"rId5", R + "/externalLink", "externalLinks/externalLink1.xml", {}},
            {"rId8", R + "/externalLinkPath", "file:///C:/Book%202.xlsx", "External"},
            {"rId10", R + "/customXml", "../customXml/item1.xml", {}},
            {"rId9",
             "http://schemas.microsoft.com/office/2017/10/relationships/person",
             "persons/person.xml",
             {}},
        }));

    // A kept theme keeps its own relationship; none is generated.
    plan.themePath = "xl/theme/theme7.xml";
    // An empty theme id is what stops the writer from adding its own theme relationship. Setting
    // themePath alone would leave two theme relationships in the list.
    plan.themeRelationshipId.reset();
    plan.keptWorkbookRelationships = {{"rId5", R + "/theme", "theme/theme7.xml", std::nullopt}};
    const std::string xml = workbookRelationshipsXML(plan, keptParts({"xl/theme/theme7.xml"}), {});
    EXPECT_EQ(xml.find("theme1"), std::string::npos);
    EXPECT_NE(xml.find(R"(<Relationship Id="rId5" Type=")" + R
                       + R"(/theme" Target="theme/theme7.xml"/>)"),
              std::string::npos);
    // No kept parts are passed here, so this override can only come from themePath in the plan.
    EXPECT_NE(contentTypesXML(plan, {}, {}).find(R"(<Override PartName="/xl/theme/theme7.xml")"),
              std::string::npos);
}

TEST(ApplicationPropertiesXML, NameAndFourDigitMinorVersion) {
    EXPECT_EQ(
        applicationPropertiesXML(),
        declaration
            + R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
              "<Application>Corvane</Application><AppVersion>2.0001</AppVersion></Properties>");
    struct Case {
        const char *version;
        const char *expected;
    };
    // The first number stays as it is, the second is padded with zeros to four digits, and
    // anything after it is dropped. So 12.300.4 becomes 12.0300, and a missing second number
    // becomes 0000. Padding never shortens: 12345 keeps its five digits.
    const Case cases[] = {
        {"2.1.1", "2.0001"},    {"16.0", "16.0000"},     {"3", "3.0000"},
        {"1.12345", "1.12345"}, {"12.300.4", "12.0300"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(appVersionText(c.version), c.expected);
    }
}

// ---- Real files ----

/// The XLSX-family packages of the corpus that should open.
std::vector<std::filesystem::path> manifestCorpusPackages() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path corpus = zedaridev::testsupport::corpusPath();
    for (const auto &row : zedaridev::testsupport::readTable(corpus / "MANIFEST.tsv")) {
        // The size check has to come first, because the code below reads the first and the sixth
        // column. The second test skips the header row.
        if (row.size() < 6 || row[0] == "path")
            continue;
        const std::string &features = row[5];
        // These are substring searches, so pkg:xls also matches longer names such as pkg:xlsx and
        // pkg:xlsm. It would match the binary pkg:xlsb as well, which therefore has to be excluded
        // explicitly.
        const bool package = (features.find("pkg:xls") != std::string::npos
                              || features.find("pkg:xlt") != std::string::npos)
                             && features.find("pkg:xlsb") == std::string::npos;
        const bool damaged = features.find("corrupt-zip") != std::string::npos
                             || features.find("encrypted") != std::string::npos
                             || features.find("malformed-xml") != std::string::npos;
        if (package && !damaged)
            files.push_back(corpus / row[0]);
    }
    return files;
}

/// The next "rId" + N not in `used`, N counting on from `counter`; both are updated.
std::string nextId(std::set<std::string> &used, std::int64_t &counter) {
    // With rId3 in use and the counter at 3, the loop moves on to rId4, stores it and leaves the
    // counter at 5. The id is recorded before it is returned, so calling this twice cannot give
    // the same id.
    std::string id = "rId" + std::to_string(counter);
    while (used.contains(id))
        id = "rId" + std::to_string(++counter);
    used.insert(id);
    ++counter;
    return id;
}

// Every kept default, every override of a part that stays and every relationship whose target
// stays comes back unchanged (a Strict relationship type in its Transitional form), and no
// relationships part repeats an id.
TEST(ManifestPartsCorpus, KeptTypesAndRelationshipsComeBackUnchanged) {
    const auto files = manifestCorpusPackages();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << zedaridev::testsupport::corpusPath();
    // Packages can be skipped below, so these two totals record how much was really compared. The
    // checks at the end use them to keep the test from passing without having tested anything.
    int checked = 0;
    std::size_t keptCompared = 0;
    for (const auto &path : files) {
        SCOPED_TRACE(path.string());
        zedaridev::ReadOptions options;
        // An empty selection is enough, because the comparisons use package data and each sheet's
        // preserved path and ids, not its cells.
        options.sheets = zedaridev::SheetSelection::indices({});
        // The optional lets the outcome be created inside the try block and still be alive after
        // it. The references taken below point into it, so it must last for the whole iteration.
        std::optional<WorkbookReadOutcome> outcome;
        try {
            outcome.emplace(readWorkbookPackage(
                ByteBuffer::copyOf(std::string_view(zedaridev::testsupport::readFileBytes(path))),
                options));
        } catch (const zedaridev::SheetError &) {
            continue; // the reader's own corpus test says which packages must open
        }
        const zedaridev::Workbook &workbook = outcome->workbook;
        const zedaridev::PreservationStore &store = *workbook.preserved;
        const auto workbookRelationships = store.relationships.find("xl/workbook.xml");
        if (workbookRelationships == store.relationships.end())
            continue; // targets are resolved against "xl", where the writer puts the workbook
        ++checked;

        ManifestPlan plan;
        plan.keptDefaults = store.contentTypeDefaults;
        plan.keptOverrides = store.contentTypeOverrides;
        plan.keptWorkbookRelationships = workbookRelationships->second;
        if (const auto package = store.relationships.find("_rels/.rels");
            package != store.relationships.end())
            plan.keptPackageRelationships = package->second;
        // All ids of the kept workbook relationships are reserved before any sheet, styles or
        // theme id is chosen. Those relationships are written with the ids they have, so a new
        // part has to avoid them.
        std::set<std::string> used;
        for (const std::string &id : relationshipIds(plan.keptWorkbookRelationships))
            used.insert(id);
        const std::vector<std::int64_t> numbers =
            relationshipIdNumbers(plan.keptWorkbookRelationships);
        // The empty case is handled apart because max_element would return the end iterator, which
        // must not be dereferenced. With kept ids 2 and 7 the counter starts at 8.
        std::int64_t counter =
            numbers.empty() ? 1 : *std::max_element(numbers.begin(), numbers.end()) + 1;
        for (const zedaridev::Sheet &sheet : workbook.sheets) {
            const zedaridev::SheetPreservation &kept = *sheet.preserved;
            // The three optionals are dereferenced right below. A failure here ends the whole
            // test, including the packages not yet visited.
            ASSERT_TRUE(kept.partPath && kept.relationshipId && kept.sheetId) << sheet.name;
            std::string rId = *kept.relationshipId;
            // A sheet keeps its own id unless a kept relationship or an earlier sheet already
            // holds it; insert then reports false and the sheet gets a new one.
            if (!used.insert(rId).second)
                rId = nextId(used, counter);
            plan.sheets.push_back(
                ManifestSheet::of({*kept.partPath, rId, *kept.sheetId}, sheet, true));
        }
        if (const auto theme = keptThemePartPath(store.parts))
            plan.themePath = *theme;
        plan.stylesRelationshipId = nextId(used, counter);
        // A kept theme brings its relationship along with the kept ones, so a generated id is
        // handed out only when there is no theme part. The expected count further down relies on
        // this.
        if (!keptThemePartPath(store.parts))
            plan.themeRelationshipId = nextId(used, counter);

        const std::string types = contentTypesXML(plan, store.parts, {});
        const std::map<std::string, std::string> defaults = defaultsOf(types);
        for (const auto &[extension, type] : store.contentTypeDefaults) {
            // The writer sets the types of these two extensions itself, so a package that declared
            // them differently would not get its own values back.
            if (extension != "rels" && extension != "xml") {
                // at throws when the extension is missing, so a lost default fails the test and
                // cannot go unnoticed.
                EXPECT_EQ(defaults.at(extension), type) << extension;
            }
        }
        const std::map<std::string, std::string> overrides = overridesOf(types);
        for (const auto &[part, type] : store.contentTypeOverrides) {
            if (store.parts.contains(part)) {
                EXPECT_EQ(overrides.at(part), type) << part;
            }
        }

        // Predicts which kept relationships must come back, in order: external ones, and those
        // whose target, resolved against base, is a kept part. The loop copies each relationship
        // because its type is converted before it is stored, and the package's own data must stay
        // untouched for later use.
        const auto survivors = [&](const std::vector<Relationship> &relationships,
                                   std::string_view base) {
            std::vector<Relationship> kept;
            for (Relationship relationship : relationships)
                if (relationship.targetMode == std::optional<std::string>("External")
                    || store.parts.contains(
                        zedaridev::resolveRelationshipTarget(relationship.target, base))) {
                    relationship.type = transitionalForm(relationship.type);
                    kept.push_back(std::move(relationship));
                }
            return kept;
        };
        const auto expectUniqueIds = [](const std::vector<Relationship> &relationships) {
            std::set<std::string> ids;
            for (const Relationship &relationship : relationships)
                EXPECT_TRUE(ids.insert(relationship.id).second) << "repeated " << relationship.id;
        };

        const std::vector<Relationship> package = relationshipsOf(packageRelationshipsXML(
            plan.keptPackageRelationships, store.parts, !workbook.customProperties.empty()));
        const std::vector<Relationship> packageKept = survivors(plan.keptPackageRelationships, "");
        // The writer adds at least three relationships of its own, for the workbook and the core
        // and application properties, and a fourth when there are custom properties. The check
        // also guards the next line, whose iterator range would run past the end of a shorter
        // list.
        ASSERT_GE(package.size(), packageKept.size() + 3);
        EXPECT_EQ(std::vector<Relationship>(package.begin(), package.begin() + packageKept.size()),
                  packageKept);
        expectUniqueIds(package);

        const std::vector<Relationship> workbookPart =
            relationshipsOf(workbookRelationshipsXML(plan, store.parts, {}));
        const std::vector<Relationship> workbookKept =
            survivors(plan.keptWorkbookRelationships, "xl");
        // One relationship per sheet, one for styles and one for a generated theme: three sheets
        // without a kept theme give 5. The plan sets no shared strings, persons or caches, so
        // nothing else is the writer's own.
        const std::size_t own = plan.sheets.size() + (plan.themeRelationshipId ? 2 : 1);
        ASSERT_EQ(workbookPart.size(), own + workbookKept.size());
        // In the workbook part the kept relationships come after the writer's own, the reverse of
        // the package part, so here the tail is compared and not the start.
        EXPECT_EQ(std::vector<Relationship>(workbookPart.begin() + own, workbookPart.end()),
                  workbookKept);
        expectUniqueIds(workbookPart);
        keptCompared += packageKept.size() + workbookKept.size();
        for (const auto &[part, type] : store.contentTypeOverrides)
            keptCompared += store.parts.contains(part) ? 1 : 0;
    }
    // These lower bounds depend on the size of the corpus. They fail when too many packages no
    // longer open or too little kept content is found, even if each single comparison succeeded.
    EXPECT_GT(checked, 250);
    EXPECT_GT(keptCompared, 1500u) << "the corpus keeps that many types and relationships";
}

} // namespace
} // namespace dovevadaz
