/*
 * Checks how a new cell format is added to a workbook's existing styles part without losing XML
 * that the cell style model does not hold. The tests build up in layers: what the XLSX writer puts
 * into a styles part, merging one written element over a base element, finding or inserting a
 * collection, and finally whole formats appended to an opened document. The document tests edit
 * through a transaction and read the part back from that transaction's package. Expected results
 * are mostly exact XML text, so attribute order, child order and namespace declarations all count
 * as behaviour.
 */
#include "ExcelEngine/document/GeneratedStyles.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellStyle;
using zedaridev::Color;

// These namespace-scope strings are built in the order they stand in: `ns` reads `mainNS`, and the
// fixture styles further down read `ns`. Moving one above what it reads would use a string that is
// not constructed yet.
const std::string mainNS(spreadsheetMainNamespace);
// Starts with a space so that it can be appended directly after an element name or a last
// attribute. Expected texts repeat it on each element appended from the writer's output, because
// such an element carries its own namespace declaration.
const std::string ns = " xmlns=\"" + mainNS + "\"";

// Text counts as a child of a piece, so `xml` has to begin with the element's tag; leading white
// space would make child 0 something other than the element.
XMLPiece element(std::string_view xml) {
    return PreservingXML(ByteBuffer::copyOf(xml)).root.child(0);
}

// The first element `name` of the XML text, from its start tag through its end tag; "(none)"
// when it is missing.
std::string section(const std::string &xml, const std::string &name) {
    // The character after the name has to be a space or `>`, so a search for `font` does not stop
    // at `<fonts`. An element written as `<name/>` without attributes is therefore not found.
    const std::size_t begin = xml.find("<" + name + " ");
    const std::size_t self = xml.find("<" + name + ">");
    // `npos` is the largest `size_t`, so the minimum is the position that was found, or the
    // earlier of two, and stays `npos` only when both searches failed.
    const std::size_t at = std::min(begin, self);
    if (at == std::string::npos)
        return "(none)";
    const std::string end = "</" + name + ">";
    const std::size_t stop = xml.find(end, at);
    // Without an end tag the rest of the text is returned, which makes a failed comparison show
    // what was there.
    return stop == std::string::npos ? xml.substr(at) : xml.substr(at, stop + end.size() - at);
}

// A style the document fixture's second cell format describes: italic Arial 10.
CellStyle italicArial() {
    // The tests pass this as the previous style of cell format 1. It has to match what that
    // format's font means, because equality with the new style's font decides whether the base
    // font is copied or merged.
    CellStyle style;
    style.font.name = "Arial";
    style.font.size = 10;
    style.font.italic = true;
    return style;
}

// Differs from the default style in the font alone, so fill, border and number format count as
// unchanged against a default `previous`.
CellStyle generatedBold() {
    CellStyle style;
    style.font.bold = true;
    return style;
}

// The codes passed here are not built-in number formats, so the writer has to list them in numFmts
// and the merge has to find them a free id.
CellStyle withFormat(std::string code) {
    CellStyle style;
    style.numberFormat = std::move(code);
    return style;
}

// Takes the style by value and changes only its fill, so the result and the argument differ in
// exactly one part. The cases that expect the base font and border to be copied depend on that.
CellStyle redFill(CellStyle style) {
    style.fill = zedaridev::Fill(zedaridev::PatternFill::solid(Color::rgb("FFFF0000")));
    return style;
}

// ---- What the merge relies on from the XLSX writer ----

