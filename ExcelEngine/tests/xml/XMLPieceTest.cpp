/*
 * Exercises the pieces a parsed XML tree is made of: reading and setting attributes in a start
 * tag, building elements, finding them, editing them and rewriting the children of a parent. Many
 * tests change a piece by one route and compare its bytes, length and children with a parse of the
 * same text or with the same change made step by step. Pieces are copied as values, so earlier
 * copies are often kept and must still write their old text. Where a change is refused or finds
 * nothing, identity checks that the piece is still the one it was.
 */
#include "ExcelEngine/xml/XMLPiece.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/cells/CellRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;

// Keyed as the document keys its parts, so that the keyed lists are tested on rows and cells.
PreservingXML parsedXML(std::string_view text) {
    // The root of the result is the nameless document piece, so the tests below reach the element
    // they wrote through child 0.
    return PreservingXML(ByteBuffer::copyOf(text), worksheetKeying());
}

// The attribute functions work on a piece's opening text, so a raw piece that holds one start tag
// is enough to test them. It also allows tags the parser would refuse, such as one with an
// unclosed quote.
XMLPiece startTag(std::string_view opening) {
    XMLPiece piece = XMLPiece::raw(std::string(opening));
    return piece;
}

// An attribute that is absent gives "(none)", while one with an empty value gives an empty string.
// The two must stay apart, because an empty value still has a range, and that range has a
// position.
std::string slice(std::string_view text, std::optional<ByteRange> range) {
    return range ? std::string(text.substr(range->begin, range->end - range->begin)) : "(none)";
}

TEST(XMLPieceAttributes, FindsRangesInTheStartTag) {
    struct Case {
        std::string_view name;
        std::string_view opening;
        std::string_view attribute;
        std::string_view value;
        std::string_view whole;
    };
    // The value range leaves out the quotes, and the whole range takes in the one whitespace
    // character before the name. In the first row the whole range is bytes 9 to 15 and the value
    // is bytes 13 to 14. The scan ends at the first thing it cannot read as an attribute, so a
    // name after that point counts as not found even though its text is there.
    const Case cases[] = {
        {"double quotes", "<c r=\"A1\" s=\"2\">", "s", "2", " s=\"2\""},
        {"single quotes, spaces around =", "<c r = 'A1'/>", "r", "A1", " r = 'A1'"},
        {"raw value stays escaped", "<a t=\"x&amp;y\">", "t", "x&amp;y", " t=\"x&amp;y\""},
        {"prefix compared exactly", "<sheet id=\"1\" r:id=\"rId3\"/>", "r:id", "rId3",
         " r:id=\"rId3\""},
        {"local name alone does not match", "<sheet r:id=\"rId3\"/>", "id", "(none)", "(none)"},
        {"indented attribute: only the last space", "<a\n    x=\"1\"\n    y=\"2\">", "y", "2",
         " y=\"2\""},
        {"first of a repeated name", "<a x=\"1\" x=\"2\">", "x", "1", " x=\"1\""},
        {"no whitespace before the second", "<a x=\"1\"y=\"2\">", "y", "(none)", "(none)"},
        {"name without value ends the scan", "<a b x=\"1\">", "x", "(none)", "(none)"},
        {"unclosed quote", "<a x=\"1>", "x", "(none)", "(none)"},
        {"raw piece", "text x=\"1\"", "x", "(none)", "(none)"},
        {"first attribute, empty value", "<c r=\"\" s=\"2\">", "r", "", " r=\"\""},
        {"first attribute's name longer", "<c rr=\"1\" r=\"2\">", "r", "2", " r=\"2\""},
        {"first attribute in single quotes", "<c r='1\"' r=\"2\">", "r", "1\"", " r='1\"'"},
        {"after others written the usual way", "<row r=\"1\" spans=\"1:10\" s=\"3\">", "s", "3",
         " s=\"3\""},
        {"none among attributes written the usual way", "<row r=\"1\" spans=\"1:10\"/>", "s",
         "(none)", "(none)"},
        {"after a value holding > and /", "<c f=\"a>/b\" s=\"1\">", "s", "1", " s=\"1\""},
        {"written otherwise after one written the usual way", "<c r=\"A1\" s = \"2\">", "s", "2",
         " s = \"2\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const XMLPiece piece = startTag(c.opening);
        EXPECT_EQ(slice(c.opening, piece.attributeValueRange(c.attribute)), c.value);
        EXPECT_EQ(slice(c.opening, piece.attributeRange(c.attribute)), c.whole);
    }
}

TEST(XMLPieceAttributes, ScansEveryAttributeInOrder) {
    const XMLPiece piece = startTag("<a x=\"1\" y='&lt;' x=\"3\"\tz=\"\">");
    std::vector<std::string> names;
    piece.scanAttributes([&](std::string_view name, ByteRange, ByteRange) {
        names.emplace_back(name);
        // Returning true ends the scan, the reverse of the walks over children and start tags
        // below, where true means go on. It ends at the second x here, so z is not reported.
        return name == "x" && names.size() > 1;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "x"}));
    // A repeated name takes one entry in the dictionary and the later value wins, whereas
    // attributeValueRange finds the first. Values come out decoded, while the ranges refer to the
    // text as written.
    const auto dictionary = piece.attributesDictionary();
    EXPECT_EQ(dictionary.size(), 3u);
    EXPECT_EQ(dictionary.at("x"), "3");
    EXPECT_EQ(dictionary.at("y"), "<");
    EXPECT_EQ(dictionary.at("z"), "");
    EXPECT_EQ(piece.attribute("y"), "<");
    EXPECT_EQ(piece.attribute("w"), std::nullopt);
}

