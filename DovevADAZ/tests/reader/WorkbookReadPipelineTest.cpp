/*
 * These tests build XLSX packages in memory, read them with readWorkbookPackage and check the
 * resulting workbook, its warnings and the material preserved for writing back. Most reads select
 * no sheets, which keeps the focus on workbook-level parts and on sheets carried over unread. The
 * helpers turn lists of names and texts into parts and then into a ZIP archive, and expectations
 * are often compared with the same archive opened directly. Later tests swap in their own part
 * readers, go through the codecs and the registry, feed broken archives, and finally run over a
 * corpus of real files when one is present.
 */
#include "DovevADAZ/reader/WorkbookReadPipeline.h"

#include "DovevADAZ/XLSXCodec.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::ConversionWarning;
using zedaridev::ReadOptions;
using zedaridev::SheetError;
using zedaridev::testsupport::sheetErrorSentence;

constexpr const char *mainNS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char *relNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Ends in a slash so that a test can append the short type name, as in relType + "worksheet".
const std::string relType = std::string(relNS) + "/";

using Parts = std::vector<std::pair<std::string, std::string>>;

/// A package holding `parts` in order; parts whose name ends in ".bin" or ".xml" of customXml
/// are deflated, the rest stored, so that kept parts of both methods are exercised.
ByteBuffer package(const Parts &parts) {
    zedaridev::testsupport::TestArchive archive;
    for (const auto &[name, data] : parts) {
        zedaridev::testsupport::TestEntry entry;
        entry.name = name;
        // The customXml/ prefix alone selects deflate; names such as xl/vbaProject.bin take the
        // stored branch.
        if (name.starts_with("customXml/")) {
            entry.data = zedaridev::testsupport::rawDeflate(data);
            entry.method = 8;
            // ZIP records the size and CRC-32 of the data before compression, so both are taken
            // from the original text and not from the deflated bytes. A reader that checks them
            // after inflating would otherwise reject the entry.
            entry.uncompressedSize = data.size();
            entry.crc = static_cast<std::uint32_t>(crc32(
                0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
        } else {
            entry.data = data;
        }
        archive.entries.push_back(entry);
    }
    return ByteBuffer::copyOf(std::string_view(archive.build()));
}

// Builds a relationships part from items of id, type and target, with an optional fourth text for
// TargetMode. Unlike ids and targets, the type must be given in full here, usually through
// relType. Items need at least three texts, and nothing is escaped, so they must already be valid
// inside an XML attribute.
std::string relationships(const std::vector<std::vector<std::string>> &items) {
    std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\">";
    for (const auto &item : items) {
        xml += "<Relationship Id=\"" + item[0] + "\" Type=\"" + item[1] + "\" Target=\"" + item[2]
               + "\"";
        if (item.size() > 3)
            xml += " TargetMode=\"" + item[3] + "\"";
        xml += "/>";
    }
    return xml + "</Relationships>";
}

// Puts `sheets` inside the sheets element and `rest` after it, which is where names, calculation
// settings and external references are placed by the callers.
std::string workbookPart(const std::string &sheets, const std::string &rest = "") {
    return std::string("<workbook xmlns=\"") + mainNS + "\" xmlns:r=\"" + relNS + "\"><sheets>"
           + sheets + "</sheets>" + rest + "</workbook>";
}

// Holds one stored cell, A1. A test that leaves the sheet out can therefore tell an unread sheet
// from one that was read and happened to be empty.
const std::string worksheetXML = std::string("<worksheet xmlns=\"") + mainNS
                                 + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v>"
                                   "</c></row></sheetData></worksheet>";

// Selects an empty list of indices, so that no sheet's cells are read. This differs from default
// ReadOptions, under which sheets are read.
ReadOptions noSheets() {
    ReadOptions options;
    options.sheets = zedaridev::SheetSelection::indices({});
    return options;
}

// ---- Fatal failures ----

TEST(WorkbookReadPipeline, FatalFailuresInOrder) {
    // Breaks off inside a tag, so the content types part cannot parse. The case using it has no
    // workbook part either, which shows that content types are parsed before the workbook is
    // looked for.
    const std::string badTypes = "<Types><Default";
    const std::string oneSheet = workbookPart(R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)");
    const std::string sheetRels =
        relationships({{"rId1", relType + "worksheet", "worksheets/sheet1.xml"}});
    // One broken package and the failure it must produce. Where a package holds several problems,
    // the expected text names the one that is met first, so the table also pins the order of the
    // reading steps.
    struct Case {
        std::string name;
        Parts parts;
        std::string expected; // a sentence, or "path: <part>" for a malformed part's path
    };
    // The length is passed explicitly so that exactly these eight bytes start the input of the
    // last check, which is padded with 200 zero bytes.
    const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Several cases break two things at once. With both shared strings and styles malformed, the
    // shared strings path is expected; with styles and theme malformed, the styles path is. The
    // shared strings case also lacks the sheet's relationship, so sheets are resolved after that
    // part. The missing sheet part fails even though no sheet is selected, because a left-out
    // sheet still needs its bytes to be carried over.
    const Case cases[] = {
        {"content types first", {{"[Content_Types].xml", badTypes}}, "path: [Content_Types].xml"},
        {"then the workbook part",
         {{"docProps/app.xml", "<Properties/>"}},
         SheetError::malformedPart("xl/workbook.xml", "workbook part missing").what()},
        {"the office document's target",
         {{"_rels/.rels", relationships({{"rId1", relType + "officeDocument", "/book/main.xml"}})},
          {"xl/workbook.xml", oneSheet}},
         SheetError::malformedPart("book/main.xml", "workbook part missing").what()},
        {"malformed workbook part",
         {{"xl/workbook.xml", "<workbook><sheets>"}},
         "path: xl/workbook.xml"},
        // Before, a 1,000-character name was kept and written back; 31 characters read.
        {"a sheet name past 31 characters",
         {{"xl/workbook.xml",
           workbookPart(R"(<sheet name=")" + std::string(1'000, 'n') + R"(" sheetId="1" r:id="rId1"/>)")},
          {"xl/_rels/workbook.xml.rels", sheetRels}},
         SheetError::malformedPart("xl/workbook.xml", "the name of sheet 1 has 1000 characters; "
                                                      "a sheet name has 31 at most")
             .what()},
        {"sheet without relationship",
         {{"xl/workbook.xml", oneSheet}},
         SheetError::malformedPart("xl/workbook.xml", "sheet Data has no relationship").what()},
        {"sheet part missing",
         {{"xl/workbook.xml", oneSheet}, {"xl/_rels/workbook.xml.rels", sheetRels}},
         SheetError::malformedPart("xl/worksheets/sheet1.xml", "sheet part missing").what()},
        // Before, such a target was reported as the missing part "xl/file:/etc/passwd".
        {"sheet target outside the package",
         {{"xl/workbook.xml", oneSheet},
          {"xl/_rels/workbook.xml.rels",
           relationships({{"rId1", relType + "worksheet", "file:/etc/passwd"}})}},
         SheetError::malformedPart(
             "xl/workbook.xml", "sheet Data names a target outside the package (file:/etc/passwd)")
             .what()},
        {"shared strings before styles",
         {{"xl/workbook.xml", oneSheet},
          {"xl/sharedStrings.xml", "<sst><si>"},
          {"xl/styles.xml", "<styleSheet>"}},
         "path: xl/sharedStrings.xml"},
        {"styles before the theme",
         {{"xl/workbook.xml", oneSheet},
          {"xl/_rels/workbook.xml.rels",
           relationships({{"rId1", relType + "theme", "theme/theme1.xml"}})},
          {"xl/styles.xml", "<styleSheet>"},
          {"xl/theme/theme1.xml", "<a:theme"}},
         "path: xl/styles.xml"},
        {"a theme that exists must parse",
         {{"xl/workbook.xml", oneSheet},
          {"xl/_rels/workbook.xml.rels",
           relationships({{"rId1", relType + "theme", "theme/theme1.xml"}})},
          {"xl/theme/theme1.xml", "<a:theme"}},
         "path: xl/theme/theme1.xml"},
        {"no sheets after every workbook-level part",
         {{"xl/workbook.xml", workbookPart("")}},
         SheetError::invalidWorkbook("workbook has no sheets").what()},
        {"only a sheet with an empty relationship id",
         {{"xl/workbook.xml", workbookPart(R"(<sheet name="Gone" sheetId="1" r:id=""/>)")}},
         SheetError::invalidWorkbook("workbook has no sheets").what()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Another exception type would escape this handler and fail the test, so the table also
        // checks that failures arrive as SheetError.
        try {
            (void)readWorkbookPackage(package(c.parts), noSheets());
            ADD_FAILURE() << "the read should fail";
        } catch (const SheetError &error) {
            // Parser messages are not pinned for malformed XML; the kind and the path are enough.
            // The prefix "path: " is six characters long, hence substr(6).
            if (c.expected.starts_with("path: ")) {
                EXPECT_EQ(error.kind(), SheetError::Kind::malformedPart) << error.what();
                EXPECT_EQ(error.path(), c.expected.substr(6));
            } else {
                EXPECT_EQ(std::string(error.what()), c.expected);
            }
        }
    }
    // Kept apart from the table because this input is a plain run of bytes and not a list of
    // parts. It must be recognised as a legacy compound file and not reported as a damaged
    // package.
    EXPECT_EQ(sheetErrorSentence([&] {
                  (void)readWorkbookPackage(ByteBuffer::copyOf(compound + std::string(200, '\0')),
                                            noSheets());
              }),
              SheetError::unopenable(zedaridev::UnopenableInput::legacyCompoundFile).what());
}

// ---- A package with most kinds of parts ----

const std::string chartsheetXML = std::string("<?xml version=\"1.0\"?><chartsheet xmlns=\"")
                                  + mainNS + "\"><drawing/></chartsheet>";

// Builds the shared fixture: three sheets of which one is a chart sheet and one hidden, names of
// both scopes, three external references and a mix of parts that are modelled, kept or dropped.
// `calcPr` is inserted verbatim, which lets the calculation test vary that one element. Callers
// that change the result by position depend on the order of the parts.
Parts fullPackage(const std::string &calcPr = R"(<calcPr calcId="1" fullPrecision="FALSE"/>)") {
    const std::string workbookXML = workbookPart(
        R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)"
        R"(<sheet name="Chart" sheetId="2" r:id="rId2"/>)"
        R"(<sheet name="Hidden" sheetId="3" r:id="rId3" state="hidden"/>)",
        R"(<definedNames><definedName name="Area" localSheetId="0">Data!$A$1:$B$2</definedName>)"
        R"(<definedName name="Rate">0.5</definedName></definedNames>)"
            + calcPr
            + R"(<externalReferences><externalReference r:id="rId20"/>)"
              R"(<externalReference r:id="rId99"/><externalReference r:id="rId21"/>)"
              R"(</externalReferences>)");
    // The entries cover particular outcomes. rId99 is referenced by the workbook but has no
    // relationship, externalLink2.xml breaks off early, its target has an invalid percent escape,
    // and xl/media/ is a directory entry. The content types declare the macro-enabled workbook
    // type, which makes the package read as XLSM.
    return {
        {"[Content_Types].xml",
         R"(<Types><Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/xl/workbook.xml" )"
         R"(ContentType="application/vnd.ms-excel.sheet.macroEnabled.main+xml"/>)"
         R"(<Override PartName="/xl/chartsheets/sheet2.xml" ContentType="chart/type"/>)"
         R"(<Override PartName="/customXml/item1.xml" ContentType="custom/type"/>)"
         R"(<Override PartName="/xl/calcChain.xml" ContentType="chain/type"/></Types>)"},
        {"_rels/.rels", relationships({{"rId1", relType + "officeDocument", "/xl/workbook.xml"},
                                       {"rId2", relType + "custom", "customXml/item1.xml"}})},
        {"xl/workbook.xml", workbookXML},
        {"xl/_rels/workbook.xml.rels",
         relationships({{"rId1", relType + "worksheet", "worksheets/sheet1.xml"},
                        {"rId2", relType + "chartsheet", "chartsheets/sheet2.xml"},
                        {"rId3", relType + "worksheet", "worksheets/sheet3.xml"},
                        {"rId4", relType + "styles", "styles.xml"},
                        {"rId5", relType + "theme", "theme/theme1.xml"},
                        {"rId6", relType + "calcChain", "calcChain.xml"},
                        {"rId7", relType + "vbaProject", "vbaProject.bin"},
                        {"rId20", relType + "externalLink", "externalLinks/externalLink1.xml"},
                        {"rId21", relType + "externalLink", "externalLinks/externalLink2.xml"}})},
        {"xl/worksheets/sheet1.xml", worksheetXML},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         relationships({{"rId1", relType + "hyperlink", "http://a", "External"}})},
        {"xl/chartsheets/sheet2.xml", chartsheetXML},
        {"xl/chartsheets/_rels/sheet2.xml.rels",
         relationships({{"rId1", relType + "drawing", "../drawings/drawing1.xml"},
                        {"rId2", relType + "hyperlink", "http://b", "External"}})},
        {"xl/worksheets/sheet3.xml", worksheetXML},
        {"xl/styles.xml", "<styleSheet/>"},
        {"xl/theme/theme1.xml", "<a:theme xmlns:a=\"t\"/>"},
        {"xl/calcChain.xml", "<calcChain/>"},
        {"xl/vbaProject.bin", "macros"},
        {"xl/externalLinks/externalLink1.xml",
         R"(<externalLink xmlns:r="r"><externalBook r:id="rId1"><sheetNames>)"
         R"(<sheetName val="Jan"/></sheetNames></externalBook></externalLink>)"},
        {"xl/externalLinks/_rels/externalLink1.xml.rels",
         relationships(
             {{"rId1", relType + "externalLinkPath", "file:///C:/My%20Books/b.xlsx", "External"}})},
        {"xl/externalLinks/externalLink2.xml", "<externalLink><externalBook"},
        {"xl/externalLinks/_rels/externalLink2.xml.rels",
         relationships({{"rId1", relType + "externalLinkPath", "c%ZZ.xlsx", "External"}})},
        {"xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"d\"/>"},
        {"xl/media/", ""},
        {"customXml/item1.xml", std::string(300, 'x')},
    };
}