// The new cell format is taken as the last xf of the written cellXfs, and its ids as pointing
// into the written collections: a writer that orders or numbers these differently would put
// wrong formats into users' files, so it fails here.
TEST(GeneratedStylesWriter, LastCellFormatIsCellA1sAndItsIdsPointIntoTheCollections) {
    // Font, fill, border and number format all differ from the defaults here, so each id of the
    // written xf should lead to a recognisable element rather than to a default entry.
    CellStyle style = generatedBold();
    style.fill = zedaridev::Fill(zedaridev::PatternFill::solid(Color::rgb("FF00B050")));
    style.border = zedaridev::Border::allSides(zedaridev::Side::Style::dashed, std::nullopt);
    style.numberFormat = "0.000;[Red]-0.000";
    // The default style is the second round: it may share entries the writer lists anyway, yet its
    // xf must still be the last one and its ids must stay inside the collections.
    for (const CellStyle &written : {style, CellStyle()}) {
        zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
        workbook.modifySheet(std::size_t(0), [&](zedaridev::Sheet &sheet) {
            sheet.setCell(zedaridev::Cell(zedaridev::CellValue::integer(1), written), 1, 1);
        });
        const PreservingZIP package(packageCodecSet()
                                        .write(workbook, zedaridev::SheetFormat::xlsx,
                                               detail::DocumentInternals::packageWriteOptions())
                                        .data);
        const PreservingXML styles(package.read("xl/styles.xml"));
        const PreservingXML sheet(package.read("xl/worksheets/sheet1.xml"));
        // The part built for a single style has to be byte for byte the one a workbook with that
        // style in A1 gets, so what is checked on the workbook's part below also holds for
        // `generatedStylesPart`.
        EXPECT_EQ(styles.data().view(), generatedStylesPart(written, {}).data().view());

        std::vector<XMLPiece> xfs;
        styles.root.firstElement("cellXfs")->collectElements("xf", xfs);
        ASSERT_FALSE(xfs.empty());
        const XMLPiece &xf = xfs.back();
        const std::optional<XMLPiece> a1 = sheet.root.firstElement("c");
        ASSERT_TRUE(a1);
        EXPECT_EQ(a1->attribute("r"), "A1");
        // A cell without an `s` attribute uses format 0, hence the fallback. With n formats
        // written, A1 has to name n - 1, the last.
        EXPECT_EQ(a1->attribute("s").value_or("0"), std::to_string(xfs.size() - 1));

        // The element each id names, as the written collection holds it.
        const auto named = [&](std::string_view collection, std::string_view id) {
            std::vector<XMLPiece> items;
            const std::optional<XMLPiece> list = styles.root.firstElement(collection);
            // Text between elements has an empty tag and is skipped, because the ids count
            // elements only.
            for (std::size_t i = 0; list && i < list->childCount(); ++i)
                if (!list->child(i).tag().empty())
                    items.push_back(list->child(i));
            // A missing id makes `stoul` throw on "x", which fails the test instead of quietly
            // reading entry 0.
            const std::size_t index = std::stoul(xf.attribute(id).value_or("x"));
            // A collection that is absent leaves `items` empty, so it ends in the same marker as
            // an index that is too large.
            return index < items.size() ? items[index].written() : "(past the collection)";
        };
        if (written == style) {
            EXPECT_NE(named("fonts", "fontId").find("<b val=\"1\"/>"), std::string::npos);
            EXPECT_NE(named("fills", "fillId").find("<fgColor rgb=\"FF00B050\"/>"),
                      std::string::npos);
            EXPECT_NE(named("borders", "borderId").find("<left style=\"dashed\""),
                      std::string::npos);
            std::vector<XMLPiece> formats;
            styles.root.collectElements("numFmt", formats);
            // Exactly one custom format may be listed; otherwise comparing the first numFmt with
            // the xf's id would not prove that the id leads to the right code.
            ASSERT_EQ(formats.size(), 1u);
            EXPECT_EQ(formats[0].attribute("numFmtId"), xf.attribute("numFmtId"));
            EXPECT_EQ(formats[0].attribute("formatCode"), style.numberFormat);
        } else {
            EXPECT_NE(named("fonts", "fontId"), "(past the collection)");
            EXPECT_NE(named("fills", "fillId"), "(past the collection)");
            EXPECT_NE(named("borders", "borderId"), "(past the collection)");
            EXPECT_EQ(xf.attribute("numFmtId"), "0");
        }
    }
}

// ---- The element merge ----