TEST(XMLPieceAttributes, SetsReplacesAndRemoves) {
    struct Case {
        std::string_view name;
        std::string_view opening;
        std::string_view attribute;
        std::optional<std::string_view> value;
        std::string_view result;
    };
    // A replacement takes the place of the attribute's whole range and is written as one space,
    // the name, an equals sign and the escaped value in double quotes. That is why a tab before
    // the name turns into a space, and spaces around the equals sign disappear. Removal drops the
    // same range, so of a line break and four spaces the line break and three spaces stay. A new
    // attribute goes right before the tag's end, which leaves two spaces in a tag that already had
    // one there.
    const Case cases[] = {
        {"replace keeps the place", "<c r='A1' s=\"1\" t=\"n\">", "s", "7",
         "<c r='A1' s=\"7\" t=\"n\">"},
        {"replace writes double quotes and escapes", "<c r='A1'>", "r", "a\"&<",
         "<c r=\"a&quot;&amp;&lt;\">"},
        {"new goes before />", "<c r=\"A1\"/>", "s", "3", "<c r=\"A1\" s=\"3\"/>"},
        {"new goes before > of a spaced self-closing tag", "<c r=\"A1\" />", "s", "3",
         "<c r=\"A1\"  s=\"3\"/>"},
        {"new goes last", "<f>", "t", "array", "<f t=\"array\">"},
        {"remove keeps the indentation", "<a\n    x=\"1\"\n    y=\"2\">", "x", std::nullopt,
         "<a\n   \n    y=\"2\">"},
        {"remove an absent one changes nothing", "<a x=\"1\"/>", "y", std::nullopt, "<a x=\"1\"/>"},
        {"only the first of a repeated name", "<a x=\"1\" x=\"2\">", "x", "9",
         "<a x=\"9\" x=\"2\">"},
        {"an attribute past an unreadable one is still replaced when seen first",
         "<a y=\"1\" x=\"1\"z>", "y", "3", "<a y=\"3\" x=\"1\"z>"},
        {"no > does nothing", "text", "x", "1", "text"},
        {"replace after a tab gives the tab's place to a space", "<c r=\"A1\"\ts=\"1\">", "s", "7",
         "<c r=\"A1\" s=\"7\">"},
        {"replace one spaced around =", "<c r=\"A1\" s = \"1\">", "s", "7", "<c r=\"A1\" s=\"7\">"},
        {"replace the exact name, not one ending in it", "<c ts=\"1\" s=\"2\">", "s", "7",
         "<c ts=\"1\" s=\"7\">"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XMLPiece piece = startTag(c.opening);
        piece.setAttribute(c.attribute, c.value);
        EXPECT_EQ(piece.opening(), c.result);
    }
    // A name the scan cannot reach may stand already: adding it would repeat it.
    for (const std::string_view opening :
         {"<a x=\"1\"y=\"2\">", "<a junk y=\"2\"/>", "<a x=\"1<b y=\"2\">"}) {
        SCOPED_TRACE(opening);
        EXPECT_FALSE(XMLPiece::attributesReadToEnd(opening));
        XMLPiece piece = startTag(opening);
        try {
            // Replacing needs no more than finding the name, but adding needs a scan that reached
            // the end of the tag. In these three tags y stands beyond the point where reading
            // stops, so the call throws instead of writing y a second time.
            piece.setAttribute("y", "3");
            ADD_FAILURE() << "added " << piece.opening();
        } catch (const ExcelError &error) {
            EXPECT_EQ(error.description(), unreadableAttributesSentence);
        }
        // The refusal has to come before any change to the start tag.
        EXPECT_EQ(piece.opening(), opening);
    }
    for (const std::string_view opening : {"<a>", "<a/>", "<a x='1' />", "<a\n  x=\"1\"\n>"})
        EXPECT_TRUE(XMLPiece::attributesReadToEnd(opening)) << opening;

    // An f element without attributes gets t first and ref second.
    XMLPiece f = startTag("<f>");
    // New attributes go last, so the order of these two calls is the order in the written tag.
    f.setAttribute("t", "array");
    f.setAttribute("ref", "A1:B2");
    EXPECT_EQ(f.opening(), "<f t=\"array\" ref=\"A1:B2\">");
}

TEST(XMLPieceBuilder, WritesAttributesInNameOrderAndAnEndTag) {
    // The constructor sorts attributes by name, whatever order they are given in, and compares
    // bytes, so an upper-case Z comes before a lower-case a. Attribute values are escaped on the
    // way in, but a raw child is taken as markup that is already escaped.
    const XMLPiece row("x:row", {{"r", "3"}, {"customHeight", "1"}, {"ht", "1<2"}}, {});
    EXPECT_EQ(row.written(), "<x:row customHeight=\"1\" ht=\"1&lt;2\" r=\"3\"></x:row>");
    const XMLPiece parent("a", {}, {XMLPiece::raw("t&amp;"), XMLPiece("b", {{"Z", "1"}, {"a", "2"}}, {})});
    EXPECT_EQ(parent.written(), "<a>t&amp;<b Z=\"1\" a=\"2\"></b></a>");
    // Child elements appear in text with their tags, and entities are decoded in the joined
    // result.
    EXPECT_EQ(parent.text(), "t&<b Z=\"1\" a=\"2\"></b>");
    EXPECT_EQ(parent.length(), parent.written().size());
}

// The one-attribute element is the element the general constructor makes, whatever the
// lengths: short texts stay inside the node, long ones do not.
TEST(XMLPieceBuilder, WritesOneAttributeAsTheGeneralConstructorDoes) {
    // 300 characters are far more than a short tag needs, so this case takes the storage meant for
    // long text.
    const std::string longValue(300, 'v');
    const std::string_view cases[][3] = {
        {"c", "r", "A1"},
        {"x:row", "r", "1<2 & \"3\""},
        {"c", "r", ""},
        {"x:someRatherLongTag", "attribute", longValue},
    };
    for (const auto &[tag, name, value] : cases) {
        SCOPED_TRACE(value);
        const XMLPiece expected(tag, {{std::string(name), std::string(value)}}, {});
        XMLPiece piece = XMLPiece::withAttribute(tag, name, value);
        EXPECT_EQ(piece.written(), expected.written());
        EXPECT_EQ(piece.length(), expected.written().size());
        EXPECT_EQ(piece.tag(), tag);
        EXPECT_EQ(piece.closing(), expected.closing());
        EXPECT_EQ(piece.childCount(), 0u);
        // Adding a child shows that the start tag and the end tag are held apart correctly. If the
        // split between them were off, the text would land inside one of the tags though the bytes
        // before the change were right.
        piece.appendChild(XMLPiece::raw("t"));
        EXPECT_EQ(piece.written(),
                  std::string(expected.opening()) + "t" + std::string(expected.closing()));
    }
}

// An element made from its text reads back as the parse of that text, and is refused unless
// the text is one well-formed element whose tags are where the lengths say.
TEST(XMLPieceBuilder, MakesAnElementFromItsWrittenText) {
    struct Case {
        std::string_view name;
        std::string_view tag;
        std::string_view text;
        std::size_t openingSize;
        std::size_t closingSize;
        bool accepted;
    };
    // The two sizes tell where the start tag ends and the end tag begins. In the first row the
    // start tag is 16 bytes and the end tag 4, leaving the value element between them. A size that
    // is off by one has to be refused even though the text is well-formed, because the piece would
    // cut its tags in the wrong place. A self-closing element has no end tag to measure and is
    // refused as well.
    const Case cases[] = {
        {"value", "c", R"(<c r="A1" s="2"><v>1</v></c>)", 16, 4, true},
        {"prefix and nested text", "x:c",
         R"(<x:c r="B1" t="inlineStr"><x:is><x:t>a &amp; b</x:t></x:is></x:c>)", 26, 6, true},
        {"no content", "c", R"(<c r="C1"></c>)", 10, 4, true},
        {"unclosed child", "c", R"(<c r="A1"><v>1</c>)", 10, 4, false},
        {"stray end tag", "c", R"(<c r="A1"></v></c>)", 10, 4, false},
        {"two elements", "c", R"(<c r="A1"></c><c r="B1"></c>)", 10, 4, false},
        {"start tag length off", "c", R"(<c r="A1"><v>1</v></c>)", 9, 4, false},
        {"end tag length off", "c", R"(<c r="A1"><v>1</v></c>)", 10, 3, false},
        {"tag not the one given", "c", R"(<cx r="A1"></cx>)", 11, 5, false},
        {"self-closing", "c", R"(<c r="A1"/>)", 11, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<XMLPiece> piece =
            XMLPiece::writtenElement(c.tag, c.text, c.openingSize, c.closingSize);
        ASSERT_EQ(piece.has_value(), c.accepted);
        if (!piece)
            continue;
        // Comparing with a parse covers what the bytes alone cannot show: where the tags are cut
        // and how the content falls into children.
        const XMLPiece reparsed = parsedXML(c.text).root.child(0);
        EXPECT_EQ(piece->written(), c.text);
        EXPECT_EQ(piece->length(), c.text.size());
        EXPECT_EQ(piece->tag(), c.tag);
        EXPECT_EQ(piece->opening(), reparsed.opening());
        EXPECT_EQ(piece->closing(), reparsed.closing());
        ASSERT_EQ(piece->childCount(), reparsed.childCount());
        for (std::size_t i = 0; i < piece->childCount(); ++i)
            EXPECT_EQ(piece->child(i).written(), reparsed.child(i).written());
    }
}

TEST(XMLPieceBuilder, QualifiesNamesWithTheReferencePrefix) {
    EXPECT_EQ(qualifiedTagName("sheetPr", XMLPiece("x:worksheet", {}, {})), "x:sheetPr");
    EXPECT_EQ(qualifiedTagName("sheetPr", XMLPiece("worksheet", {}, {})), "sheetPr");
    // The prefix ends at the first colon, so of a name with two colons just the part before the
    // first one is taken over.
    EXPECT_EQ(qualifiedTagName("c", XMLPiece("a:b:row", {}, {})), "a:c");
}

TEST(XMLPieceExpand, GivesSelfClosingElementsAnEndTag) {
    const PreservingXML tree = parsedXML("<x:w><a/><b /><c></c><d q//></x:w>");
    const XMLPiece w = tree.root.child(0);
    struct Case {
        std::size_t child;
        std::string_view written;
    };
    // Every slash before the closing bracket has to go. The last element has two; if one stayed,
    // the tag would still be self-closing and the added end tag would match nothing. Other space
    // inside the tag is kept.
    for (const Case c :
         {Case{0, "<a></a>"}, Case{1, "<b ></b>"}, Case{2, "<c></c>"}, Case{3, "<d q></d>"}}) {
        XMLPiece piece = w.child(c.child);
        piece.expandSelfClosing();
        EXPECT_EQ(piece.written(), c.written);
        // What is written reads back as the same element with an end tag.
        EXPECT_EQ(parsedXML(std::string(c.written)).root.child(0).closing(),
                  "</" + std::string(piece.tag()) + ">");
    }
    // A piece without a tag has nothing to expand and stays as it is.
    XMLPiece raw = XMLPiece::raw("text");
    raw.expandSelfClosing();
    EXPECT_EQ(raw.written(), "text");
}

// The start tags read where they lie are those of the elements collectElements finds, in its
// order, whether the tree is still source text, parsed, edited into pieces or compacted; markup
// inside comments, CDATA sections and raw pieces is no element.
TEST(XMLPieceLookup, StartTagsFollowTheElementsInPreOrder) {
    const std::string text =
        R"(<x:row r="1"><!-- <c r="Z1"/> --><x:c r="A1" s="2"><x:v>1</x:v></x:c>)"
        R"(<x:c r="B1"><x:is><x:t><![CDATA[<c r="Y1">]]></x:t></x:is><c r="C1"/></x:c>)"
        R"(<?pi <c r="X1"?><x:c r="D1" s="3"/>tail</x:row>)";
    const XMLPiece source = parsedXML(text).root.child(0);
    XMLPiece edited = source;
    // Index 2 is the cell B1, since the comment before the first cell counts as a child too. After
    // this edit the row holds a list of pieces instead of source text.
    edited.editChild(2, [](XMLPiece &cell) { cell.setAttribute("s", "9"); });
    // As a raw piece this cell is text and not an element. Compacting makes it part of the row's
    // written content, where a parse does see an element, so the edited and the compacted tree may
    // give different lists. Within each tree the two lookups must still agree.
    edited.appendChild(XMLPiece::raw("<c r=\"W1\"/>"));
    edited.appendChild(XMLPiece::withAttribute("c", "r", "E1"));
    XMLPiece compacted = edited;
    ASSERT_TRUE(compacted.compact());
    XMLPiece document = parsedXML(text).root;
    const std::pair<std::string_view, XMLPiece> trees[] = {
        {"source", source},    {"edited", edited},         {"compacted", compacted},
        {"document", document}, {"raw", XMLPiece::raw("<c/>")},
    };
    for (const auto &[name, tree] : trees) {
        SCOPED_TRACE(name);
        std::vector<XMLPiece> elements;
        // The expected list comes from collectElements on the same tree, so the test compares two
        // ways of walking and needs no list written out by hand.
        tree.collectElements("c", elements);
        std::vector<std::string> expected;
        for (const XMLPiece &element : elements)
            expected.emplace_back(element.opening());
        std::vector<std::string> found;
        tree.forEachStartTag([&](std::string_view opening) {
            // The name runs from after the opening bracket to the first space, slash or closing
            // bracket. For a tag that starts with x:c the first space is at 4, so three characters
            // are taken and the local name is c.
            if (XMLPiece::localNameOf(opening.substr(1, opening.find_first_of(" />") - 1)) == "c")
                found.emplace_back(opening);
            return true;
        });
        EXPECT_EQ(found, expected);
    }
    std::vector<std::string> firstTwo;
    source.forEachStartTag([&](std::string_view opening) {
        firstTwo.emplace_back(opening);
        // Returning false ends the walk; the second start tag is still delivered.
        return firstTwo.size() < 2;
    });
    EXPECT_EQ(firstTwo, (std::vector<std::string>{R"(<x:row r="1">)", R"(<x:c r="A1" s="2">)"}));
}

TEST(XMLPieceLookup, FindsByLocalNameInPreOrder) {
    const PreservingXML tree =
        parsedXML("<x:a><b i=\"1\"><x:c i=\"2\"><c i=\"3\"/></x:c></b><c i=\"4\"/>t</x:a>");
    // Lookups compare local names, so "c" finds the prefixed element, while "x:c" finds nothing
    // because no local name contains a colon. The match nested deeper but met earlier in the text
    // comes first.
    EXPECT_EQ(tree.root.firstElement("c")->attribute("i"), "2");
    EXPECT_EQ(tree.root.firstElement("a")->tag(), "x:a");
    EXPECT_EQ(tree.root.firstElement("x:c"), std::nullopt);
    EXPECT_EQ(tree.root.firstElement("d"), std::nullopt);
    // The start tag alone, found the same way in unedited text and in edited pieces.
    EXPECT_EQ(tree.root.firstElementOpening("c"), "<x:c i=\"2\">");
    EXPECT_EQ(tree.root.firstElementOpening("a"), "<x:a>");
    EXPECT_EQ(tree.root.firstElementOpening("d"), std::nullopt);
    // The copy is edited so that the same lookups run over pieces as well as over source text.
    // Element c lies inside the edited b and must still be found there.
    PreservingXML edited = tree;
    edited.root.editFirst("b", [](XMLPiece &b) { b.setAttribute("i", "5"); });
    EXPECT_EQ(edited.root.firstElementOpening("b"), "<b i=\"5\">");
    EXPECT_EQ(edited.root.firstElementOpening("c"), "<x:c i=\"2\">");
    // A match does not end the descent: the second result is a child of the first.
    std::vector<XMLPiece> found;
    tree.root.collectElements("c", found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].attribute("i"), "2");
    EXPECT_EQ(found[1].attribute("i"), "3");
    EXPECT_EQ(found[2].attribute("i"), "4");
}

TEST(XMLPieceLookup, LooksIntoUneditedTextOnlyWhereTheNameOccurs) {
    // Unedited elements are searched only when their text holds the name: partial names,
    // repeated first bytes and the name as character data must neither hide a match nor make
    // one.
    struct Case {
        std::string_view xml;
        std::optional<std::string_view> opening;
    };
    // The first and last rows are built so that the name almost occurs: cut one letter short, with
    // an extra letter in front or behind, or with its first letter repeated. The middle row has
    // the name as plain text first, which must lead to a closer look but not to a match.
    const Case cases[] = {
        {"<r><d/><dimensio/><e><ddimension/><dimension ref=\"A1\"/></e></r>",
         "<dimension ref=\"A1\"/>"},
        {"<r><e>dimension</e><f><x:dimension/></f></r>", "<x:dimension/>"},
        {"<r><e>dimension</e><dimensions/><f>dddimensio</f></r>", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        const PreservingXML tree = parsedXML(c.xml);
        // Both lookups must give the same answer, the start tag alone and the whole element.
        EXPECT_EQ(tree.root.firstElementOpening("dimension"), c.opening);
        const std::optional<XMLPiece> element = tree.root.firstElement("dimension");
        EXPECT_EQ(element ? std::optional(std::string(element->opening())) : std::nullopt,
                  c.opening ? std::optional(std::string(*c.opening)) : std::nullopt);
    }
}

TEST(XMLPieceText, DecodesChildrenAndKeepsCDATAMarkup) {
    // The CDATA section is kept with its brackets, and an entity inside it is decoded like one in
    // ordinary text. An element without content gives an empty string.
    const PreservingXML tree = parsedXML("<a><v>1&amp;2</v><t><![CDATA[x&lt;]]></t><e/></a>");
    EXPECT_EQ(tree.root.firstElement("v")->text(), "1&2");
    EXPECT_EQ(tree.root.firstElement("t")->text(), "<![CDATA[x<]]>");
    EXPECT_EQ(tree.root.firstElement("e")->text(), "");
}

// Records the opening of every piece an edit is given.
struct Recorder {
    std::vector<std::string> seen;
    // The returned function keeps a pointer to this recorder, so the recorder has to outlive the
    // edit it is passed to.
    XMLPiece::Edit edit() {
        return [this](XMLPiece &piece) { seen.emplace_back(piece.opening()); };
    }
};

TEST(XMLPieceEditFirst, EditsTheFirstMatchInPreOrder) {
    const std::string sheet =
        "<worksheet><ext><sheetPr n=\"1\"/></ext><sheetPr n=\"2\"/></worksheet>";
    struct Case {
        std::string_view name;
        std::string_view localName;
        bool found;
        std::string_view written;
    };
    // The first match is the first in the order of the text, not the one nearest the root: the
    // sheetPr nested in ext is edited and its later neighbour at the higher level is not.
    const Case cases[] = {
        {"nested first match counts", "sheetPr", true,
         "<worksheet><ext><sheetPr n=\"1\" e=\"1\"/></ext><sheetPr n=\"2\"/></worksheet>"},
        {"self first, children not searched", "worksheet", true,
         "<worksheet e=\"1\"><ext><sheetPr n=\"1\"/></ext><sheetPr n=\"2\"/></worksheet>"},
        {"nothing found changes nothing", "cols", false, sheet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree = parsedXML(sheet);
        const PreservingXML before = tree;
        const bool found = tree.root.editFirst(
            c.localName, [](XMLPiece &piece) { piece.setAttribute("e", "1"); });
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(tree.data().view(), c.written);
        EXPECT_EQ(before.data().view(), sheet);
        // A search that finds nothing must leave the very same piece, not an equal copy, so that
        // callers can tell an untouched tree without comparing bytes.
        EXPECT_EQ(tree.root.identity(before.root), !c.found);
    }
}

TEST(XMLPieceEditFirst, AnErrorPropagatesAndKeepsWhatTheEditChanged) {
    PreservingXML tree = parsedXML("<a><b/><b/></a>");
    EXPECT_THROW(tree.root.editFirst("b",
                                     [](XMLPiece &piece) {
                                         // The attribute is set before the throw, so this checks
                                         // that an edit is not rolled back: the changed b is
                                         // stored in the tree before the error leaves editFirst.
                                         // The second b stays as it was.
                                         piece.setAttribute("x", "1");
                                         throw ExcelError::invalidInput("Refused.");
                                     }),
                 ExcelError);
    EXPECT_EQ(tree.data().view(), "<a><b x=\"1\"/><b/></a>");
}

TEST(XMLPieceEditAll, VisitsEveryPieceInPreOrder) {
    PreservingXML tree = parsedXML("<?p?><a>t<b><c/></b><!--m--></a>");
    Recorder recorder;
    tree.root.editAll(recorder.edit());
    // The empty first entry is the document piece, which has no start tag. Text, comments and
    // processing instructions are visited as well as elements, so an edit passed to editAll has to
    // be ready for pieces without a tag.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"", "<?p?>", "<a>", "t", "<b>", "<c/>",
                                                       "<!--m-->"}));
    // Nothing changed, so the tree is still the one that was parsed.
    EXPECT_EQ(tree.data().view(), "<?p?><a>t<b><c/></b><!--m--></a>");
}

