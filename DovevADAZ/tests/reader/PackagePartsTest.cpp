/*
 * Checks the helpers that turn package parts into values: path and target functions, a root
 * element finder, parsers for relationships, content types and external links, and readers of
 * single attributes. The functions take literal text, and unreadable input mostly shows as an
 * empty optional. The parsers are handlers that SAXDriver::parseData fills from a string, after
 * which the tests read their public fields. Each parse gets a fresh parser, so no result carries
 * over to another test or case.
 */
#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Relationship;

// The External mode puts even a relative sheet path outside. Without it a target needs a URI
// scheme, which starts with a letter: "1a:b" starts with a digit and "../a:b.xml" has a slash
// before its colon, so both stay inside.
TEST(PartPaths, TargetsOutsideThePackage) {
    const struct {
        std::string_view target;
        std::optional<std::string> mode;
        bool outside;
    } cases[] = {
        {"file:/etc/passwd", std::nullopt, true},
        {"https://example.com/a.xml", std::nullopt, true},
        {"worksheets/sheet1.xml", std::string("External"), true},
        {"worksheets/sheet1.xml", std::nullopt, false},
        {"../a:b.xml", std::nullopt, false},
        {"/xl/a.xml", std::nullopt, false},
        {"1a:b", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isTargetOutsidePackage(c.target, c.mode), c.outside) << c.target;
}

// A part at the package root has the empty text as its directory, and its relationships path
// starts with _rels/ without a leading slash.
TEST(PartPaths, RelationshipsPartAndDirectory) {
    EXPECT_EQ(relationshipsPartPath("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(relationshipsPartPath("xl/worksheets/sheet2.xml"),
              "xl/worksheets/_rels/sheet2.xml.rels");
    EXPECT_EQ(relationshipsPartPath("workbook.xml"), "_rels/workbook.xml.rels");
    EXPECT_EQ(partDirectory("xl/workbook.xml"), "xl");
    EXPECT_EQ(partDirectory("workbook.xml"), "");
}

// An escape needs two hex digits, so a cut one or a non-hex one refuses the whole text instead of
// passing through. %C3%A9 gives two bytes that form one UTF-8 character.
TEST(PartPaths, PercentDecoding) {
    EXPECT_EQ(percentDecoded("file:///C:/My%20Books/a%C3%A9.xlsx"),
              "file:///C:/My Books/a\xC3\xA9.xlsx");
    EXPECT_EQ(percentDecoded("plain.xlsx"), "plain.xlsx");
    EXPECT_EQ(percentDecoded("bad%2"), std::nullopt);
    EXPECT_EQ(percentDecoded("bad%zz.xlsx"), std::nullopt);
    EXPECT_EQ(percentDecoded("%FF.xlsx"), std::nullopt) << "not UTF-8 once decoded";
}

TEST(PartPaths, RootElementName) {
    // The comment takes 4 + 4100 + 3 = 4107 bytes, so the element after it starts beyond the
    // 4,096-byte window.
    const std::string longComment = "<!--" + std::string(4100, 'x') + "-->";
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    // In the last case the opening text takes 14 bytes and the filler 4,080, so the three-byte
    // character starts at offset 4,094 and the window ends after two of its bytes.
    const Case cases[] = {
        {"declaration and comment",
         "<?xml version=\"1.0\"?>\n<!-- made by hand --><chartsheet xmlns=\"x\">", "chartsheet"},
        {"byte-order mark", "\xEF\xBB\xBF<dialogsheet/>", "dialogsheet"},
        {"prefix kept", "<x:macrosheet xmlns:x=\"y\">", "x:macrosheet"},
        {"end tag first", "</worksheet>", std::nullopt},
        {"blank after <", "< worksheet>", std::nullopt},
        {"< at the end", "text<", std::nullopt},
        {"no element", "<?xml version=\"1.0\"?>", std::nullopt},
        {"invalid UTF-8", "\xFF<worksheet>", std::nullopt},
        {"element past the window", longComment + "<worksheet>", std::nullopt},
        // A character cut by the 4,096-byte window does not hide the root before it.
        {"character cut at the window", "<worksheet a=\"" + std::string(4080, 'a') + "\xE2\x82\xAC",
         "worksheet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(partRootElementName(c.bytes), c.expected);
    }
}

TEST(RelsParser, KeepsCompleteRelationshipsInOrder) {
    RelsParser parser;
    zedaridev::SAXDriver::parseData(
        std::string_view(
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId2" Type="t/hyperlink" Target="http://a" TargetMode="External"/>)"
            R"(<Relationship Id="rId3" Type="t/worksheet"/>)"
            R"(<Relationship Id="rId1" Type="t/worksheet" Target="worksheets/sheet1.xml"/>)"
            R"(<Other Id="rId9" Type="t" Target="x"/></Relationships>)"),
        "xl/_rels/workbook.xml.rels", parser);
    // rId3 has no Target and is dropped, and the Other element does not count. The rest keep
    // document order, not Id order.
    const std::vector<Relationship> expected = {
        {"rId2", "t/hyperlink", "http://a", "External"},
        {"rId1", "t/worksheet", "worksheets/sheet1.xml", std::nullopt},
    };
    EXPECT_EQ(parser.rels, expected);
    // The type is matched by its ending, t/worksheet against /worksheet. The result points into
    // the list searched, so it is valid only while that list stays unchanged.
    EXPECT_EQ(firstRelationshipOfType(parser.rels, "/worksheet"), &parser.rels[1]);
    EXPECT_EQ(firstRelationshipOfType(parser.rels, "/styles"), nullptr);
}

TEST(ContentTypesParser, DefaultsAndOverrides) {
    ContentTypesParser parser;
    zedaridev::SAXDriver::parseData(
        std::string_view(R"(<Types><Default Extension="XML" ContentType="a"/>)"
                         R"(<Default Extension="rels"/>)"
                         R"(<Override PartName="/xl/workbook.xml" ContentType="b"/>)"
                         R"(<Override PartName="docProps/app.xml" ContentType="c"/>)"
                         R"(<Override PartName="/xl/workbook.xml" ContentType="d"/></Types>)"),
        "[Content_Types].xml", parser);
    // Extensions are stored in lower case, and a Default without a ContentType is left out. Part
    // names lose their leading slash, and the later of two overrides for one part wins, so d
    // replaces b.
    EXPECT_EQ(parser.defaults, (std::map<std::string, std::string>{{"xml", "a"}}));
    EXPECT_EQ(parser.overrides, (std::map<std::string, std::string>{{"docProps/app.xml", "c"},
                                                                    {"xl/workbook.xml", "d"}}));
}

TEST(ExternalLinkParser, BookIdAndSheetNames) {
    struct Case {
        std::string name;
        std::string book;
        std::optional<std::string> expected;
    };
    // In the last case the first book is already closed and the second, left open for the closing
    // tag added below, has no id, which must clear rId1.
    const Case cases[] = {
        {"r:id", R"(<externalBook r:id="rId1" x:id="rId7">)", "rId1"},
        {"other prefix", R"(<externalBook x:id="rId7">)", "rId7"},
        {"no id resets", R"(<externalBook r:id="rId1"/><externalBook>)", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExternalLinkParser parser;
        zedaridev::SAXDriver::parseData(
            "<externalLink xmlns:r=\"r\" xmlns:x=\"x\">" + c.book
                + R"(<sheetNames><sheetName val="Jan"/><sheetName/><sheetName val="Feb"/>)"
                  "</sheetNames></externalBook></externalLink>",
            "xl/externalLinks/externalLink1.xml", parser);
        EXPECT_EQ(parser.bookRelID, c.expected);
        EXPECT_EQ(parser.sheetNames, (std::vector<std::string>{"Jan", "Feb"}));
    }
}

// "TRUE" reads as false and not as empty, so it still differs from an absent attribute. CellRef
// takes the row first: B12 is row 12, column 2.
TEST(SheetAttributeReaders, AbsentGivesNoneAndTextIsReadExactly) {
    EXPECT_EQ(parseOptionalBooleanAttribute(std::nullopt), std::nullopt);
    EXPECT_EQ(parseOptionalBooleanAttribute("true"), true);
    EXPECT_EQ(parseOptionalBooleanAttribute("1"), true);
    EXPECT_EQ(parseOptionalBooleanAttribute("TRUE"), false);
    EXPECT_EQ(parseOptionalCellRef(std::nullopt), std::nullopt);
    EXPECT_EQ(parseOptionalCellRef("B12"), zedaridev::CellRef(12, 2));
    EXPECT_EQ(parseOptionalCellRef("12B"), std::nullopt);
    EXPECT_EQ(sheetViewKindFromText("pageBreakPreview"),
              zedaridev::SheetView::Kind::pageBreakPreview);
    EXPECT_EQ(sheetViewKindFromText("PageLayout"), std::nullopt);
    EXPECT_EQ(sheetViewKindFromText(std::nullopt), std::nullopt);
    EXPECT_EQ(parseOptionalDouble("1e3"), 1000.0);
    EXPECT_EQ(parseOptionalDouble(" 1"), std::nullopt);
    EXPECT_EQ(parseOptionalDouble(""), std::nullopt);
    EXPECT_EQ(parseOptionalDouble(std::nullopt), std::nullopt);
}

// Order decides, not the prefix: x:id stands before r:id and is taken, while the bare id is passed
// over although it comes first.
TEST(SheetAttributeReaders, IdAttributeEntryTakesTheFirstPrefixedId) {
    zedaridev::SAXAttributes attributes;
    attributes.append("id", "plain");
    attributes.append("x:id", "rId4");
    attributes.append("r:id", "rId5");
    const std::optional<zedaridev::SAXAttribute> entry = idAttributeEntry(attributes);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "x:id");
    EXPECT_EQ(entry->value, "rId4");
    zedaridev::SAXAttributes none;
    none.append("id", "plain");
    EXPECT_FALSE(idAttributeEntry(none));
}

} // namespace
} // namespace dovevadaz