TEST(MergeStyleElement, CarriesWhatTheModelDoesNotHold) {
    struct Case {
        std::string_view name;
        // The element from the user's file. Only what the model does not cover survives from it.
        std::string base;
        // The element as the writer produces it. It decides everything the model covers, also by
        // leaving something out.
        std::string generated;
        std::string expected;
    };
    // Listed attributes and children come from the generated side alone, even when it has none;
    // unlisted ones are carried over from the base and placed after the generated ones, or at
    // their schema position. In the first case numFmtId becomes 0, while applyFont="1" and
    // xfId="3" vanish because the generated xf lacks them, and quotePrefix stays. A merge on its
    // own therefore drops the base's xfId; the document cases below show it back in the final
    // format. An alignment or protection left with no attributes is dropped entirely.
    const std::vector<Case> cases = {
        {"unlisted xf attribute and extLst kept, listed attributes from the generated side",
         R"(<xf numFmtId="4" fontId="1" xfId="3" applyFont="1" quotePrefix="1"><extLst><ext uri="{A}"/></extLst></xf>)",
         R"(<xf numFmtId="0" fontId="2" fillId="0"/>)",
         R"(<xf numFmtId="0" fontId="2" fillId="0" quotePrefix="1"><extLst><ext uri="{A}"/></extLst></xf>)"},
        {"alignment left with readingOrder alone",
         R"(<xf numFmtId="0"><alignment horizontal="center" readingOrder="2"/></xf>)",
         R"(<xf numFmtId="0"/>)", R"(<xf numFmtId="0"><alignment readingOrder="2"/></xf>)"},
        {"alignment of listed attributes only disappears",
         R"(<xf numFmtId="0"><alignment horizontal="center" wrapText="1"/></xf>)",
         R"(<xf numFmtId="0"/>)", R"(<xf numFmtId="0"/>)"},
        {"carried alignment goes before the generated protection, both before extLst",
         R"(<xf numFmtId="0"><alignment horizontal="left" readingOrder="2"/><extLst><ext uri="{A}"/></extLst></xf>)",
         R"(<xf numFmtId="0" applyProtection="1"><protection locked="0" hidden="0"/></xf>)",
         R"(<xf numFmtId="0" applyProtection="1"><alignment readingOrder="2"/><protection locked="0" hidden="0"/><extLst><ext uri="{A}"/></extLst></xf>)"},
        {"generated alignment merged with the base's",
         R"(<xf><alignment horizontal="left" readingOrder="1"/><protection locked="0" x="y"/></xf>)",
         R"(<xf><alignment vertical="top"/></xf>)",
         R"(<xf><alignment vertical="top" readingOrder="1"/><protection x="y"/></xf>)"},
        {"font: unlisted outline child appended, listed children from the generated side",
         R"(<font><i/><sz val="10"/><name val="Arial"/><outline val="1"/></font>)",
         R"(<font><b val="1"/><sz val="11"/><name val="Calibri"/></font>)",
         R"(<font><b val="1"/><sz val="11"/><name val="Calibri"/><outline val="1"/></font>)"},
        {"colour: a listed attribute the generated side lacks is gone, an unlisted one stays",
         R"(<fill><patternFill patternType="solid"><fgColor theme="4" tint="0.5" x14:id="7"/><bgColor indexed="64"/></patternFill></fill>)",
         R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/></patternFill></fill>)",
         R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFF0000" x14:id="7"/></patternFill></fill>)"},
        {"border sides merged one by one, text between base children not copied",
         R"(<border diagonalUp="1" x="1">
  <left style="thin"><color rgb="FF000000" extra="e"/></left>
  <right/>
</border>)",
         R"(<border><left style="thick"><color auto="1"/></left><right/></border>)",
         R"(<border x="1"><left style="thick"><color auto="1" extra="e"/></left><right/></border>)"},
        {"an element without listed children keeps only the generated children",
         R"(<numFmt numFmtId="164" formatCode="0.0" val="v" other="o"><child/></numFmt>)",
         R"(<numFmt numFmtId="170" formatCode="0.00"/>)",
         R"(<numFmt numFmtId="170" formatCode="0.00" other="o"/>)"},
        {"a prefixed base is merged by local name", R"(<x:font><x:b/><x:outline/></x:font>)",
         R"(<font><i val="1"/></font>)", R"(<font><i val="1"/><x:outline/></font>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergeStyleElement(element(c.base), element(c.generated)).written(), c.expected);
    }
}