TEST(XMLPieceEditAll, VisitsChildrenAnEditAdds) {
    PreservingXML tree = parsedXML("<a><b/></a>");
    std::vector<std::string> seen;
    tree.root.editAll([&](XMLPiece &piece) {
        seen.emplace_back(piece.tag());
        // The children are read after the edit of their parent has returned, which is why the
        // element added here is visited next. An edit that adds a child of the kind it reacts to
        // would therefore be called on that child too.
        if (piece.tag() == "a")
            piece.insertChild(0, XMLPiece("n", {}, {}));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"", "a", "n", "b"}));
    EXPECT_EQ(tree.data().view(), "<a><n></n><b/></a>");
    std::vector<std::string> again;
    PreservingXML other = parsedXML("<a><b/></a>");
    // Started on the document piece, this call has to visit the same pieces and write the same
    // bytes as editAll.
    other.root.editRootAndDescendants([&](XMLPiece &piece) {
        again.emplace_back(piece.tag());
        if (piece.tag() == "a")
            piece.insertChild(0, XMLPiece("n", {}, {}));
    });
    EXPECT_EQ(again, seen);
    EXPECT_EQ(other.data(), tree.data());
}

TEST(XMLPieceEditAll, AnErrorStopsWithEarlierEditsKept) {
    PreservingXML tree = parsedXML("<a><b/><c/><d/></a>");
    const PreservingXML before = tree;
    EXPECT_THROW(tree.root.editAll([](XMLPiece &piece) {
        if (piece.tag() == "c")
            throw ExcelError::invalidInput("Refused.");
        // The document piece has no start tag to take an attribute, so it is passed over. The
        // visiting order then explains the result: a and b are changed, c throws, and d is never
        // reached.
        if (!piece.tag().empty())
            piece.setAttribute("v", "1");
    }),
                 ExcelError);
    EXPECT_EQ(tree.data().view(), "<a v=\"1\"><b v=\"1\"/><c/><d/></a>");
    // The copy taken before the edits shares nothing that they changed, even though the edits
    // ended in an error.
    EXPECT_EQ(before.data().view(), "<a><b/><c/><d/></a>");
}

