/*
 * Checks that setting a default font rewrites, inside the styles part, the one font that the
 * Normal style leads to, and that refused calls change nothing. Small style sheets are assembled
 * from text, opened as documents and given a new font. The results are then read twice: from the
 * font elements in the package and from the workbook model, which must agree. The refusal cases
 * compare the document with a copy taken before the call, and a CSV document shows the font
 * reaching a package that the format itself does not store.
 */
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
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

// The position in this list is the font index. Font 0 has an outline, which the new font does not
// decide and which must survive; font 2 is italic, which the new font must clear.
const std::vector<std::string> fixtureFonts = {
    R"(<font><sz val="11"/><name val="Calibri"/><family val="2"/><outline/></font>)",
    R"(<font><b/><sz val="11"/><name val="Calibri"/></font>)",
    R"(<font><i/><sz val="9"/><name val="Arial"/></font>)"};

// Three fonts; cell style formats naming fonts 0 and 2 (the second reached through xfId 1);
// cell formats naming fonts 0 and 1.
std::string stylesWith(std::string_view cellStyleXfs, std::string_view cellStyles) {
    std::string fonts;
    for (const std::string &font : fixtureFonts)
        fonts += font;
    // Both cell formats point to style format 0, so what varies between cases is only the path
    // from the Normal style to its font. The fonts count must match the list above.
    return "<styleSheet xmlns=\"" + dovevadaz::testsupport::mainNamespace + "\">"
           + R"(<fonts count="3">)" + fonts + "</fonts>"
           + R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
           + R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
           + std::string(cellStyleXfs)
           + R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
           + R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>)"
           + std::string(cellStyles) + "</styleSheet>";
}

// Style format 0 leads to font 0 and style format 1 to font 2. Font 1 is used by a cell format
// alone, so no case may replace it.
const std::string twoStyleXfs =
    R"(<cellStyleXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)"
    R"(<xf numFmtId="0" fontId="2" fillId="0" borderId="0"/></cellStyleXfs>)";