TEST(EnsureStyleCollection, FindsOrInsertsAtTheSchemaPosition) {
    struct Case {
        std::string_view name;
        std::string collection;
        std::string styleSheet;
        // Position among all children of the styleSheet, text and unknown elements included, so it
        // can be used directly as a child index.
        std::size_t index;
        std::string expected;
    };
    // A new collection goes before the first child, in document order, that the schema places
    // later, or at the end when there is none. In the second case the children are text 0, fonts
    // 1, text 2, mine 3, text 4 and borders 5, so fills takes 5 and borders moves to 6. In the
    // last case dxfs comes before cellXfs, against the schema's order, and borders still goes to
    // 1, in front of dxfs. A new collection starts with count="0"; the caller corrects it after
    // appending.
    const std::vector<Case> cases = {
        {"existing", "fills", R"(<styleSheet><fonts/><fills count="2"/></styleSheet>)", 1,
         R"(<styleSheet><fonts/><fills count="2"/></styleSheet>)"},
        {"between fonts and borders, past an unknown element and text", "fills",
         R"(<styleSheet> <fonts/> <mine/> <borders/></styleSheet>)", 5,
         R"(<styleSheet> <fonts/> <mine/> <fills count="0"></fills><borders/></styleSheet>)"},
        {"numFmts first", "numFmts", R"(<styleSheet><fonts/></styleSheet>)", 0,
         R"(<styleSheet><numFmts count="0"></numFmts><fonts/></styleSheet>)"},
        {"nothing later: last, with the styleSheet's prefix", "cellXfs",
         R"(<x:styleSheet xmlns:x="m"><x:fonts/><x:other/></x:styleSheet>)", 2,
         R"(<x:styleSheet xmlns:x="m"><x:fonts/><x:other/><x:cellXfs count="0"></x:cellXfs></x:styleSheet>)"},
        {"before the first later element that exists", "borders",
         R"(<styleSheet><fonts/><dxfs/><cellXfs/></styleSheet>)", 1,
         R"(<styleSheet><fonts/><borders count="0"></borders><dxfs/><cellXfs/></styleSheet>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XMLPiece styleSheet = element(c.styleSheet);
        // The call changes `styleSheet` in place, so the text compared next shows the insertion,
        // or that an existing collection was left as it was.
        EXPECT_EQ(ensureStyleCollection(c.collection, styleSheet), c.index);
        EXPECT_EQ(styleSheet.written(), c.expected);
    }
}

// ---- New cell formats in a document ----

// Two fonts (the second italic Arial 10 with an outline child), two fills, one border; cell
// formats: 0 plain, 1 the italic font with an unlisted attribute, a readingOrder alignment and
// an extension list, 2 derived from the named style "Accent" (xfId 1). The counts of fonts and
// cellXfs are wrong on purpose.
const std::string generatedFixtureStyles =
    "<styleSheet" + ns
    + R"(>)"
      R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="0.0"/><numFmt numFmtId="170" formatCode="0.0000"/></numFmts>)"
      R"(<fonts count="7"><font><sz val="11"/><name val="Calibri"/></font><font><i/><sz val="10"/><name val="Arial"/><outline val="1"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellStyleXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="170" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
      R"(<cellXfs count="9"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
      R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" quotePrefix="1" applyFont="1"><alignment horizontal="center" readingOrder="2"/><extLst><ext uri="{A}"/></extLst></xf>)"
      R"(<xf numFmtId="170" fontId="0" fillId="0" borderId="0" xfId="1"/></cellXfs>)"
      R"(<cellStyles count="2"><cellStyle name="Normal" xfId="0" builtinId="0"/><cellStyle name="Accent" xfId="1"/></cellStyles>)"
      "</styleSheet>";

ExcelDocument generatedStylesDocument(const std::string &styles) {
    testsupport::Parts parts =
        testsupport::workbookParts({R"(<row r="1"><c r="A1" s="1"><v>1</v></c></row>)"});
    // The styles are replaced before the document is opened, so the model, including the named
    // styles, is read from the same XML that the edit later extends.
    parts["xl/styles.xml"] = styles;
    return testsupport::openedDocument(parts);
}