// A worksheet of `rows` rows of `columns` cells, as text.
std::string sheetText(int rows, int columns) {
    // Column letters are single characters, so columns may not exceed 26. Rows stand side by side
    // without whitespace, so a row's index among the children is its number minus one.
    std::string xml = "<worksheet><sheetData>";
    for (int r = 1; r <= rows; ++r) {
        xml += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= columns; ++c)
            xml += "<c r=\"" + std::string(1, static_cast<char>('A' + c - 1))
                   + std::to_string(r) + "\"><v>" + std::to_string(c) + "</v></c>";
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// A walk to wanted keys calls only on the children whose key is at least the one wanted next,
// in order, over a list of several levels with gaps in its keys and unkeyed children between.
TEST(XMLPieceKeyedChildren, WalkVisitsOnlyChildrenFromTheKeyWantedNext) {
    // Rows divisible by 7 are missing, and a line break follows each written row divisible by 3.
    // Index and key thus drift apart along the list, and a walk that mistook one for the other
    // would be noticed.
    std::string xml = "<sheetData>";
    for (int r = 1; r <= 4000; ++r) {
        if (r % 7 == 0)
            continue;
        xml += "<row r=\"" + std::to_string(r) + "\"/>";
        if (r % 3 == 0)
            xml += "\n";
    }
    xml += "</sheetData>";
    const XMLPiece sheetData = parsedXML(xml).root.child(0);
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < sheetData.childCount(); ++i)
        keys.push_back(sheetData.childKey(i));
    std::vector<std::uint32_t> everyThird;
    for (std::uint32_t key = 10; key <= 3000; key += 3)
        everyThird.push_back(key);
    struct Case {
        std::string_view name;
        std::size_t first;
        std::vector<std::uint32_t> wanted;
    };
    // The wanted keys are in ascending order, as the binary search in next requires. Some name
    // missing rows, and 4001 lies past the end, so one walk has to finish by running out of
    // children. In the last of these five cases the walk starts beyond row 5, so the first row
    // from there counts for it, since its key is larger.
    std::vector<Case> cases = {
        {"the first row", 0, {1}},
        {"rows side by side", 0, {2, 3, 4, 5}},
        {"missing rows and long gaps", 0, {7, 14, 1500, 1501, 3999, 4000, 4001}},
        {"every third row", 0, everyThird},
        {"a walk begun past the first row wanted", 2000, {5, 2500, 3000}},
    };
    // Each row alone from a child inside the first stretch of the list and the second, so that
    // every stretch is passed whole and entered at its last key.
    for (const std::size_t first : {std::size_t{5}, std::size_t{40}})
        for (std::uint32_t key = 1; key <= 4001; ++key)
            cases.push_back({"one row", first, {key}});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.first) + ", first "
                     + std::to_string(c.wanted.front()));
        // The least key wanted above `key`, or 0 for none.
        const auto next = [&](std::uint32_t key) -> std::uint32_t {
            // Looks for a key strictly above the one just visited, so a visit settles that key and
            // every wanted one below it.
            const auto above = std::upper_bound(c.wanted.begin(), c.wanted.end(), key);
            return above == c.wanted.end() ? 0 : *above;
        };
        std::vector<std::size_t> expected;
        std::uint32_t least = c.wanted.front();
        // A plain scan over all keys gives the expected visits. With 7, 14 and 1500 wanted, row 7
        // is missing and row 8 is visited in its place; the next key above 8 is 14, also missing,
        // so row 15 follows, and then row 1500.
        for (std::size_t i = c.first; i < keys.size() && least != 0; ++i)
            if (keys[i] >= least) {
                expected.push_back(i);
                least = next(keys[i]);
            }
        std::vector<std::size_t> visited;
        // The callback answers with the key it wants next, and 0 ends the walk. The key a view
        // reports is checked against childKey for the same index, so both must read the same keys.
        sheetData.forEachKeyedChildFrom(c.first, c.wanted.front(),
                                        [&](const XMLPiece::ChildView &child) {
                                            EXPECT_EQ(child.key(), keys[child.index()]);
                                            visited.push_back(child.index());
                                            return next(child.key());
                                        });
        EXPECT_EQ(visited, expected);
    }
}