// Reads the full fixture with no sheet selected and follows its parts to their destinations: the
// model, the preserved store, a warning, or nowhere.
TEST(WorkbookReadPipeline, ReadsTheWorkbookLevelParts) {
    const ByteBuffer bytes = package(fullPackage());
    const WorkbookReadOutcome outcome = readWorkbookPackage(bytes, noSheets());
    const zedaridev::Workbook &workbook = outcome.workbook;

    ASSERT_EQ(workbook.sheetNames(), (std::vector<std::string>{"Data", "Chart", "Hidden"}));
    EXPECT_EQ(workbook.sourceInfo->format, zedaridev::SheetFormat::xlsm);
    EXPECT_EQ(workbook.preserved->sourceFormat, zedaridev::SheetFormat::xlsm);
    // fullPrecision="FALSE" means that values count as displayed, so the flag is the inverse of
    // the attribute, and upper case is accepted here.
    EXPECT_TRUE(workbook.calculationSettings.precisionAsShown);
    // Rate has no localSheetId and belongs to the workbook. Area has localSheetId 0 and is
    // expected on the first sheet instead, so it must not show up in this map.
    EXPECT_EQ(*workbook.definedNames, (std::map<std::string, std::string>{{"Rate", "0.5"}}));
    EXPECT_EQ(workbook.sheets[0].printAreaText(), std::nullopt) << "a plain name, not the area";
    EXPECT_EQ(*workbook.sheets[0].definedNames,
              (std::map<std::string, std::string>{{"Area", "Data!$A$1:$B$2"}}));
    // The attributes are also kept as written, beside the interpreted settings, so "FALSE" keeps
    // its case and calcId survives.
    EXPECT_EQ(workbook.preserved->calcPrAttributes,
              (std::map<std::string, std::string>{{"calcId", "1"}, {"fullPrecision", "FALSE"}}));
    ASSERT_EQ(workbook.preserved->workbookFragments.size(), 1u);
    EXPECT_EQ(workbook.preserved->workbookFragments[0].element, "externalReferences");

    // The second reference has no relationship; the count still advances. An undecodable
    // target is kept as written, and a link part that breaks off keeps what it had.
    const std::vector<zedaridev::ExternalLink> links = {{1, "file:///C:/My Books/b.xlsx", {"Jan"}},
                                                        {3, "c%ZZ.xlsx", {}}};
    // The references rId20, rId99 and rId21 hold positions 1, 2 and 3. Position 2 yields no link,
    // so the list has the numbers 1 and 3. Formulas refer to external books by such a number, so
    // closing the gap would make them point at the wrong book.
    EXPECT_EQ(*workbook.externalLinks, links);

    // Sheets: two left out, one kept as a chart sheet, warnings in sheet order.
    const zedaridev::ZipArchive archive(bytes);
    // isUnread separates a sheet skipped by the options from one with no readable grid. Both carry
    // their original part in foreignSheet, but the chart sheet below has the flag off.
    const auto &data = *workbook.sheets[0].preserved;
    EXPECT_TRUE(data.isUnread);
    EXPECT_EQ(data.partPath, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(data.foreignSheet->root, "worksheet");
    // The body must match the archive's bytes for the part exactly; parsing and serialising it
    // again would not be good enough for a sheet that is written back as it arrived.
    EXPECT_EQ(data.foreignSheet->body.view(), archive.read("xl/worksheets/sheet1.xml").view());
    EXPECT_EQ(data.foreignSheet->contentType, zedaridev::ForeignSheet::worksheetContentType);
    EXPECT_EQ(data.relationships.size(), 1u) << "a left-out sheet keeps every relationship";
    const auto &chart = *workbook.sheets[1].preserved;
    EXPECT_FALSE(chart.isUnread);
    EXPECT_EQ(chart.foreignSheet->root, "chartsheet");
    EXPECT_EQ(chart.foreignSheet->contentType, "chart/type");
    // The chart sheet's relationships part lists a drawing and a hyperlink, and the drawing rId1
    // is what remains. The left-out worksheet above keeps its hyperlink.
    ASSERT_EQ(chart.relationships.size(), 1u) << "hyperlinks are dropped from a kept chart sheet";
    EXPECT_EQ(chart.relationships[0].id, "rId1");
    EXPECT_EQ(workbook.sheets[2].state, zedaridev::SheetState::hidden);
    EXPECT_EQ(workbook.activeIndex(), 0);

    // Shared by the first and third warnings, which differ in the sheet name in front.
    const std::string leftOut = "the sheet was not read (left out by ReadOptions.sheets); it has "
                                "no cells here and is written back to .xlsx exactly as it arrived";
    ASSERT_EQ(outcome.warnings.size(), 3u);
    EXPECT_EQ(outcome.warnings[0].description(), "Data: " + leftOut);
    EXPECT_EQ(outcome.warnings[1].description(),
              "Chart: a chart sheet has no grid the model can read; it has no cells here and is "
              "written back to .xlsx exactly as it arrived");
    EXPECT_EQ(outcome.warnings[1].subject, ConversionWarning::Subject::objects);
    EXPECT_EQ(outcome.warnings[2].description(), "Hidden: " + leftOut);
    EXPECT_EQ(outcome.warnings[2].kind, ConversionWarning::Kind::degraded);

    // Kept parts: everything not consumed, still compressed; never the calculation chain, the
    // sheets taken over or a directory entry.
    const zedaridev::PreservationStore &store = *workbook.preserved;
    // Collected in the store's own order, which the expectation below takes to be by name:
    // "_rels/" sorts before "externalLink1.xml" because the underscore has a lower code than the
    // letter e.
    std::vector<std::string> keptNames;
    for (const auto &[name, part] : store.parts) {
        keptNames.push_back(name);
        // The kept entry is compared with the source entry field by field. Payload, method, CRC
        // and uncompressed size have to stay together, because a compressed payload can be written
        // back without inflating it only if its header values still describe it.
        const zedaridev::ZipArchive::CompressedEntry entry = archive.compressedEntry(name);
        ASSERT_TRUE(part.isCompressed()) << name;
        EXPECT_EQ(part.compressedEntry()->payload.view(), entry.data.view()) << name;
        EXPECT_EQ(part.compressedEntry()->method, entry.entry.method) << name;
        EXPECT_EQ(part.compressedEntry()->crc32, entry.entry.crc32) << name;
        EXPECT_EQ(part.compressedEntry()->uncompressedSize, entry.entry.uncompressedSize) << name;
    }
    EXPECT_EQ(keptNames,
              (std::vector<std::string>{"customXml/item1.xml", "xl/drawings/drawing1.xml",
                                        "xl/externalLinks/_rels/externalLink1.xml.rels",
                                        "xl/externalLinks/_rels/externalLink2.xml.rels",
                                        "xl/externalLinks/externalLink1.xml",
                                        "xl/externalLinks/externalLink2.xml", "xl/theme/theme1.xml",
                                        "xl/vbaProject.bin"}));
    EXPECT_TRUE(store.styleTables) << "the styles part is read and taken over";
    // The fixture deflates this entry and stores the others, so this line shows that the kept
    // payload really is the compressed form and that the method was not reset to stored.
    EXPECT_EQ(store.parts.at("customXml/item1.xml").compressedEntry()->method, 8);
    // The fixture overrides four content types. Those of the workbook, the chart sheet and the
    // calculation chain are absent here, which leaves the one for the kept custom part.
    EXPECT_EQ(store.contentTypeOverrides,
              (std::map<std::string, std::string>{{"customXml/item1.xml", "custom/type"}}));
    EXPECT_EQ(store.contentTypeDefaults,
              (std::map<std::string, std::string>{{"xml", "application/xml"}}));
    std::vector<std::string> workbookIds;
    for (const zedaridev::Relationship &r : store.relationships.at("xl/workbook.xml"))
        workbookIds.push_back(r.id);
    // Of the nine workbook relationships, those of the two worksheets (rId1 and rId3), the styles
    // (rId4) and the calculation chain (rId6) are gone. The chart sheet, theme, macro project and
    // external links remain, in their original order.
    EXPECT_EQ(workbookIds, (std::vector<std::string>{"rId2", "rId5", "rId7", "rId20", "rId21"}));
    // The package's officeDocument relationship rId1 is not kept; the custom one, whose target is
    // a kept part, is.
    ASSERT_EQ(store.relationships.at("_rels/.rels").size(), 1u);
    EXPECT_EQ(store.relationships.at("_rels/.rels")[0].id, "rId2");
    // The fixture has no shared strings part, so the kept list is empty.
    EXPECT_EQ(store.sharedStrings, std::vector<zedaridev::CellValue>{})
        << "kept sheet parts refer to shared strings by index";
}

// Turns preservation off and shows which records depend on that option. Parts, relationships and
// content types stay empty, while workbook fragments, calcPr attributes and root attributes are
// still filled in.
TEST(WorkbookReadPipeline, WithoutPreservationOnlyTheKeptRecordsStayEmpty) {
    ReadOptions options = noSheets();
    options.preservesUnknownParts = false;
    const WorkbookReadOutcome outcome = readWorkbookPackage(package(fullPackage()), options);
    const zedaridev::PreservationStore &store = *outcome.workbook.preserved;
    EXPECT_TRUE(store.parts.empty());
    EXPECT_TRUE(store.relationships.empty());
    EXPECT_TRUE(store.contentTypeDefaults.empty());
    EXPECT_TRUE(store.contentTypeOverrides.empty());
    EXPECT_EQ(store.workbookFragments.size(), 1u);
    // The default calcPr has two attributes, calcId and fullPrecision, and both are recorded even
    // with preservation off.
    EXPECT_EQ(store.calcPrAttributes.size(), 2u);
    EXPECT_TRUE(store.workbookRootAttributes.contains("xmlns:r"));
}

TEST(WorkbookReadPipeline, CalculationAttributes) {
    // One calcPr element and the settings it must give. An empty optional means that the attribute
    // was absent or its text was not accepted.
    struct Case {
        std::string calcPr;
        bool precisionAsShown;
        bool iterationEnabled;
        std::optional<std::int64_t> steps;
        std::optional<double> delta;
        std::optional<zedaridev::CalculationSettings::CalcMode> mode;
    };
    using Mode = zedaridev::CalculationSettings::CalcMode;
    // The spellings differ by attribute. "FALSE" is accepted for fullPrecision, yet "TRUE" does
    // not switch iterate on, while "true" does. An unknown text such as "no" leaves
    // precisionAsShown off. Numbers must be clean and finite: "5 " with its trailing blank and
    // "nan" give no value, whereas "1e-3" gives 0.001. The mode is case-sensitive, so "manual" is
    // read and "Manual" is not.
    const Case cases[] = {
        {R"(<calcPr fullPrecision="FALSE"/>)", true, false, {}, {}, {}},
        {R"(<calcPr fullPrecision="0" iterate="0"/>)", true, false, {}, {}, {}},
        {R"(<calcPr fullPrecision="1" iterate="true" iterateCount="50"/>)",
         false,
         true,
         50,
         {},
         {}},
        {R"(<calcPr fullPrecision="no" iterate="TRUE" iterateDelta="0.001" calcMode="manual"/>)",
         false,
         false,
         {},
         0.001,
         Mode::manual},
        {R"(<calcPr iterateCount="5 " iterateDelta="nan" calcMode="Manual"/>)",
         false,
         false,
         {},
         {},
         {}},
        {R"(<calcPr calcMode="autoNoTable" iterateDelta="1e-3"/>)",
         false,
         false,
         {},
         0.001,
         Mode::autoNoTable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.calcPr);
        // Each case goes through a complete package read, so the attributes pass through the
        // workbook parser and the pipeline and not just a conversion helper.
        const zedaridev::CalculationSettings settings =
            readWorkbookPackage(package(fullPackage(c.calcPr)), noSheets())
                .workbook.calculationSettings;
        EXPECT_EQ(settings.precisionAsShown, c.precisionAsShown);
        EXPECT_EQ(settings.iterationEnabled, c.iterationEnabled);
        EXPECT_EQ(settings.iterationSteps, c.steps);
        EXPECT_EQ(settings.iterationMaximumDifference, c.delta);
        EXPECT_EQ(settings.calcMode, c.mode);
    }
}

TEST(WorkbookReadPipeline, MinimalPackageFallsBackToDefaultPaths) {
    // No content types, no package relationships: the workbook part is found at its default
    // path, the package reads as XLSX and no document properties are looked for.
    const Parts parts = {
        {"xl/workbook.xml",
         workbookPart(R"(<sheet name="Only" sheetId="1" r:id="rId1"/>)"
                      R"(<sheet name="Module1" sheetId="2" r:id=""/>)",
                      R"(<bookViews><workbookView activeTab="7"/></bookViews>)")},
        {"xl/_rels/workbook.xml.rels",
         relationships({{"rId1", relType + "worksheet", "/xl/worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml", worksheetXML},
        {"_rels/.rels", "<Relationships"},
    };
    // The package relationships part here is malformed, yet the read succeeds: unlike the workbook
    // part, it may fail to parse and is then treated as giving no relationships.
    const WorkbookReadOutcome outcome = readWorkbookPackage(package(parts), noSheets());
    EXPECT_EQ(outcome.workbook.sourceInfo->format, zedaridev::SheetFormat::xlsx);
    EXPECT_EQ(outcome.workbook.epoch, zedaridev::DateEpoch::system1900());
    // The part asks for tab 7, but a single sheet is left after reading, so the active index falls
    // back to 0.
    EXPECT_EQ(outcome.workbook.activeIndex(), 0);
    // The workbook, its relationships, the worksheet and the broken package relationships part are
    // all absent from the kept parts, so nothing is left over to store.
    EXPECT_TRUE(outcome.workbook.preserved->parts.empty());
    EXPECT_TRUE(outcome.workbook.preserved->contentTypeOverrides.empty());
    // A sheet entry with an empty relationship id names nothing to read and is left out.
    EXPECT_EQ(outcome.workbook.sheetNames(), std::vector<std::string>{"Only"});
    // The first warning belongs to the sheet Only, which the options left out. The second is for
    // Module1 and has the kind dropped, because there is no part to carry over, whereas a left-out
    // sheet is merely degraded.
    ASSERT_EQ(outcome.warnings.size(), 2u);
    EXPECT_EQ(outcome.warnings[1].kind, ConversionWarning::Kind::dropped);
    EXPECT_EQ(outcome.warnings[1].description(),
              "Module1: the sheet names no part in the package (its relationship id is empty) and "
              "was left out");
}

TEST(WorkbookReadPipeline, ANameOf31CharactersAndCellsPastTheLastColumn) {
    // 31 user-perceived characters in 62 code points read; a cell past XFD is dropped with a
    // warning, the cells beside it stay.
    std::string name;
    // Appends the letter e and a combining accent 31 times. A limit counted in code points would
    // see 62 and one counted in UTF-8 bytes would see 93, so the read succeeds only if the pair
    // counts as one character.
    for (int i = 0; i < 31; ++i)
        name += "e\u0301";
    const Parts parts = {
        {"xl/workbook.xml", workbookPart("<sheet name=\"" + name + R"(" sheetId="1" r:id="rId1"/>)")},
        {"xl/_rels/workbook.xml.rels",
         relationships({{"rId1", relType + "worksheet", "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml",
         std::string("<worksheet xmlns=\"") + mainNS
             + R"("><sheetData><row r="1"><c r="XFD1"><v>1</v></c><c r="XFE1"><v>2</v></c>)"
               R"(</row></sheetData></worksheet>)"},
    };
    // Default options are needed here because the cells must really be read; with no sheet
    // selected the column limit would not come into play.
    const WorkbookReadOutcome outcome = readWorkbookPackage(package(parts), ReadOptions());
    EXPECT_EQ(outcome.workbook.sheetNames(), std::vector<std::string>{name});
    // XFD is column 16384, the last one of the grid, so XFD1 is stored and its neighbour XFE1 is
    // not.
    EXPECT_EQ(outcome.workbook.sheets[0].primaryTable().storedCellCount(), 1u);
    // Comparing the whole list also proves that the long name raised no warning of its own. The 1
    // is the number of cells dropped.
    EXPECT_EQ(outcome.warnings, std::vector<ConversionWarning>{ConversionWarning::cellsOutsideGrid(name, 1)});
}

// ---- Seams ----

int worksheetCalls = 0;
// The worksheet reader in the next test captures nothing and records its calls here and in the
// counter above. Both start empty and are only added to, so the exact expectations stand for one
// run of that test per process.
std::vector<std::string> sheetPartsSeen;

// Replaces single part readers and checks that the pipeline calls them with the right context and
// uses what they return. Readers that are not set keep their default behaviour, so the rest of the
// package is read as usual.
TEST(WorkbookReadPipeline, PartReadersPlugIn) {
    PartReaders readers;
    readers.theme = [](const ByteBuffer &, const std::string &) {
        return std::optional<zedaridev::Theme>(zedaridev::Theme::defaultTheme());
    };
    readers.worksheet =
        [](const SheetReadContext &context, const WorkbookXMLParser::SheetInfo &info,
           const SheetReadContext::SheetPart &part, SheetReadContext::Result &result) {
            ++worksheetCalls;
            // Packs the sheet's path, its relationship count and the context's base folder into
            // one text, giving "xl/worksheets/sheet1.xml 1 xl" for the first sheet.
            sheetPartsSeen.push_back(part.path + " " + std::to_string(part.relationships.size())
                                     + " " + context.base);
            // The reader delivers its sheet through `result`; the pipeline then adds the preserved
            // data that the test looks at afterwards.
            result.sheet = zedaridev::Sheet(info.name);
        };
    readers.coreProperties = [](const ByteBuffer *bytes, const std::string &) {
        zedaridev::DocumentProperties properties;
        // The bytes may be null, so the pointer is tested first. The title "core" at the end shows
        // that the part was found and its content handed over.
        properties.title = bytes ? bytes->toString() : "unread";
        return properties;
    };
    Parts parts = fullPackage();
    // Index 1 is the package relationships part in fullPackage. The replacement adds the core
    // properties relationship, and its target core.xml lies outside docProps, so the part can be
    // found only by following the relationship.
    parts[1].second = relationships({{"rId1", relType + "officeDocument", "xl/workbook.xml"},
                                     {"rId3", relType + "metadata/core-properties", "core.xml"}});
    parts.push_back({"core.xml", "core"});
    ReadOptions options;
    // Selecting one sheet by name means the plugged-in reader runs once. Hidden is also a
    // worksheet but is left out, and Chart has no grid to read.
    options.sheets = zedaridev::SheetSelection::named({"Data"});
    const WorkbookReadOutcome outcome = readWorkbookPackage(package(parts), options, readers);

    EXPECT_EQ(worksheetCalls, 1);
    EXPECT_EQ(sheetPartsSeen, std::vector<std::string>{"xl/worksheets/sheet1.xml 1 xl"});
    EXPECT_FALSE(outcome.workbook.sheets[0].preserved->isUnread);
    // The theme part of the fixture has no colour scheme, so this value comes from the plugged-in
    // reader. It is set both on the workbook and in the preserved store.
    EXPECT_EQ(outcome.workbook.theme, zedaridev::Theme::defaultTheme());
    EXPECT_EQ(outcome.workbook.preserved->theme, zedaridev::Theme::defaultTheme());
    EXPECT_TRUE(outcome.workbook.preserved->parts.contains("xl/theme/theme1.xml"))
        << "the theme is modelled and still kept";
    EXPECT_EQ(outcome.workbook.metadata.title, "core");
    // Core properties are taken over by the model, so their part must not be kept as well;
    // otherwise the same properties would exist twice when the workbook is written.
    EXPECT_FALSE(outcome.workbook.preserved->parts.contains("core.xml"));

    // A reader's failure on a mandatory part fails the read.
    readers.styles = [](WorkbookRead &, const std::optional<std::string> &path) {
        // The path is optional because a package may have no styles part. Here it is present, so
        // the message must carry xl/styles.xml.
        throw SheetError::malformedPart(path.value_or("none"), "styles broke");
    };
    EXPECT_EQ(
        sheetErrorSentence([&] { (void)readWorkbookPackage(package(parts), options, readers); }),
        SheetError::malformedPart("xl/styles.xml", "styles broke").what());
}

// ---- Codecs ----

TEST(XLSXCodecs, RecogniseTheirFormatAndReadAlike) {
    // The fixture's content types name the macro-enabled format, so XLSM must claim the archive
    // and XLSX must not.
    const ByteBuffer xlsm = package(fullPackage());
    const zedaridev::ZipArchive archive(xlsm);
    EXPECT_FALSE(XLSXCodec::recognizes(archive));
    EXPECT_TRUE(XLSMCodec::recognizes(archive));
    EXPECT_EQ(xlsxCodec().format(), zedaridev::SheetFormat::xlsx);
    EXPECT_EQ(xlsmCodec().format(), zedaridev::SheetFormat::xlsm);

    const zedaridev::ReadResult throughXLSX = XLSXCodec::read(xlsm, noSheets());
    const zedaridev::ReadResult throughXLSM = XLSMCodec::read(xlsm, noSheets());
    // Recognition picks a codec but does not limit what it can read: both codecs give equal
    // results, and the format recorded in the workbook comes from the package and not from the
    // codec used.
    EXPECT_EQ(throughXLSX, throughXLSM);
    EXPECT_EQ(throughXLSX.workbook.sourceInfo->format, zedaridev::SheetFormat::xlsm);
    // The warnings travel twice, in the result and inside the workbook, and the two lists must
    // agree.
    EXPECT_EQ(*throughXLSX.workbook.readWarnings, throughXLSX.warnings);
    EXPECT_EQ(throughXLSX.warnings.size(), 3u);

    // Through the registry: the content types name the format, and the read options pass on.
    const zedaridev::CodecSet registry{xlsxCodec(), xlsmCodec()};
    // No format is given, so the registry has to find the codec from the bytes.
    EXPECT_EQ(registry.read(xlsm, std::nullopt, noSheets()), throughXLSM);
    // Written back through the registry as each format, the package names that format.
    for (const zedaridev::SheetFormat format :
         {zedaridev::SheetFormat::xlsx, zedaridev::SheetFormat::xlsm}) {
        // The workbook came from an XLSM package and is written in both formats. Reading each
        // output again without a format hint shows that its content types were changed to match
        // the target, while the sheets that were not read keep their names and order.
        const zedaridev::WriteResult written = registry.write(throughXLSX.workbook, format);
        const zedaridev::ReadResult again = registry.read(written.data, std::nullopt, noSheets());
        EXPECT_EQ(again.workbook.sourceInfo->format, format);
        EXPECT_EQ(again.workbook.sheetNames(), throughXLSX.workbook.sheetNames());
    }
}

// ---- Hostile packages ----

TEST(WorkbookReadPipeline, HostilePackagesFailWithASheetError) {
    using zedaridev::testsupport::TestArchive;
    using zedaridev::testsupport::TestEntry;
    // Makes a plain entry; the cases below then falsify single header fields on it, so that the
    // archive contradicts itself while the rest stays regular.
    auto entry = [](std::string name, std::string data) {
        TestEntry e;
        e.name = std::move(name);
        e.data = std::move(data);
        return e;
    };
    struct Case {
        std::string name;
        std::string bytes;
    };
    // The inputs are built first and checked in one loop, so each of them meets the same demand: a
    // SheetError, and no other exception or a normal return.
    std::vector<Case> cases;
    {
        TestArchive a;
        a.entries = {entry("xl/workbook.xml", "<workbook/>")};
        // Points 1 GiB into an archive of a few hundred bytes, so the local header would lie far
        // past the end.
        a.entries[0].offset = 1u << 30;
        cases.push_back({"entry offset past the end", a.build()});
    }
    {
        TestArchive a;
        a.entries = {entry("xl/workbook.xml", "<workbook/>")};
        // Announces 70000 entries where the directory holds one. A reader must not trust the count
        // when it reserves memory or walks the directory.
        a.entryCount = 70000;
        cases.push_back({"entry count larger than the directory", a.build()});
    }
    {
        TestArchive a;
        a.entries = {entry("xl/workbook.xml", "<workbook/>")};
        // Declares 2 to the power of 40 bytes for a tiny payload and marks it as deflated, so the
        // declared size must not lead to an allocation before it is checked.
        a.entries[0].uncompressedSize = std::uint64_t(1) << 40;
        a.entries[0].method = 8;
        cases.push_back({"declared size of a terabyte", a.build()});
    }
    {
        TestArchive a;
        a.entries = {entry("xl/workbook.xml", "<wor")};
        // Entries elsewhere in these tests are stored or use method 8; 12 stands for a method the
        // reader has to refuse.
        a.entries[0].method = 12;
        cases.push_back({"unknown compression method", a.build()});
    }
    {
        const std::string whole = package({{"xl/workbook.xml", workbookPart("")}}).toString();
        // A ZIP end record without a comment is 22 bytes, so cutting 30 removes it and part of the
        // central directory in front of it.
        cases.push_back({"truncated", whole.substr(0, whole.size() - 30)});
    }
    cases.push_back({"not a package", "just some text"});
    for (const char *name : {"empty.zip", "two-entries.zip", "zip64.zip"}) {
        const std::filesystem::path seed =
            zedaridev::testsupport::sourceDir() / "ZedarIdev/fuzz/corpus/ZipArchive" / name;
        // These files are read from the source tree, so the test needs that tree at run time. They
        // are fuzzing seeds for the archive reader and none of them may read as a workbook.
        cases.push_back({name, zedaridev::testsupport::readFileBytes(seed)});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(
            (void)readWorkbookPackage(ByteBuffer::copyOf(std::string_view(c.bytes)), noSheets()),
            SheetError);
    }
}

// ---- Real files ----

/// The corpus files that are XLSX-family packages, split by whether they should open.
std::vector<std::pair<std::filesystem::path, bool>> corpusPackages() {
    std::vector<std::pair<std::filesystem::path, bool>> files;
    const std::filesystem::path corpus = zedaridev::testsupport::corpusPath();
    // Turns manifest rows into pairs of path and expected outcome. Column 0 is the path relative
    // to the corpus and column 5 holds the feature tags.
    for (const auto &row : zedaridev::testsupport::readTable(corpus / "MANIFEST.tsv")) {
        // Short rows would make the access to column 5 invalid, and a first column of "path" marks
        // the heading.
        if (row.size() < 6 || row[0] == "path")
            continue;
        const std::string &features = row[5];
        // The search is by prefix, so "pkg:xls" also matches pkg:xlsx, pkg:xlsm and pkg:xlsb. The
        // last of these is a different format and is excluded further down.
        const bool package = features.find("pkg:xls") != std::string::npos
                             || features.find("pkg:xlt") != std::string::npos;
        const bool damaged = features.find("corrupt-zip") != std::string::npos
                             || features.find("encrypted") != std::string::npos
                             || features.find("malformed-xml") != std::string::npos;
        // A row tagged "pkg:xlsx" gives true, and one tagged "pkg:xlsx" and "encrypted" gives
        // false. A damaged file may have no package tag, so it is then chosen by its .xlsx or
        // .xlsm ending and expected not to open.
        if (package && features.find("pkg:xlsb") == std::string::npos)
            files.emplace_back(corpus / row[0], !damaged);
        else if (damaged && (row[0].ends_with(".xlsx") || row[0].ends_with(".xlsm")))
            files.emplace_back(corpus / row[0], false);
    }
    return files;
}

TEST(WorkbookReadPipelineCorpus, EveryPackageReadsWithNoSheetSelected) {
    // An empty list means the corpus is not installed, and the test is skipped instead of failing
    // on the count at the end.
    const auto files = corpusPackages();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << zedaridev::testsupport::corpusPath();
    int opened = 0;
    for (const auto &[path, openable] : files) {
        SCOPED_TRACE(path.string());
        const ByteBuffer bytes =
            ByteBuffer::copyOf(std::string_view(zedaridev::testsupport::readFileBytes(path)));
        // Declared outside the try block and filled inside it, so that the checks below can use
        // the outcome without catching exceptions of their own.
        std::optional<WorkbookReadOutcome> outcome;
        try {
            outcome.emplace(readWorkbookPackage(bytes, noSheets()));
        } catch (const SheetError &error) {
            // The check works in one direction: a file expected to open must not fail, but a
            // damaged file that opens all the same is accepted and goes through the checks below.
            EXPECT_FALSE(openable) << error.what();
            continue;
        }
        ++opened;
        const zedaridev::ZipArchive archive(bytes);
        // Collects the parts taken over as sheet bodies. They are needed twice: to prove that none
        // is also kept as a loose part, and to account for them in the final sweep.
        std::set<std::string> sheetParts;
        for (const zedaridev::Sheet &sheet : outcome->workbook.sheets) {
            for (const zedaridev::Table &table : *sheet.tables)
                EXPECT_EQ(table.storedCellCount(), 0u) << sheet.name;
            const zedaridev::SheetPreservation &kept = *sheet.preserved;
            // With no sheet selected, each sheet must carry its original part. These are
            // assertions because the next lines dereference both values; a failure ends the test,
            // not just this file.
            ASSERT_TRUE(kept.foreignSheet) << sheet.name;
            ASSERT_TRUE(kept.partPath);
            EXPECT_EQ(kept.foreignSheet->body.view(), archive.read(*kept.partPath).view());
            sheetParts.insert(*kept.partPath);
        }
        for (const auto &[name, part] : outcome->workbook.preserved->parts) {
            // A sheet part found here as well would be held twice, once as a foreign sheet and
            // once as a loose part.
            EXPECT_FALSE(sheetParts.contains(name)) << name;
            const zedaridev::ZipArchive::CompressedEntry entry = archive.compressedEntry(name);
            ASSERT_TRUE(part.isCompressed()) << name;
            EXPECT_EQ(part.compressedEntry()->payload.view(), entry.data.view()) << name;
            EXPECT_EQ(part.compressedEntry()->method, entry.entry.method) << name;
            EXPECT_EQ(part.compressedEntry()->crc32, entry.entry.crc32) << name;
            EXPECT_EQ(part.compressedEntry()->uncompressedSize, entry.entry.uncompressedSize)
                << name;
        }
        // Every entry is either kept, or taken over by a step that models it.
        for (const std::string &name : archive.names()) {
            // Directory entries carry no content, and kept parts are already accounted for, so the
            // names that get past this line must belong to a part that some step has taken over.
            if (name.ends_with('/') || outcome->workbook.preserved->parts.contains(name))
                continue;
            // Real packages differ in the case of part names, so xl/SharedStrings.xml has to match
            // "sharedstrings". The docProps names and the .rels ending are compared as written.
            std::string lower = name;
            for (char &c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // The matches are by substring, so workbook, styles and shared strings parts are found
            // in whatever folder a package puts them. When a new part becomes modelled and is no
            // longer kept, its name has to be added here.
            const bool modelled =
                name == "[Content_Types].xml" || name.ends_with(".rels")
                || sheetParts.contains(name) || lower.find("workbook") != std::string::npos
                || lower.find("calcchain") != std::string::npos
                || lower.find("sharedstrings") != std::string::npos
                || lower.find("styles") != std::string::npos || name == "docProps/core.xml"
                || name == "docProps/app.xml" || name == "docProps/custom.xml";
            EXPECT_TRUE(modelled) << name << " was neither kept nor modelled";
        }
    }
    // Writes both counts into the test report, where a drop in opened files shows even while the
    // limit below still holds.
    RecordProperty("packages", static_cast<int>(files.size()));
    RecordProperty("opened", opened);
    // Guards against a run that passes because hardly anything opened. At least 251 packages must
    // read, so a much smaller corpus fails here although an absent one is skipped.
    EXPECT_GT(opened, 250);
}

} // namespace
} // namespace dovevadaz