// What one call of `addCellFormat` returned and the styles part it left behind.
struct Added {
    // Starts at a value that is no valid position in cellXfs.
    std::int64_t index = -1;
    std::string styles;
};

// Opens a fresh document for each call, so cases cannot see each other's formats. `base` is the
// position in cellXfs of the format to build on, and `previous` is the model's reading of that
// format, or nothing when it is not known. The styles have to give the document a styles part,
// because `path` is dereferenced below.
Added added(const std::string &styles, const CellStyle &style, std::int64_t base,
            const std::optional<CellStyle> &previous) {
    ExcelDocument document = generatedStylesDocument(styles);
    PackageEdit transaction(document);
    const std::optional<std::string> path = transaction.locateWorkbookParts().stylesPath;
    Added result;
    result.index = transaction.addCellFormat(style, path, base, previous);
    // Read from the transaction's package, where the edited part is stored; the document itself is
    // not written out.
    result.styles = std::string(transaction.package().read(*path).view());
    return result;
}

// The appended xf: the last element of cellXfs.
std::string newCellFormat(const std::string &styles) {
    const std::string cellXfs = section(styles, "cellXfs");
    const std::size_t at = cellXfs.rfind("<xf ");
    // The 10 is the length of `</cellXfs>`, which ends the section. What remains runs from the
    // last `<xf ` to that end tag, so the new xf has to be the last child for the comparison to
    // hold.
    return at == std::string::npos ? "(none)" : cellXfs.substr(at, cellXfs.size() - 10 - at);
}