TEST(XMLPieceCompact, KeepsTheBytesAndReadsChildrenBackAsAParseWould) {
    XMLPiece row =
        parsedXML(R"(<row r="2"><c r="A2"><v>1</v></c> <c r="C2"/></row>)").root.child(0);
    // One cell is changed and another, made of pieces, is put between the space and C2, so the row
    // is a mix of source text and new pieces when it is compacted.
    row.editChild(0, [](XMLPiece &cell) { cell.setAttribute("s", "3"); });
    row.insertChild(2, XMLPiece("c", {{"r", "B2"}}, {XMLPiece("v", {}, {XMLPiece::raw("7")})}));
    struct Case {
        std::string_view name;
        XMLPiece piece;
        bool compacted;
    };
    // Compacting replaces the children by their written text, so it succeeds only where that text
    // reads back as this one element. Two raw pieces that are harmless alone can form the start of
    // a tag when joined, as in the case that is not well-formed. Pieces without an end tag have no
    // content to compact and are refused too.
    const Case cases[] = {
        {"edited and added cells", row, true},
        {"runs of text in a row", XMLPiece("p", {}, {XMLPiece::raw("a"), XMLPiece::raw("b")}),
         true},
        {"text holding markup", XMLPiece("p", {}, {XMLPiece::raw("<x i=\"1\"/>")}), true},
        {"prefixed tag", XMLPiece("x:p", {{"a", "1"}}, {XMLPiece::raw("t")}), true},
        {"not well-formed", XMLPiece("p", {}, {XMLPiece::raw("<"), XMLPiece::raw("x")}), false},
        {"no end tag", parsedXML("<c r=\"A1\"/>").root.child(0), false},
        {"raw piece", XMLPiece::raw("text"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XMLPiece piece = c.piece;
        const std::string text = piece.written();
        // The old count is needed for refused pieces alone. After a success the count may differ:
        // two neighbouring text pieces read back as one, so the reparsed text is the reference
        // there.
        const std::size_t children = piece.childCount();
        EXPECT_EQ(piece.compact(), c.compacted);
        EXPECT_EQ(piece.written(), text);
        EXPECT_EQ(piece.length(), text.size());
        EXPECT_EQ(piece.tag(), c.piece.tag());
        if (!c.compacted) {
            EXPECT_EQ(piece.childCount(), children);
            continue;
        }
        const XMLPiece reparsed = parsedXML(text).root.child(0);
        ASSERT_EQ(piece.childCount(), reparsed.childCount());
        for (std::size_t i = 0; i < piece.childCount(); ++i) {
            EXPECT_EQ(piece.child(i).written(), reparsed.child(i).written());
            EXPECT_EQ(piece.childKey(i), reparsed.childKey(i));
        }
    }
    // Keyed lookups work on the text read back, and edits of it reach only the compacted copy.
    XMLPiece compacted = row;
    ASSERT_TRUE(compacted.compact());
    // Key 2 is column B, and the cell added before C2 stands at index 2, after A2 and the space.
    EXPECT_EQ(compacted.indexOfKeyedChild(2), 2u);
    compacted.editChild(2, [](XMLPiece &cell) { cell.setAttribute("t", "n"); });
    EXPECT_EQ(compacted.written(), R"(<row r="2"><c r="A2" s="3"><v>1</v></c> )"
                                   R"(<c r="B2" t="n"><v>7</v></c><c r="C2"/></row>)");
    EXPECT_EQ(row.written(), R"(<row r="2"><c r="A2" s="3"><v>1</v></c> )"
                             R"(<c r="B2"><v>7</v></c><c r="C2"/></row>)");
}

// Changes that one compacting pass makes: children replaced by index, pieces added before the
// child each position names, and whether the pass takes them.
struct CompactCase {
    std::string_view name;
    // Indices refer to the children as they are before anything is added.
    std::vector<std::pair<std::size_t, XMLPiece>> replaced;
    std::vector<XMLPiece> added;
    // Entry k is the place of added piece k, as an index into the children before any insertion;
    // the child count itself means after the last child. The entries need not be sorted, and equal
    // ones are allowed.
    std::vector<std::size_t> positions;
    // Tells whether the pass accepts the changes; where it is false, the piece must stay the one
    // it was.
    bool compacted;
};

// What the compacting pass writes must equal: `piece` with the case's changes made child by
// child (pieces for one position keep their order).
XMLPiece changedChildByChild(XMLPiece piece, const CompactCase &c) {
    for (const auto &[index, child] : c.replaced)
        piece.setChild(index, child);
    // Sorts the numbers of the added pieces instead of the pieces. For positions 3, 0, 4, 3 the
    // order becomes 1, 0, 3, 2, with the two pieces for position 3 keeping their order. Inserting
    // from the back then puts piece 3 at index 3 and piece 0 at index 3 as well, which pushes
    // piece 3 behind it, as wanted.
    std::vector<std::size_t> order(c.added.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return c.positions[a] < c.positions[b]; });
    // From the back, so that positions counted before any insertion stay right.
    for (std::size_t k = order.size(); k-- > 0;)
        piece.insertChild(c.positions[order[k]], c.added[order[k]]);
    return piece;
}

// One pass over a row gives what the same changes made child by child and then `compact` give;
// where a new piece is not well-formed alone, nothing changes and the caller takes that path.
TEST(XMLPieceCompact, WithChangesMatchesChangingChildByChildFirst) {
    const XMLPiece row =
        parsedXML(R"(<row r="2"><c r="B2"><v>1</v></c> <c r="D2"/><c r="F2"><v>3</v></c></row>)")
            .root.child(0);
    // Child 2 is the self-closing D2, since the space after B2 counts as a child. The copy is
    // changed on its own, and the row keeps the old cell until a case puts this one in.
    XMLPiece styled = row.child(2);
    styled.setAttribute("s", "4");
    const XMLPiece a2("c", {{"r", "A2"}}, {XMLPiece("v", {}, {XMLPiece::raw("7")})});
    const XMLPiece e2("c", {{"r", "E2"}, {"t", "b"}}, {});
    // The second case lists its positions out of order and uses one of them twice, which covers
    // the sorting and the rule for equal places. The last case adds a lone opening bracket, which
    // cannot stand as content by itself.
    const CompactCase cases[] = {
        {"replaced only", {{0, row.child(0)}, {2, styled}}, {}, {}, true},
        {"added first, between and last, two at one place",
         {},
         {e2, a2, XMLPiece::raw("\n"), a2},
         {3, 0, 4, 3},
         true},
        {"replaced and added", {{3, styled}}, {a2, e2}, {0, 3}, true},
        {"an added piece not well-formed alone", {}, {XMLPiece::raw("<")}, {1}, false},
    };
    for (const CompactCase &c : cases) {
        SCOPED_TRACE(c.name);
        const XMLPiece expected = changedChildByChild(row, c);
        const std::string text = expected.written();

        XMLPiece piece = row;
        std::vector<std::pair<std::size_t, XMLPiece>> replaced = c.replaced;
        std::vector<XMLPiece> added = c.added;
        EXPECT_EQ(piece.compactWith(replaced, added, c.positions), c.compacted);
        if (!c.compacted) {
            // A refusal must leave the row untouched, so that the caller can still make the same
            // changes child by child.
            EXPECT_TRUE(piece.identity(row));
            continue;
        }
        EXPECT_EQ(piece.written(), text);
        EXPECT_EQ(piece.length(), text.size());
        const XMLPiece reparsed = parsedXML(text).root.child(0);
        ASSERT_EQ(piece.childCount(), reparsed.childCount());
        for (std::size_t i = 0; i < piece.childCount(); ++i) {
            EXPECT_EQ(piece.child(i).written(), reparsed.child(i).written());
            EXPECT_EQ(piece.childKey(i), reparsed.childKey(i));
        }
        // The pass worked on a copy, and the row it was copied from must still write its original
        // text.
        EXPECT_EQ(row.written(), R"(<row r="2"><c r="B2"><v>1</v></c> <c r="D2"/>)"
                                 R"(<c r="F2"><v>3</v></c></row>)");
    }
}

// The children of written content are told apart as the parse tells them, without a parse;
// the row written with some of them replaced and pieces added is the row changed child by
// child, and a new piece that is not well-formed changes nothing.
TEST(XMLPieceCompact, WritesChildrenOfWrittenContentWhereTheyLie) {
    // End tags with space before their ">", and markup inside a cell that a scan for its end
    // tag must pass over: a comment holding one and a start tag with ">" in a value.
    const std::string text = R"(<row r="2"> <c r="A2"><v>1</v ></c ><!--n--><c r="B2"/>)"
                             R"(<c r="C2"><!--</c>--><is a="x>y"><c>x</c><t/></is></c>)"
                             R"(t&amp;</row>)";
    const XMLPiece row = parsedXML(text).root.child(0);
    std::vector<XMLPiece::WrittenChild> children;
    ASSERT_TRUE(row.forEachWrittenChild([&](const XMLPiece::WrittenChild &child) {
        children.push_back(child);
        return true;
    }));
    const XMLPiece list = parsedXML(text).root.child(0);
    ASSERT_EQ(children.size(), list.childCount());
    // Offsets in a written child count from the start of the row's content, not of the row. The
    // start tag takes 11 bytes and the end tag 6, hence the 17. Cell A2, for instance, begins at
    // 1, after the space, and ends at 25.
    const std::string_view content = std::string_view(text).substr(11, text.size() - 17);
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(i);
        const XMLPiece::WrittenChild &child = children[i];
        const XMLPiece expected = list.child(i);
        EXPECT_EQ(child.index, i);
        EXPECT_EQ(content.substr(child.begin, child.end - child.begin), expected.written());
        // Text and comments have no tag and report an empty opening. The end of a tag name is not
        // enough to know the closing length, as A2's end tag has a space and is 5 bytes long
        // instead of 4.
        EXPECT_EQ(child.opening, expected.tag().empty() ? "" : expected.opening());
        EXPECT_EQ(child.closingLength, expected.closing().size());
        EXPECT_EQ(row.writtenChild(child).written(), expected.written());
        EXPECT_EQ(row.writtenChild(child).childCount(), expected.childCount());
    }
    std::size_t visited = 0;
    // The callback's false ends the walk at the second child.
    row.forEachWrittenChild([&](const XMLPiece::WrittenChild &) { return ++visited < 2; });
    EXPECT_EQ(visited, 2u);

    // The same row as its parent's walk hands it out, held as a range of the source and as a
    // node of its own whose content is unread: its children read as the piece's do.
    struct Parent {
        std::string_view name;
        XMLPiece piece;
    };
    Parent parents[] = {{"a range of the source", parsedXML(text).root}, {"a node", {}}};
    parents[1].piece = parents[0].piece;
    // Compacting the row inside an edit of its parent gives the parent a changed child that is
    // held on its own, with its content still plain text. The bytes are the same as in the other
    // parent, so both must give the same offsets.
    parents[1].piece.editChild(0, [](XMLPiece &piece) { ASSERT_TRUE(piece.compact()); });
    // Hands out a view of the first child and ends the walk. The view is used inside the callback
    // and not kept beyond it.
    const auto withView = [](const XMLPiece &parent, const auto &use) {
        parent.forEachChildFrom(0, [&](const XMLPiece::ChildView &view) {
            use(view);
            return false;
        });
    };
    for (const Parent &parent : parents) {
        SCOPED_TRACE(parent.name);
        std::vector<XMLPiece::WrittenChild> viewed;
        withView(parent.piece, [&](const XMLPiece::ChildView &view) {
            ASSERT_TRUE(view.forEachWrittenChild([&](const XMLPiece::WrittenChild &child) {
                viewed.push_back(child);
                return true;
            }));
            ASSERT_EQ(viewed.size(), children.size());
            for (std::size_t i = 0; i < children.size(); ++i) {
                EXPECT_EQ(viewed[i].begin, children[i].begin);
                EXPECT_EQ(viewed[i].end, children[i].end);
                EXPECT_EQ(viewed[i].opening, children[i].opening);
                EXPECT_EQ(viewed[i].closingLength, children[i].closingLength);
                EXPECT_EQ(view.writtenChild(viewed[i]).written(), list.child(i).written());
            }
        });
    }

    // Child 3 is B2: a space, A2 and the comment come before it.
    XMLPiece b2 = row.writtenChild(children[3]);
    b2.setAttribute("s", "4");
    const XMLPiece d2("c", {{"r", "D2"}}, {});
    const CompactCase cases[] = {
        {"replaced, unchanged and changed",
         {{1, row.writtenChild(children[1])}, {3, b2}},
         {},
         {},
         true},
        {"added first, before a replaced child and last", {{3, b2}}, {d2, d2, d2}, {6, 0, 3}, true},
        {"a new piece not well-formed", {{3, b2}}, {XMLPiece::raw("<")}, {2}, false},
    };
    for (const CompactCase &c : cases) {
        SCOPED_TRACE(c.name);
        const XMLPiece expected = changedChildByChild(list, c);

        std::vector<std::pair<XMLPiece::WrittenChild, XMLPiece>> replaced;
        for (const auto &[index, piece] : c.replaced)
            replaced.emplace_back(children[index], piece);
        std::vector<XMLPiece> added = c.added;
        std::vector<std::size_t> offsets;
        // The case gives positions as child indices, while this pass takes byte offsets into the
        // content. A position past the last child becomes the content's length, which stands for
        // the end.
        for (const std::size_t position : c.positions)
            offsets.push_back(position < children.size() ? children[position].begin
                                                         : content.size());
        // Rewritten through the parent's view and stored, the row is what the piece's own pass
        // gives, and its parent still finds it by key.
        for (const Parent &parent : parents) {
            SCOPED_TRACE(parent.name);
            XMLPiece stored = parent.piece;
            std::vector<XMLPiece::RewrittenChild> rewritten;
            // Rewriting through a view leaves the parent as it is and collects the new row in
            // rewritten; storeRewrittenChildren then puts it in place. A refused rewrite adds
            // nothing to the list, so storing it afterwards changes nothing and the row keeps its
            // text.
            withView(stored, [&](const XMLPiece::ChildView &view) {
                EXPECT_EQ(stored.rewriteWrittenChild(view, replaced, added, offsets, rewritten),
                          c.compacted);
            });
            ASSERT_EQ(rewritten.size(), c.compacted ? 1u : 0u);
            stored.storeRewrittenChildren(rewritten);
            EXPECT_EQ(stored.child(0).written(), c.compacted ? expected.written() : text);
            EXPECT_EQ(stored.length(), stored.written().size());
            EXPECT_EQ(stored.indexOfKeyedChild(2), 0u);
        }

        XMLPiece piece = row;
        // The same changes made on the row itself must give the same bytes as the route through
        // its parent, and a refusal must leave the same piece.
        EXPECT_EQ(piece.compactWrittenWith(replaced, added, offsets), c.compacted);
        if (!c.compacted) {
            EXPECT_TRUE(piece.identity(row));
            continue;
        }
        EXPECT_EQ(piece.written(), expected.written());
        EXPECT_EQ(piece.length(), expected.written().size());
        EXPECT_EQ(piece.childCount(), parsedXML(expected.written()).root.child(0).childCount());
    }
    // Children that are a list are not written content.
    XMLPiece edited = row;
    // Removing a child turns the content into a list of pieces, which has no byte offsets. From
    // then on the written-content functions answer false, on the piece itself and on a view of it
    // in a parent, and nothing is collected for storing.
    edited.removeChild(0);
    EXPECT_FALSE(edited.forEachWrittenChild([](const XMLPiece::WrittenChild &) { return true; }));
    std::vector<std::pair<XMLPiece::WrittenChild, XMLPiece>> none;
    EXPECT_FALSE(edited.compactWrittenWith(none, {}, {}));
    XMLPiece parent = parents[0].piece;
    parent.setChild(0, edited);
    std::vector<XMLPiece::RewrittenChild> rewritten;
    withView(parent, [&](const XMLPiece::ChildView &view) {
        EXPECT_FALSE(view.forEachWrittenChild([](const XMLPiece::WrittenChild &) { return true; }));
        EXPECT_FALSE(parent.rewriteWrittenChild(view, none, {}, {}, rewritten));
    });
    EXPECT_TRUE(rewritten.empty());
}