// Each sheet holds one cell without a style index, so it takes cell format 0 and through it font
// 0. The tests read that cell to see whether the model follows the package.
ExcelDocument documentWithFonts(const std::string &styles, std::size_t sheets = 1) {
    testsupport::Parts parts = testsupport::workbookParts(
        std::vector<std::string>(sheets, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    parts[testsupport::stylesPath] = styles;
    return testsupport::openedDocument(parts);
}

// Reads the package and not the model, and returns each font as written, so that untouched fonts
// can be compared character by character. The styles part must have a fonts element, as the lookup
// is dereferenced unchecked.
std::vector<std::string> fontsOf(const ExcelDocument &document) {
    const PreservingXML tree(
        detail::DocumentInternals::package(document)->read(testsupport::stylesPath));
    std::vector<XMLPiece> fonts;
    tree.root.firstElement("fonts")->collectElements("font", fonts);
    std::vector<std::string> written;
    for (const XMLPiece &font : fonts)
        written.push_back(font.written());
    return written;
}

zedaridev::Font cambria() {
    zedaridev::Font font;
    font.name = "Cambria";
    font.size = 14;
    return font;
}

bool stylesContain(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

TEST(SetDefaultFont, ReplacesTheFontTheNormalStyleUses) {
    struct Case {
        std::string_view name;
        std::string styles;
        // The index of the font that must change; empty when none may.
        std::optional<std::size_t> replaced;
    };
    // The style is found by built-in id 0 or by the name Normal, and its xfId picks the style
    // format whose fontId is replaced. A missing list or an xfId past its end, such as 7 of two,
    // falls back to font 0. A fontId past the fonts, 3 of three, replaces nothing, yet the
    // document still counts as changed.
    const std::vector<Case> cases = {
        {"Normal by name and built-in id",
         stylesWith(
             twoStyleXfs,
             R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"),
         0},
        {"Normal by name alone",
         stylesWith(
             twoStyleXfs,
             R"(<cellStyles count="2"><cellStyle name="Heading" xfId="0"/><cellStyle name="Normal" xfId="1"/></cellStyles>)"),
         2},
        {"Normal by built-in id under another name",
         stylesWith(
             twoStyleXfs,
             R"(<cellStyles count="1"><cellStyle name="Standard" xfId="1" builtinId="0"/></cellStyles>)"),
         2},
        {"no cellStyles", stylesWith(twoStyleXfs, ""), 0},
        {"no cellStyleXfs",
         stylesWith(
             "",
             R"(<cellStyles count="1"><cellStyle name="Normal" xfId="1" builtinId="0"/></cellStyles>)"),
         0},
        {"a style format index past the list",
         stylesWith(twoStyleXfs,
                    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="7"/></cellStyles>)"),
         0},
        {"a font index past the fonts",
         stylesWith(R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="3"/></cellStyleXfs>)", ""),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = documentWithFonts(c.styles);
        document.setDefaultFont(cambria());
        EXPECT_TRUE(document.isChanged());
        EXPECT_FALSE(detail::DocumentInternals::usesWorkbookFormatting(document));
        const std::vector<std::string> fonts = fontsOf(document);
        ASSERT_EQ(fonts.size(), fixtureFonts.size());
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            // An empty optional differs from every index, so in the case without a replacement all
            // the fonts are held to their original text.
            if (i != c.replaced) {
                EXPECT_EQ(fonts[i], fixtureFonts[i]) << i;
                continue;
            }
            // The generated font declares the namespace itself, which also tells it apart from the
            // fixture fonts.
            EXPECT_TRUE(stylesContain(
                fonts[i], "<font xmlns=\"" + dovevadaz::testsupport::mainNamespace + "\">"))
                << fonts[i];
            EXPECT_TRUE(stylesContain(fonts[i], R"(<name val="Cambria"/>)")) << fonts[i];
            EXPECT_TRUE(stylesContain(fonts[i], R"(<sz val="14"/>)")) << fonts[i];
            // This bears on the cases that replace font 2, the italic one; Cambria is not italic,
            // so the old flag must not be carried over.
            EXPECT_FALSE(stylesContain(fonts[i], "<i/>")) << fonts[i];
        }
        const std::string part(
            detail::DocumentInternals::package(document)->read(testsupport::stylesPath).view());
        // Unchanged counts show that the font was replaced in place, not appended with formats
        // pointed at it.
        EXPECT_TRUE(stylesContain(part, R"(<fonts count="3">)"));
        EXPECT_TRUE(stylesContain(part, R"(<cellXfs count="2">)"));
        // The model was read again: the cell without a format of its own shows the font when
        // the first font was replaced.
        EXPECT_EQ(document.workbook().sheets[0].style(1, 1).font.name == "Cambria",
                  c.replaced == 0u);
    }

    // The replaced font keeps what the generated one does not decide.
    ExcelDocument document = documentWithFonts(stylesWith(twoStyleXfs, ""));
    document.setDefaultFont(cambria());
    EXPECT_TRUE(stylesContain(fontsOf(document)[0], "<outline/>")) << fontsOf(document)[0];
    // Saving and reopening proves that the size is in the written package and not only in the
    // model in memory.
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    EXPECT_EQ(reopened.workbook().sheets[0].style(1, 1).font.size, 14.0);
}

TEST(SetDefaultFont, RefusalsAndCSVDocuments) {
    using Kind = ExcelError::Kind;
    const std::string sizeSentence = "Font size must be between 0 and 409 points; number formats "
                                     "must be valid text of at most 255 characters.";
    // Writes the protection straight into the workbook, so the document does not yet count as
    // changed and the later check of isChanged measures setDefaultFont alone.
    const auto protectSecond = [](ExcelDocument &document) {
        testsupport::Fields::workbook(document).modifySheet(
            std::size_t(1), [](zedaridev::Sheet &sheet) {
                sheet.protection = zedaridev::SheetProtection();
                // Even with permission to format cells, a protected sheet must block the change.
                sheet.protection.allowsFormattingCells = true;
            });
    };
    struct Case {
        std::string_view name;
        // An empty size passes the size check, so that case reaches the check for protected
        // sheets.
        std::optional<double> size;
        Kind kind;
        std::string sentence;
    };
    // Two sheets, the second protected: a bad size is refused before the sheets are looked at.
    const std::vector<Case> cases = {
        {"size 0", 0.0, Kind::invalidInput, sizeSentence},
        {"size 410", 410.0, Kind::invalidInput, sizeSentence},
        {"one protected sheet", 12.0, Kind::protectedSheet,
         "Unprotect the workbook sheets before changing the default font."},
        {"no size, one protected sheet", std::nullopt, Kind::protectedSheet,
         "Unprotect the workbook sheets before changing the default font."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = documentWithFonts(stylesWith(twoStyleXfs, ""), 2);
        protectSecond(document);
        // The copy is taken after the protection is set, so any difference found later comes from
        // the refused call.
        const ExcelDocument before = document;
        zedaridev::Font font = cambria();
        font.size = c.size;
        EXPECT_EQ(testsupport::excelErrorSentence([&] { document.setDefaultFont(font); }, c.kind),
                  c.sentence);
        EXPECT_EQ(document.workbook(), before.workbook());
        EXPECT_FALSE(document.isChanged());
        EXPECT_EQ(fontsOf(document), fixtureFonts);
    }

    // A package without a styles part.
    testsupport::Parts parts = testsupport::workbookParts({""});
    // The part and its relationship both go; the relationships are rewritten with the worksheet
    // alone, so that nothing points to a styles part that is not there.
    parts.erase(testsupport::stylesPath);
    parts["xl/_rels/workbook.xml.rels"] =
        dovevadaz::testsupport::relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"}});
    ExcelDocument unstyled = testsupport::openedDocument(parts);
    EXPECT_EQ(testsupport::excelErrorSentence([&] { unstyled.setDefaultFont(cambria()); }),
              "This workbook has no style table.");
    EXPECT_FALSE(unstyled.isChanged());

    // A CSV document takes the font into the package it is given, and no longer fits CSV.
    ExcelDocument csv = ExcelDocument::initFromWorkbook(zedaridev::Workbook::initDefault());
    // The current and the original format are both set, so the document looks as if it had been
    // opened from CSV although it was built from a default workbook.
    detail::DocumentInternals::setFormat(csv, zedaridev::SheetFormat::csv);
    testsupport::Fields::originalFormat(csv) = zedaridev::SheetFormat::csv;
    zedaridev::Font unsized = cambria();
    // Without a size the written font must have no sz element at all, not one with a default
    // value; the last check looks for that.
    unsized.size.reset();
    csv.setDefaultFont(unsized);
    // The opposite of the package cases above, where the flag stays false. The format itself
    // remains CSV, so this flag alone records that the document now holds formatting.
    EXPECT_TRUE(detail::DocumentInternals::usesWorkbookFormatting(csv));
    EXPECT_EQ(csv.format(), zedaridev::SheetFormat::csv);
    EXPECT_TRUE(detail::DocumentInternals::package(csv));
    EXPECT_TRUE(stylesContain(fontsOf(csv)[0], R"(<name val="Cambria"/>)")) << fontsOf(csv)[0];
    EXPECT_FALSE(stylesContain(fontsOf(csv)[0], "<sz ")) << fontsOf(csv)[0];
}

} // namespace
} // namespace excelengine