TEST(AddCellFormat, AppendsTheWrittenFormatsUnderFreshIds) {
    struct Case {
        std::string_view name;
        std::string styles;
        CellStyle style;
        // May lie outside cellXfs; the format is then built without a base.
        std::int64_t base;
        // Compared part by part with `style`: an equal font, fill or border is copied from the
        // base unchanged, a different one is merged. Without a value each part counts as changed.
        std::optional<CellStyle> previous;
        // Names the element whose full text is compared. It is left empty in cases that look only
        // at the new xf.
        std::string collection;
        std::string expectedCollection;
        std::string expectedFormat;
        // Also fixes the count that cellXfs must show afterwards, which is one more than this.
        std::int64_t expectedIndex;
    };
    const std::string plainXf = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)";
    // Has no numFmts, fills or borders, so those have to be created, and their written ids stay as
    // they are because nothing stands before them. The one existing font still shifts the font id
    // from 0 to 1.
    const std::string bareStyles = "<styleSheet" + ns + "><fonts count=\"1\"><font/></fonts>"
                                   + "<cellXfs count=\"1\">" + plainXf + "</cellXfs></styleSheet>";
    // The writer lists the default font, then the font of the named style Normal (as the
    // document's model holds it), then the new style's own font when it differs.
    const std::string documentFonts =
        R"(<font><sz val="11"/><name val="Calibri"/></font><font><i/><sz val="10"/><name val="Arial"/><outline val="1"/></font>)";
    // Every written font is appended, also those the new format does not use. With the fixture's 2
    // fonts and these 2 in front, the new style's own font has written id 2 and final id 2 + 2 =
    // 4, and the corrected count is 5 instead of the fixture's 7.
    const std::string writtenFonts =
        "<font" + ns
        + R"(><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font)"
        + ns + R"(><sz val="11"/><name val="Calibri"/></font>)";
    // Ids are moved by the number of elements really present, not by the count attributes. A red
    // fill has written id 2 and lands at 2 + 2 = 4, while the only border written becomes 0 + 1 =
    // 1. Number formats instead continue after the largest id in use: 164 and 170 give 171 for the
    // format the writer lists for the named style Accent, and 172 for the new one. Whether a part
    // was copied shows in the text: a copied font keeps `<i/>`, a merged one has `<i val="1"/>`.
    const std::vector<Case> cases = {
        {"ids 164 and 170 give 171 and 172", generatedFixtureStyles, withFormat("0.000"), 0,
         CellStyle(), "numFmts",
         R"(<numFmts count="4"><numFmt numFmtId="164" formatCode="0.0"/><numFmt numFmtId="170" formatCode="0.0000"/><numFmt numFmtId="171" formatCode="0.0000")"
             + ns + R"(/><numFmt numFmtId="172" formatCode="0.000")" + ns + "/></numFmts>",
         R"(<xf numFmtId="172" fontId="2" fillId="2" borderId="1" xfId="0" applyNumberFormat="1")"
             + ns + "/>",
         3},
        {"no numFmts: 164 in a numFmts made before fonts; the unchanged font is the base's",
         bareStyles, withFormat("0.000"), 0, CellStyle(), "styleSheet",
         "<styleSheet" + ns + R"(><numFmts count="1"><numFmt numFmtId="164" formatCode="0.000")"
             + ns + "/></numFmts><fonts count=\"2\"><font/><font" + ns
             + "/></fonts><fills count=\"2\"><fill" + ns + "><patternFill/></fill><fill" + ns
             + R"(><patternFill patternType="gray125"/></fill></fills><borders count="1"><border)"
             + ns + "><left/><right/><top/><bottom/><diagonal/></border></borders>"
             + "<cellXfs count=\"2\">" + plainXf
             + R"(<xf numFmtId="164" fontId="1" fillId="0" borderId="0" xfId="0" applyNumberFormat="1")"
             + ns + "/></cellXfs></styleSheet>",
         "", 1},
        {"fonts offset by the fonts before, counts corrected", generatedFixtureStyles,
         generatedBold(), 0, CellStyle(), "fonts",
         "<fonts count=\"5\">" + documentFonts + writtenFonts + "<font" + ns
             + R"(><b val="1"/><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>)",
         R"(<xf numFmtId="0" fontId="4" fillId="2" borderId="1" xfId="0" applyFont="1")" + ns
             + "/>",
         3},
        {"only the fill changes: the base font copied byte for byte", generatedFixtureStyles,
         redFill(italicArial()), 1, italicArial(), "fonts",
         "<fonts count=\"5\">" + documentFonts + writtenFonts + "<font" + ns
             + R"(><i/><sz val="10"/><name val="Arial"/><outline val="1"/></font></fonts>)",
         R"(<xf numFmtId="0" fontId="4" fillId="4" borderId="1" xfId="0" applyFont="1" applyFill="1" quotePrefix="1")"
             + ns + R"(><alignment readingOrder="2"/><extLst><ext uri="{A}"/></extLst></xf>)",
         3},
        {"only the fill changes: the fill is the written one merged over the base's",
         generatedFixtureStyles, redFill(italicArial()), 1, italicArial(), "fills",
         R"(<fills count="5"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill><fill)"
             + ns + "><patternFill/></fill><fill" + ns
             + R"(><patternFill patternType="gray125"/></fill><fill)" + ns
             + R"(><patternFill patternType="solid"><fgColor rgb="FFFF0000"/><bgColor rgb="FFFF0000"/></patternFill></fill></fills>)",
         "", 3},
        {"only the fill changes: the border is the base's", generatedFixtureStyles,
         redFill(italicArial()), 1, italicArial(), "borders",
         R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border><border)"
             + ns + "><left/><right/><top/><bottom/><diagonal/></border></borders>",
         "", 3},
        {"without a previous style the font counts as changed and is merged",
         generatedFixtureStyles, redFill(italicArial()), 1, std::nullopt, "fonts",
         "<fonts count=\"5\">" + documentFonts + writtenFonts + "<font" + ns
             + R"(><i val="1"/><sz val="10"/><color theme="1"/><name val="Arial"/><family val="2"/><scheme val="minor"/><outline val="1"/></font></fonts>)",
         "", 3},
        {"unlocked over an alignment with readingOrder: alignment, protection, extLst",
         generatedFixtureStyles,
         [] {
             // Protection is the only difference from the base format, so font, fill and border
             // are copied and the new protection element has to find its place between the carried
             // alignment and extLst.
             CellStyle style = italicArial();
             style.protection.locked = false;
             return style;
         }(),
         1, italicArial(), "", "",
         R"(<xf numFmtId="0" fontId="4" fillId="2" borderId="1" xfId="0" applyFont="1" applyProtection="1" quotePrefix="1")"
             + ns
             + R"(><alignment readingOrder="2"/><protection locked="0" hidden="0"/><extLst><ext uri="{A}"/></extLst></xf>)",
         3},
        {"xfId from the base whatever the named style", generatedFixtureStyles,
         [] {
             // Base format 2 has xfId 1, which belongs to Accent. Naming Normal here shows that
             // the base's link wins over the style's name.
             CellStyle style = generatedBold();
             style.namedStyle = "Normal";
             return style;
         }(),
         2, std::nullopt, "", "",
         R"(<xf numFmtId="0" fontId="4" fillId="2" borderId="1" xfId="1" applyFont="1")" + ns
             + "/>",
         3},
        {"base index equal to the count: no base, xfId 0 although the style names Accent",
         generatedFixtureStyles,
         [] {
             // The fixture really holds 3 formats although its count says 9. Index 3 is therefore
             // already out of range, and a check against the attribute would wrongly accept it.
             CellStyle style = generatedBold();
             style.namedStyle = "Accent";
             return style;
         }(),
         3, std::nullopt, "", "",
         R"(<xf numFmtId="0" fontId="4" fillId="2" borderId="1" xfId="0" applyFont="1")" + ns
             + "/>",
         3},
        {"negative base index: no base", generatedFixtureStyles, generatedBold(), -1, std::nullopt,
         "", "",
         R"(<xf numFmtId="0" fontId="4" fillId="2" borderId="1" xfId="0" applyFont="1")" + ns
             + "/>",
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Added result = added(c.styles, c.style, c.base, c.previous);
        EXPECT_EQ(result.index, c.expectedIndex);
        if (!c.collection.empty()) {
            EXPECT_EQ(section(result.styles, c.collection), c.expectedCollection);
        }
        if (!c.expectedFormat.empty()) {
            EXPECT_EQ(newCellFormat(result.styles), c.expectedFormat);
        }
        // Checked in every case. The fixture's count of 9 has to become 4, the real number of
        // formats, and not 10.
        EXPECT_NE(section(result.styles, "cellXfs")
                      .find("<cellXfs count=\"" + std::to_string(c.expectedIndex + 1) + "\">"),
                  std::string::npos);
    }
}