// Written content goes before the children and reads back as a parse of the whole text gives
// it; anything that would not read back as the one element changes nothing.
TEST(XMLPieceCompact, InsertsWrittenContentBeforeTheChildren) {
    const XMLPiece parsed =
        parsedXML(R"(<x:row r="1"><x:c r="A1" s="2"><x:extLst/></x:c></x:row>)").root.child(0);
    struct Case {
        std::string_view name;
        XMLPiece piece;
        std::string_view content;
        std::string_view written; // empty when refused
    };
    // The content that closes the element shows why checking the inserted text alone, or just the
    // balance of tags in the result, is not enough: the whole would read as two well-formed c
    // elements instead of one. A child already there that is malformed also causes a refusal, as
    // the result is judged as a whole.
    const Case cases[] = {
        {"parsed cell with a child left", parsed.child(0), "<x:v>1</x:v>",
         R"(<x:c r="A1" s="2"><x:v>1</x:v><x:extLst/></x:c>)"},
        {"built cell, nested content", XMLPiece("c", {{"r", "B1"}}, {}),
         R"(<is><t xml:space="preserve">a &amp; b</t></is>)",
         R"(<c r="B1"><is><t xml:space="preserve">a &amp; b</t></is></c>)"},
        {"empty content", XMLPiece("c", {}, {}), "", "<c></c>"},
        {"unclosed content", XMLPiece("c", {}, {}), "<v>1", ""},
        {"content closing the element", XMLPiece("c", {}, {}), "</c><c>", ""},
        {"a child left that is not well-formed", XMLPiece("c", {}, {XMLPiece::raw("<")}),
         "<v>1</v>", ""},
        {"no end tag", parsedXML("<c r=\"A1\"/>").root.child(0), "<v>1</v>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XMLPiece piece = c.piece;
        EXPECT_EQ(piece.insertWrittenContent(c.content), !c.written.empty());
        if (c.written.empty()) {
            // On refusal the piece is still the same one, not a copy with equal text.
            EXPECT_TRUE(piece.identity(c.piece));
            continue;
        }
        EXPECT_EQ(piece.written(), c.written);
        EXPECT_EQ(piece.length(), c.written.size());
        const XMLPiece reparsed = parsedXML(c.written).root.child(0);
        ASSERT_EQ(piece.childCount(), reparsed.childCount());
        for (std::size_t i = 0; i < piece.childCount(); ++i)
            EXPECT_EQ(piece.child(i).written(), reparsed.child(i).written());
    }

    // A row takes the cell's text as it stands; once the cell changes, its text is checked
    // again like that of any other edited piece.
    XMLPiece cell = parsed.child(0);
    ASSERT_TRUE(cell.insertWrittenContent("<x:v>1</x:v>"));
    std::vector<std::pair<std::size_t, XMLPiece>> replaced{{0, cell}};
    XMLPiece row = parsed;
    ASSERT_TRUE(row.compactWith(replaced, {}, {}));
    EXPECT_EQ(row.written(),
              R"(<x:row r="1"><x:c r="A1" s="2"><x:v>1</x:v><x:extLst/></x:c></x:row>)");
    // The new start tag has no closing bracket, so the cell is no longer well-formed. A row that
    // relied on the earlier check of the cell's content would write broken text, so the refusal
    // shows that changing the start tag makes that check count no more.
    cell.setOpening("<x:c r=\"A1\"");
    replaced = {{0, cell}};
    // The row was changed by the first pass, so it starts again from the parsed one. The final
    // comparison can then tell that the refused pass did nothing.
    row = parsed;
    EXPECT_FALSE(row.compactWith(replaced, {}, {}));
    EXPECT_TRUE(row.identity(parsed));
}

// Setting an attribute keeps a sound element sound; one whose name is no XML name makes the
// row check the cell again, and refuse it.
TEST(XMLPieceCompact, ChecksACellAgainOnlyAfterAnAttributeItCannotVouchFor) {
    const XMLPiece parsed =
        parsedXML(R"(<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1"/></row>)").root.child(0);
    struct Case {
        std::string_view name;
        std::string_view value;
        bool written;
    };
    // The value with a less-than sign is harmless because setting it escapes it. A prefix without
    // a declaration is accepted too, as the name is still well-formed. A quote inside the name
    // cannot be escaped and would break the start tag.
    const Case cases[] = {{"s", "3 < 4", true}, {"x:ph", "1", true}, {"a\"b", "1", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs on both kinds of cell, one with content and an end tag and one that is
        // self-closing.
        for (const std::size_t index : {std::size_t{0}, std::size_t{1}}) {
            XMLPiece cell = parsed.child(index);
            cell.setAttribute(c.name, c.value);
            const std::string expected = cell.written();
            std::vector<std::pair<std::size_t, XMLPiece>> replaced{{index, cell}};
            XMLPiece row = parsed;
            ASSERT_EQ(row.compactWith(replaced, {}, {}), c.written);
            if (c.written) {
                EXPECT_EQ(row.child(index).written(), expected);
            }
        }
    }
}

// Thousands of random insertions, removals and replacements, enough to split and merge chunks
// on several levels, against a plain list of the same texts; a copy taken halfway stays as it was.
// Sets "s" on each c child whose "r" is listed; keeps the child when all were found.
class ListedCells final : public XMLPiece::GrandchildAttributes {
public:
    explicit ListedCells(std::vector<std::string> wanted) : m_wanted(std::move(wanted)) {}

    // Each wanted reference is used once: a match clears its entry, so a second cell with the same
    // reference is left alone. The value carries the entry's place in the list, which shows
    // whether the right cell got it, and a less-than sign, which shows whether it was escaped. The
    // search expects r in double quotes, so a cell written with single quotes does not match.
    bool valueFor(std::string_view opening, std::string &value) override {
        for (std::size_t i = 0; i < m_wanted.size(); ++i)
            if (!m_wanted[i].empty() && opening.find("r=\"" + m_wanted[i] + "\"") != opening.npos) {
                value = "7<" + std::to_string(i);
                m_wanted[i].clear();
                ++m_seen;
                return true;
            }
        return false;
    }
    // Once all wanted cells are found, the rest of the child need not be scanned.
    bool wantsMore() const override { return m_seen < m_wanted.size(); }
    // Answering false refuses the rewritten child, so a single missing cell leaves the whole row
    // as it was.
    bool keepChild() override { return m_seen == m_wanted.size(); }

private:
    std::vector<std::string> m_wanted;
    std::size_t m_seen = 0;
};

TEST(XMLPieceGrandchildAttributes, RewriteTheChildsTextAsSetAttributeWould) {
    // Comments, CDATA and quoted values that hold tags, and nested elements, are passed over.
    const std::string xml = R"(<d><row r="1"><!-- <c r="A1"/> --><c r="A1" t="s"><v>1</v></c>)"
                            R"(<c r='B1' f="a>b"><is><t><![CDATA[<c r="C1">]]></t></is></c>)"
                            R"(<c r="C1"/>tail</row><row r="2"><c r="A2"/><c r="B2" s="3"/>)"
                            R"(</row></d>)";
    struct Case {
        std::string_view name;
        std::size_t child;
        bool compacted;
        std::vector<std::string> wanted;
        bool done;
    };
    // The first case wants C1, which also occurs inside the CDATA text of B1. A scan that looked
    // in there would change that text and miss the real cell. Its references are listed in the
    // reverse of their order in the row, so the values 7<0 and 7<1 have to go by the list and not
    // by the order of the visits.
    const Case cases[] = {
        {"a range of the source", 0, false, {"C1", "A1"}, true},
        {"an existing s replaced where it stands, in a compacted row", 1, true, {"B2"}, true},
        {"a missing cell refuses the row", 0, false, {"A1", "D1"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree = parsedXML(xml);
        XMLPiece d = tree.root.child(0);
        if (c.compacted)
            d.editChild(c.child, [](XMLPiece &row) { ASSERT_TRUE(row.compact()); });
        const XMLPiece before = d;
        // The oracle: setAttribute on each chosen child of a copy made of pieces.
        XMLPiece expected = d;
        // The helper uses its list up, so the reference run and the tested run each need one of
        // their own.
        ListedCells oracle(c.wanted);
        expected.editChild(c.child, [&](XMLPiece &row) {
            for (std::size_t i = 0; i < row.childCount(); ++i)
                row.editChild(i, [&](XMLPiece &cell) {
                    std::string value;
                    // Comments and text have no tag and are passed over, and nested elements are
                    // not visited at all, because the loop goes over the row's direct children.
                    if (!cell.tag().empty() && oracle.valueFor(cell.opening(), value))
                        cell.setAttribute("s", value);
                });
        });

        ListedCells values(c.wanted);
        EXPECT_EQ(d.setAttributeOfGrandchildren(c.child, "s", values), c.done);
        if (!c.done) {
            // In the case with a missing cell A1 is found and given a value first, and still
            // nothing of it may reach the parent.
            EXPECT_TRUE(d.identity(before));
            continue;
        }
        EXPECT_EQ(d.written(), expected.written());
        EXPECT_NE(d.written().find("s=\"7&lt;"), std::string::npos);
        // The rewritten row reads back as a parse of its text gives it.
        const XMLPiece row = d.child(c.child);
        const XMLPiece reparsed = parsedXML(row.written()).root.child(0);
        ASSERT_EQ(row.childCount(), reparsed.childCount());
        for (std::size_t i = 0; i < row.childCount(); ++i)
            EXPECT_EQ(row.child(i).written(), reparsed.child(i).written());
        // The copy taken before is untouched.
        EXPECT_EQ(before.written(), xml);
    }
}

TEST(XMLPieceGrandchildAttributes, RewrittenInAWalkAndStoredTogetherAsOneByOne) {
    // Enough rows for the list to span several levels of chunks; every seventh row from the
    // hundredth on is rewritten, and every fiftieth of those asks for a cell the row lacks.
    const XMLPiece sheetData = *parsedXML(sheetText(3000, 4)).root.firstElement("sheetData");
    const std::string original = sheetData.written();
    // Children are counted from 0 and rows from 1, so index 105 asks for B106. The sheet has
    // columns A to D, so a wanted cell in column E cannot be found and the row is refused.
    const auto wanted = [](std::size_t index) {
        const std::string row = std::to_string(index + 1);
        return std::vector<std::string>{index % 350 == 0 ? "E" + row : "B" + row};
    };
    XMLPiece together = sheetData;
    XMLPiece oneByOne = sheetData;
    std::vector<XMLPiece::RewrittenChild> rewritten;
    std::size_t refused = 0;
    // The walk starts at index 99 and takes multiples of 7, from 105 up to 2905, where the
    // callback first returns false. Of these the multiples of 350, from 350 to 2800, are the 8
    // refusals expected below.
    together.forEachChildFrom(99, [&](const XMLPiece::ChildView &child) {
        if (child.index() % 7 != 0)
            return true;
        ListedCells values(wanted(child.index()));
        ListedCells oracle(wanted(child.index()));
        const bool done = together.rewriteGrandchildAttributes(child, "s", values, rewritten);
        EXPECT_EQ(oneByOne.setAttributeOfGrandchildren(child.index(), "s", oracle), done);
        refused += done ? 0 : 1;
        return child.index() < 2900;
    });
    // Rewriting during the walk must not touch the list being walked, so the parent still writes
    // its original text here. The changes arrive together in the next call.
    EXPECT_EQ(together.written(), original);
    together.storeRewrittenChildren(rewritten);
    EXPECT_EQ(refused, 8u);
    EXPECT_EQ(together.written(), oneByOne.written());
    EXPECT_NE(together.written(), original);
    EXPECT_EQ(together.length(), together.written().size());
    // Lookup by key must still work after many children were exchanged at once: row 2345 stands at
    // index 2344.
    EXPECT_EQ(together.indexOfKeyedChild(2345), 2344u);
    EXPECT_EQ(sheetData.written(), original);
}

TEST(XMLPieceGrandchildAttributes, LeaveAChildMadeOfPiecesToTheCaller) {
    XMLPiece d = parsedXML(R"(<d><row r="1"><c r="A1"/><c r="B1"/></row></d>)").root.child(0);
    // Editing a cell leaves the row with a list of pieces instead of one stretch of text. The
    // rewriting works on text, so it has to decline and leave such a row to the caller, even
    // though A1 is there.
    d.editChild(0, [](XMLPiece &row) {
        row.editChild(1, [](XMLPiece &cell) { cell.setAttribute("t", "n"); });
    });
    const XMLPiece before = d;
    ListedCells values({"A1"});
    EXPECT_FALSE(d.setAttributeOfGrandchildren(0, "s", values));
    EXPECT_TRUE(d.identity(before));
}

// What the parent's walk over its children says of child `index`: in order, and in strict
// order.
std::pair<bool, bool> cellOrder(const XMLPiece &parent, std::size_t index) {
    // The pair stays false, false if the walk has no child at this index.
    std::pair<bool, bool> order;
    parent.forEachChildFrom(index, [&](const XMLPiece::ChildView &child) {
        order = {child.keysInOrder(), child.keysInStrictOrder()};
        return false;
    });
    return order;
}

bool cellsInOrder(const XMLPiece &parent, std::size_t index) {
    return cellOrder(parent, index).first;
}

TEST(XMLPieceChildren, KnowWhetherTheirCellsComeInColumnOrder) {
    // A row of 300 cells is longer than a source range may be, so its children are a list.
    std::string longRow = R"(<row r="1">)";
    // 300 cells of more than 20 bytes each come to over 6,000 bytes, well above 2 KB.
    for (int column = 1; column <= 300; ++column)
        longRow += "<c r=\"" + zedaridev::CellRef(1, column).description() + "\"><v>1</v></c>";
    longRow += "</row>";
    std::string longUnordered = longRow;
    // A cell for column B is put behind column 300, which breaks the order at the very end of the
    // list.
    longUnordered.insert(longUnordered.find("</row>"), R"(<c r="B1"/>)");
    // False means that the order is not known, which need not mean that it is wrong: the reference
    // written with a character entity decodes to B1 and would be in order, yet the answer is
    // false. Columns alone are compared, so A1 and A7 count as a repeat.
    const struct {
        std::string_view name;
        std::string row;
        bool ordered;
        bool strict;
    } cases[] = {
        {"ascending, each column once",
         R"(<row><c r="A1"><v>1</v></c><c r="B1"/>)"
         R"(<c r="AA1"/></row>)",
         true, true},
        {"ascending, a column repeated",
         R"(<row><c r="A1"><v>1</v></c><c r="B1"/><c r="B1"/>)"
         R"(<c r="AA1"/></row>)",
         false, false},
        {"a column repeated in another row", R"(<row><c r="A1"/><c r="A7"/></row>)", false, false},
        {"a column before an earlier one", R"(<row><c r="B1"/><c r="A1"/></row>)", false, false},
        {"cells without r and a c nested deeper count for nothing",
         R"(<row><c t="s"/><c r="C1"/><x><c r="A1"/></x><c/><c r="D1"/></row>)", true, true},
        {"r after another attribute", R"(<row><c s="1" r="B1"/><c r="C1"/></row>)", true, true},
        {"r after another attribute, repeated", R"(<row><c r="C1"/><c s="1" r="C1"/></row>)", false,
         false},
        {"r after another attribute, out of order", R"(<row><c s="1" r="C1"/><c r="B1"/></row>)",
         false, false},
        {"lower-case letters", R"(<row><c r="a1"/><c r="B1"/></row>)", true, true},
        {"prefixed cells out of order", R"(<row><x:c r="B1"/><x:c r="A1"/></row>)", false, false},
        {"an absolute reference", R"(<row><c r="A1"/><c r="$A$1"/></row>)", false, false},
        {"an entity in r", R"(<row><c r="A1"/><c r="&#66;1"/></row>)", false, false},
        // A written row that repeats a column is not known to be in order; a list is, from
        // its keys, which tell order but not repetition.
        {"a row held as a list", longRow, true, false},
        {"a row held as a list, out of order", longUnordered, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PreservingXML tree = parsedXML("<d>" + c.row + "</d>");
        const XMLPiece d = tree.root.child(0);
        EXPECT_EQ(cellOrder(d, 0), std::pair(c.ordered, c.strict));
        // A row made a piece and stored back unchanged keeps what the parse knew.
        XMLPiece stored = d;
        stored.setChild(0, d.child(0));
        EXPECT_EQ(cellOrder(stored, 0), cellOrder(d, 0));
    }

    // Setting "s" on cells keeps what is known; setting "r" or changing the row's children
    // does not.
    const std::string row = R"(<d><row r="1"><c r="A1"/><c r="B1"/><c r="C1"/></row></d>)";
    XMLPiece styled = parsedXML(row).root.child(0);
    ListedCells cellB({"B1"});
    ASSERT_TRUE(styled.setAttributeOfGrandchildren(0, "s", cellB));
    EXPECT_EQ(cellOrder(styled, 0), std::pair(true, true));
    ListedCells again({"C1"});
    // A second rewrite works on a row that was itself rewritten, so what is known has to survive
    // more than one step.
    ASSERT_TRUE(styled.setAttributeOfGrandchildren(0, "s", again));
    EXPECT_EQ(cellOrder(styled, 0), std::pair(true, true));
    ListedCells readdressed({"C1"});
    // This writes a new r into C1, so what was known of the references no longer holds and both
    // answers must fall back to false.
    ASSERT_TRUE(styled.setAttributeOfGrandchildren(0, "r", readdressed));
    EXPECT_EQ(cellOrder(styled, 0), std::pair(false, false));
    XMLPiece reordered = parsedXML(row).root.child(0);
    reordered.editChild(0, [](XMLPiece &cells) {
        // Column Z now stands before column A. An answer carried over from the parse would still
        // say in order, which would be wrong for this row.
        cells.insertChild(0, XMLPiece("c", {{"r", "Z1"}}, {}));
    });
    EXPECT_FALSE(cellsInOrder(reordered, 0));
}

TEST(XMLPieceChildren, FollowAPlainListThroughRandomChanges) {
    // The fixed seed makes every run go through the same changes, so a failure can be repeated.
    std::mt19937 random(7);
    XMLPiece parent("p", {}, {});
    std::vector<std::string> mirror;
    XMLPiece halfway;
    std::string halfwayText;
    for (int step = 0; step < 6000; ++step) {
        const std::size_t count = mirror.size();
        // With fewer than 50 children just insertions are made, so the list never runs empty and
        // the remainder below is never taken by zero. After that two operations in four insert,
        // one removes and one replaces, so the list grows by about a quarter of a child per step,
        // to some 1,500 in the end.
        const unsigned operation = count < 50 ? 0 : random() % 4;
        const std::string text = "<i n=\"" + std::to_string(step) + "\"></i>";
        // Operation 0 may also insert after the last child, hence the extra place.
        const std::size_t at = random() % (count + (operation == 0 ? 1 : 0));
        if (operation <= 1) {
            parent.insertChild(at, XMLPiece::raw(text));
            mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(at), text);
        } else if (operation == 2) {
            parent.removeChild(at);
            mirror.erase(mirror.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            parent.setChild(at, XMLPiece::raw(text));
            mirror[at] = text;
        }
        // The copy is taken while both lists are well filled, and 2,999 further steps follow that
        // it must not notice.
        if (step == 3000) {
            halfway = parent;
            halfwayText = parent.written();
        }
    }
    std::string expected = "<p>";
    for (const std::string &text : mirror)
        expected += text;
    expected += "</p>";
    ASSERT_EQ(parent.childCount(), mirror.size());
    EXPECT_EQ(parent.written(), expected);
    EXPECT_EQ(parent.length(), expected.size());
    // Reads a sample of children by index, as the whole text was compared above; a wrong count in
    // the list would make these lookups land on a neighbour.
    for (std::size_t i = 0; i < mirror.size(); i += 97)
        EXPECT_EQ(parent.child(i).written(), mirror[i]);
    EXPECT_EQ(halfway.written(), halfwayText);
    // A walk from any index, chunk boundaries included, gives the children that follow it in
    // order until it is told to stop.
    constexpr std::size_t walked = 40;
    // The starting points cover the front, the middle, a place 20 children from the end, where the
    // walk of 40 has to end early, and the end itself, where nothing may be visited.
    for (const std::size_t first : {std::size_t{0}, std::size_t{1}, mirror.size() / 3,
                                    mirror.size() - walked / 2, mirror.size()}) {
        SCOPED_TRACE(first);
        std::vector<std::string> seen;
        parent.forEachChildFrom(first, [&](const XMLPiece::ChildView &child) {
            EXPECT_EQ(child.index(), first + seen.size());
            EXPECT_EQ(child.piece().written(), child.opening());
            seen.emplace_back(child.opening());
            return seen.size() < walked;
        });
        const auto begin = mirror.begin() + static_cast<std::ptrdiff_t>(first);
        EXPECT_EQ(seen, std::vector<std::string>(begin, begin
                                                            + static_cast<std::ptrdiff_t>(std::min(
                                                                walked, mirror.size() - first))));
    }
    // Emptying the list in random order exercises removal down to the last child. The end tag
    // stays, so the element is written as an empty pair.
    while (parent.childCount() > 0)
        parent.removeChild(random() % parent.childCount());
    EXPECT_EQ(parent.written(), "<p></p>");
}

// Random edits of a tree and of its children lists, checked against a plain list of child
// texts: the kept length is that of the written bytes, the written bytes parse back to
// themselves, and every copy taken earlier still writes what it wrote when it was taken.
TEST(XMLPieceRandomEdits, KeepLengthsAndLeaveCopiesUnchanged) {
    std::mt19937 random(20261212);
    PreservingXML tree = parsedXML(sheetText(400, 6));
    std::vector<std::pair<PreservingXML, std::string>> snapshots;
    // Holds the text each row should have, in order. All operations below change it alongside the
    // tree, and the whole document is rebuilt from it after each step.
    std::vector<std::string> mirror; // written rows of sheetData
    {
        const XMLPiece sheetData = *tree.root.firstElement("sheetData");
        for (std::size_t i = 0; i < sheetData.childCount(); ++i)
            mirror.push_back(sheetData.child(i).written());
    }
    for (int step = 0; step < 600; ++step) {
        const int operation = static_cast<int>(random() % 5);
        tree.root.editFirst("sheetData", [&](XMLPiece &data) {
            const std::size_t count = data.childCount();
            // An empty list has no valid index, so the position is 0 and the switch below falls to
            // the insertion.
            const std::size_t at = count == 0 ? 0 : random() % count;
            const std::string number = std::to_string(step);
            switch (count == 0 ? 0 : operation) {
            case 0: {
                XMLPiece row("row", {{"r", number}}, {XMLPiece::raw(number)});
                // The text has to be taken before the row is moved into the list two lines on.
                mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(at),
                              row.written());
                data.insertChild(at, std::move(row));
                break;
            }
            case 1:
                mirror.erase(mirror.begin() + static_cast<std::ptrdiff_t>(at));
                data.removeChild(at);
                break;
            case 2:
                data.editChild(at, [&](XMLPiece &row) { row.setAttribute("s", number); });
                // The new text is read back from the piece itself. What this step tests is that
                // the document as a whole, its length and its other rows agree with it.
                mirror[at] = data.child(at).written();
                break;
            case 3:
                data.editChild(at, [&](XMLPiece &row) {
                    // A self-closing row has no place between its tags, so it gets an end tag
                    // before the text is appended. The first child goes only when another remains,
                    // so the row never becomes empty here.
                    row.expandSelfClosing();
                    row.appendChild(XMLPiece::raw("&amp;" + number));
                    if (row.childCount() > 1)
                        row.removeChild(0);
                });
                mirror[at] = data.child(at).written();
                break;
            default: { // a copy of a child put back elsewhere
                const std::size_t to = random() % (count + 1);
                // Copied first, because inserting into the same vector moves its elements.
                const std::string copied = mirror[at];
                data.insertChild(to, data.child(at));
                mirror.insert(mirror.begin() + static_cast<std::ptrdiff_t>(to), copied);
            }
            }
        });
        const ByteBuffer written = tree.data();
        // The length is compared after each step, so a miscounted edit fails at the step that made
        // it instead of many steps later.
        ASSERT_EQ(tree.length(), written.size()) << "step " << step;
        std::string expected = "<worksheet><sheetData>";
        for (const std::string &row : mirror)
            expected += row;
        expected += "</sheetData></worksheet>";
        ASSERT_EQ(written.view(), expected) << "step " << step;
        ASSERT_EQ(PreservingXML(written).data(), written) << "step " << step;
        // Every fiftieth step keeps a copy of the tree with its text, 12 in all. They are compared
        // after the last step, when any edit that reached shared data would show.
        if (step % 50 == 0)
            snapshots.emplace_back(tree, written.toString());
    }
    for (const auto &[copy, text] : snapshots)
        EXPECT_EQ(copy.data().view(), text);
}

TEST(XMLPieceEditFirst, InPlaceEditsReachNoHeldCopy) {
    // Elements past 2 KB are nodes of their own, which an edit of a private tree changes in
    // place; copies taken before must keep what they saw.
    const std::string filler(3000, ' ');
    // The filler makes b longer than 2 KB, and with it a and r, which contain it, while c stays
    // small. The edits thus meet both kinds of storage.
    PreservingXML tree = parsedXML("<r><a x=\"0\"><b>" + filler + "</b></a><c/></r>");
    const auto setX = [](std::string value) {
        return [value](XMLPiece &a) { a.setAttribute("x", value); };
    };
    ASSERT_TRUE(tree.root.editFirst("a", setX("1")));
    // After the first edit the tree has a changed element of its own, and this copy and the next
    // one now share it. The second edit must therefore not write into it in place.
    const XMLPiece held = tree.root.child(0).child(0);
    const PreservingXML copy = tree;
    ASSERT_TRUE(tree.root.editFirst("a", setX("2")));
    EXPECT_EQ(held.attribute("x"), "1");
    EXPECT_EQ(copy.root.firstElement("a")->attribute("x"), "1");
    EXPECT_EQ(tree.root.firstElement("a")->attribute("x"), "2");

    // A failing edit and a search without a match leave the private tree whole.
    const std::string before(tree.data().view());
    EXPECT_THROW(
        tree.root.editFirst("b", [](XMLPiece &) { throw ExcelError::invalidInput("No."); }),
        ExcelError);
    EXPECT_FALSE(tree.root.editFirst("d", setX("3")));
    // An edit that does nothing, through two levels, must give back the same bytes and length,
    // which shows that taking the children out and putting them back loses nothing.
    tree.root.editChild(0, [](XMLPiece &r) { r.editChild(0, [](XMLPiece &) {}); });
    EXPECT_EQ(tree.data().view(), before);
    EXPECT_EQ(tree.length(), before.size());
    // The small element after the long one is still reachable and editable after the failed edit.
    // The last 14 bytes are its new tag of 10 and the end tag of r.
    ASSERT_TRUE(tree.root.editFirst("c", setX("4")));
    const std::string after(tree.data().view());
    EXPECT_EQ(after.substr(after.size() - 14), "<c x=\"4\"/></r>");
}

// Start tags too long to sit inside their piece are shared by copies; threads that copy,
// change and drop pieces sharing one must each see their own text and leave the original's.
TEST(XMLPieceConcurrent, CopiesSharingALongStartTagOnEightThreads) {
    XMLPiece original = parsedXML("<row r=\"1\"><c r=\"A1\"/></row>").root.child(0);
    // 80 characters make the start tag long enough to be shared between copies, which is the
    // storage this test is about.
    const std::string longValue(80, 'x');
    original.setAttribute("long", longValue);
    const std::string originalText = original.written();
    std::vector<std::thread> threads;
    // Each thread counts in an element of its own, so the threads share no counter and need no
    // lock. The vector has its full size before the first thread starts.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // The thread number t is captured by value, as the loop goes on changing its own
                // variable. Each round makes two copies and changes one: the second must keep the
                // original text, and the changed one must show this thread's number after the long
                // attribute, where new attributes go.
                XMLPiece copy = original;
                XMLPiece second = copy;
                copy.setAttribute("t", std::to_string(t));
                if (second.written() != originalText
                    || copy.written().find(" long=\"" + longValue + "\" t=\"" + std::to_string(t))
                           == std::string::npos)
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    // All threads are joined before the counts and the original are read, so these last checks see
    // finished results.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
    EXPECT_EQ(original.written(), originalText);
}

} // namespace
} // namespace excelengine