TEST(AddCellFormat, MissingFillsGoBetweenFontsAndBordersPastAnUnknownElement) {
    const std::string styles =
        "<styleSheet" + ns
        + R"(><fonts count="1"><font/></fonts><x:mine xmlns:x="urn:m"/><borders count="1"><border/></borders>)"
        + R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellXfs></styleSheet>)";
    // The bold font is the second the writer lists, so with one font before it the id is 1 + 1 =
    // 2. Fills did not exist, so fillId stays 0, and the one border before gives borderId 1.
    const Added result = added(styles, generatedBold(), 0, CellStyle());
    EXPECT_NE(result.styles.find(
                  R"(</fonts><x:mine xmlns:x="urn:m"/><fills count="2"><fill)" + ns
                  + "><patternFill/></fill><fill" + ns
                  + R"(><patternFill patternType="gray125"/></fill></fills><borders count="2">)"),
              std::string::npos)
        << result.styles;
    EXPECT_NE(newCellFormat(result.styles).find(R"(fontId="2" fillId="0" borderId="1")"),
              std::string::npos)
        << newCellFormat(result.styles);
}

TEST(AddCellFormat, RefusesWithoutAStyleTableOrForAnUnknownNamedStyle) {
    ExcelDocument document = generatedStylesDocument(generatedFixtureStyles);
    PackageEdit transaction(document);
    const std::optional<PartIdentity> before = transaction.package().identity("xl/styles.xml");
    EXPECT_EQ(testsupport::excelErrorSentence([&] {
                  transaction.addCellFormat(generatedBold(), std::nullopt, 0, std::nullopt);
              }),
              "This workbook has no style table; adding formatting cannot be done safely.");
    CellStyle unknown = generatedBold();
    // The fixture defines only Normal and Accent, so this name cannot be resolved.
    unknown.namedStyle = "Heading 9";
    EXPECT_EQ(testsupport::excelErrorSentence(
                  [&] {
                      transaction.addCellFormat(unknown, std::string("xl/styles.xml"), 0,
                                                std::nullopt);
                  },
                  ExcelError::Kind::invalidInput),
              "The named style does not exist in this workbook.");
    // Both refusals have to come before anything is stored; the part must still be the one seen at
    // the start.
    EXPECT_EQ(transaction.package().identity("xl/styles.xml"), before);

    // The largest id a reader accepts is taken: no id is left for a new format (before, the
    // next id overflowed a 64-bit integer for a file holding its largest value).
    for (const std::string largest : {"4294967295", "9223372036854775807"}) {
        SCOPED_TRACE(largest);
        std::string styles = generatedFixtureStyles;
        const std::string id = "numFmtId=\"170\"";
        // Only the first match is replaced, which is the definition inside numFmts. The xf
        // elements that refer to 170 keep their text, so the large value is met as a defined id.
        styles.replace(styles.find(id), id.size(), "numFmtId=\"" + largest + "\"");
        ExcelDocument full = generatedStylesDocument(styles);
        PackageEdit fullEdit(full);
        EXPECT_EQ(testsupport::excelErrorSentence(
                      [&] {
                          fullEdit.addCellFormat(withFormat("0.000"), std::string("xl/styles.xml"),
                                                 0, std::nullopt);
                      },
                      ExcelError::Kind::invalidPackage),
                  "The style table has no free number format id left.");
    }
}

TEST(AddCellFormat, PartWithoutStyleSheetGivesZeroAndKeepsItsText) {
    // Contains a cellXfs on purpose: the root element's name decides, not whether a collection can
    // be found somewhere below.
    const std::string other = "<other" + ns + "><cellXfs count=\"1\"><xf/></cellXfs></other>";
    testsupport::Parts parts = testsupport::workbookParts({""});
    parts["xl/custom.xml"] = other;
    ExcelDocument document = testsupport::openedDocument(parts);
    PackageEdit transaction(document);
    // The part already holds one xf, so an append would have returned 1. The 0 therefore shows
    // that nothing was added.
    EXPECT_EQ(
        transaction.addCellFormat(generatedBold(), std::string("xl/custom.xml"), 0, std::nullopt),
        0);
    EXPECT_EQ(transaction.package().read("xl/custom.xml").view(), other);
}

TEST(StylesPartEdit, KeepsOneTreeAndStoresItOnce) {
    // Storing and reading the part again after each format gives the same bytes as keeping
    // the tree for the whole operation.
    ExcelDocument perCallDocument = generatedStylesDocument(generatedFixtureStyles);
    PackageEdit perCall(perCallDocument);
    const std::string path = "xl/styles.xml";
    EXPECT_EQ(perCall.addCellFormat(generatedBold(), path, 0, CellStyle()), 3);
    // Builds on format 1 while format 3 has just been appended, so the new ids have to be counted
    // past the fonts, fills and borders the first call added.
    EXPECT_EQ(perCall.addCellFormat(withFormat("0.000"), path, 1, italicArial()), 4);

    ExcelDocument document = generatedStylesDocument(generatedFixtureStyles);
    PackageEdit transaction(document);
    const std::optional<PartIdentity> before = transaction.package().identity(path);
    StylesPartEdit edit(transaction, path);
    EXPECT_EQ(edit.addCellFormat(generatedBold(), 0, CellStyle()), 3);
    // The second format has to count the first one's additions in the tree that is still held in
    // memory; counting in the stored part would give 3 again.
    EXPECT_EQ(edit.addCellFormat(withFormat("0.000"), 1, italicArial()), 4);
    EXPECT_EQ(transaction.package().identity(path), before) << "stored before `store`";
    edit.store();

    const std::string styles(transaction.package().read(path).view());
    EXPECT_EQ(styles, perCall.package().read(path).view());
    // Three formats from the fixture and the two added make 5.
    EXPECT_NE(section(styles, "cellXfs").find("<cellXfs count=\"5\">"), std::string::npos);
}

} // namespace
} // namespace excelengine
