/*
 * Checks that XML parts survive parsing, editing and writing byte for byte. Text goes through
 * parsedTree into a PreservingXML, and what data, length, content and checksum return is compared
 * with the source text or with a CRC taken over the written bytes. Input that must be refused is
 * recognised by its exact error sentence, so a change of wording breaks these tests too. The
 * corpus test opens workbooks from a directory as packages and sends their XML parts through the
 * same round trip; it is skipped where that directory is absent.
 */
#include "ExcelEngine/xml/PreservingXML.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/tests/support/ExcelErrorSentence.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace excelengine {
namespace {

using testsupport::invalidPackageSentence;
using zedaridev::ByteBuffer;

// Keyed as the document keys its parts, so that the sheets below are edited through their keys.
PreservingXML parsedTree(std::string_view text, bool allowsDoctype = false) {
    // The two settings go to different constructor calls, so a tree parsed with allowsDoctype set
    // gets no worksheet keying here. A test that looks rows or cells up by key has to leave the
    // flag at its default.
    if (allowsDoctype)
        return PreservingXML(ByteBuffer::copyOf(text), /*allowsDoctype=*/true);
    return PreservingXML(ByteBuffer::copyOf(text), worksheetKeying());
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A worksheet whose sheetData is large enough to be kept as nodes, with rows both small and
// larger than what is kept as a plain range of the source.
std::string generatedSheet(int rows, int columnsPerRow) {
    std::string xml = "<?xml version=\"1.0\"?>\r\n<x:worksheet xmlns:x=\"urn:main\">\r\n"
                      "  <x:sheetData>\r\n";
    for (int r = 1; r <= rows; ++r) {
        // Each seventh row gets twenty times the cells. With 6 columns that is 120 cells of about
        // 40 bytes, some 4,800 bytes, while an ordinary row stays near 240, so one sheet covers
        // rows on both sides of the 2 KB limit.
        const int columns = r % 7 == 0 ? columnsPerRow * 20 : columnsPerRow;
        xml += "    <x:row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < columns; ++c) {
            // Column letters are built from a zero-based index: 25 gives Z, 26 gives AA, and 119
            // gives DP, since 119 % 26 is 15 (P) and 119 / 26 is 4 (D). The scheme holds up to
            // index 701, which is ZZ; a wider row would need a third letter.
            std::string ref(1, static_cast<char>('A' + c % 26));
            if (c >= 26)
                ref.insert(ref.begin(), static_cast<char>('A' + c / 26 - 1));
            // The style attribute stands in single quotes on purpose of the comparison:
            // setAttribute writes double quotes, so a writer that rebuilt untouched start tags the
            // same way would show up as a difference.
            xml += "<x:c r=\"" + ref + std::to_string(r) + "\" s='1'><x:v>"
                   + std::to_string(r * 100 + c) + "</x:v></x:c>";
        }
        xml += "</x:row>\r\n";
    }
    xml += "  </x:sheetData>\r\n  <!-- end --><x:pageSetup orientation=\"portrait\"/>\r\n"
           "</x:worksheet>\r\n";
    return xml;
}

// Unedited parts are written back byte for byte, whatever they hold.
TEST(PreservingXMLParse, WritesUneditedPartsBackExactly) {
    struct Case {
        std::string_view name;
        std::string text;
    };
    // Each text holds something that a writer working from a normalised tree would lose, such as
    // quote style, spaces inside tags, an unknown entity, a byte-order mark or the choice between
    // a self-closing tag and an empty pair. The CDATA case also holds two brackets and a space
    // before a greater-than sign, which must not end the section.
    const Case cases[] = {
        {"declaration and final line break",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a/>\n"},
        {"comments and processing instructions",
         "<!-- head --><?pi data?><a><!-- in --><?x y?></a><!---->"},
        {"CDATA with markup inside", "<a><![CDATA[<b>&amp;</b> ]] > ]]></a>"},
        {"single and double quotes, > and / inside values",
         "<a x='1>2' y=\"it's/\" z='/'><b q=\"a/\"/></a>"},
        {"entity and character references", "<a t=\"&lt;&#65;\">&amp;&#x263A;&unknown;</a>"},
        {"CRLF and indentation", "<a>\r\n\t<b>\r\n\t\t<c/>\r\n\t</b>\r\n</a>\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a>\xC3\xA9</a>"},
        {"prefixes", "<x:a xmlns:x=\"u\"><x:b r:id=\"rId1\"></x:b ></x:a>"},
        {"self-closing forms and spaced end tags", "<a><b/><c /></ a><!---->"},
        {"comment written as <!-->", "<!--><a/>"},
        {"lower-case doctype is a raw piece", "<!doctype html><a/>"},
        {"quotes in tag names", "<q\"x\"><r'a'/><s/></q\"x\">"},
        {"generated worksheet", generatedSheet(300, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PreservingXML tree = parsedTree(c.text);
        EXPECT_EQ(tree.data().view(), c.text);
        EXPECT_EQ(tree.length(), c.text.size());
        // A second parse of the written bytes gives them again.
        EXPECT_EQ(PreservingXML(tree.data()).data().view(), c.text);
    }
}

TEST(PreservingXMLParse, KeepsEveryChildOfElementsAroundTheRangeLimit) {
    // Elements up to 2 KB are stored as source ranges and larger ones as nodes. The filler
    // moves f, b and a across that limit at every byte: at f's end tag, at a later sibling,
    // at b's own end tag, and with a (opened before b) crossing only through b.
    for (std::size_t pad = 1940; pad <= 2060; ++pad) {
        SCOPED_TRACE(pad);
        // The fixed parts set where each element crosses the limit. Element f is pad + 7 bytes
        // long, b is pad + 59 and a is pad + 78, so with 2 KB as 2048 bytes, a passes the limit
        // after pad 1970, b after 1989 and f after 2041. All three points lie inside the loop's
        // range, so a change to this text has to keep them there.
        const std::string text = "<a><p/><b k='>'><c x=\"1\">t</c><!--n--><f>" + std::string(pad, 'y')
                                 + "</f><d q='>'><e/></d></b>tail<g/></a>";
        const PreservingXML tree = parsedTree(text);
        EXPECT_EQ(tree.data().view(), text);
        const XMLPiece a = tree.root.child(0);
        ASSERT_EQ(a.childCount(), 4u);
        EXPECT_EQ(a.child(0).opening(), "<p/>");
        EXPECT_EQ(a.child(2).opening(), "tail");
        EXPECT_EQ(a.child(3).opening(), "<g/>");
        const XMLPiece b = a.child(1);
        ASSERT_EQ(b.childCount(), 4u);
        EXPECT_EQ(b.child(0).opening(), "<c x=\"1\">");
        EXPECT_EQ(b.child(0).child(0).opening(), "t");
        EXPECT_EQ(b.child(1).opening(), "<!--n-->");
        EXPECT_EQ(b.child(2).childCount(), 1u);
        // The 7 bytes are f's own tags, 3 for the start tag and 4 for the end tag.
        EXPECT_EQ(b.child(2).length(), pad + 7);
        ASSERT_EQ(b.child(3).childCount(), 1u);
        EXPECT_EQ(b.child(3).child(0).opening(), "<e/>");
    }
}

TEST(PreservingXMLParse, CutsPiecesAsWritten) {
    const PreservingXML tree =
        parsedTree("<?xml version=\"1.0\"?>\n<x:a k='>'><b/><c / ></c ><d>t&amp;</d ></x:a>");
    const XMLPiece &root = tree.root;
    // The root is a nameless piece that stands for the whole document. The declaration, the line
    // break and the top element are its children, which is why the element sits at index 2 here
    // and at index 0 in texts without a prolog.
    EXPECT_TRUE(root.tag().empty() && root.opening().empty() && root.closing().empty());
    ASSERT_EQ(root.childCount(), 3u);
    EXPECT_EQ(root.child(0).opening(), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(root.child(1).opening(), "\n");
    const XMLPiece a = root.child(2);
    EXPECT_EQ(a.tag(), "x:a");
    EXPECT_EQ(a.localName(), "a");
    EXPECT_EQ(a.opening(), "<x:a k='>'>");
    EXPECT_EQ(a.closing(), "</x:a>");
    ASSERT_EQ(a.childCount(), 3u);
    EXPECT_EQ(a.child(0).tag(), "b");
    // An empty closing is how a self-closing element differs from an empty one that has an end
    // tag.
    EXPECT_EQ(a.child(0).closing(), "");
    // "<c / >" does not end in "/>", so c has content and an end tag.
    EXPECT_EQ(a.child(1).opening(), "<c / >");
    EXPECT_EQ(a.child(1).closing(), "</c >");
    EXPECT_EQ(a.child(2).closing(), "</d >");
    EXPECT_EQ(a.child(2).text(), "t&");
}

TEST(PreservingXMLParse, RefusesMalformedParts) {
    // The limit counts start tags that are open at the same time. 128 of them pass and 129 fail
    // even with nothing inside, while a self-closing tag within 128 open ones is accepted because
    // it opens no further level.
    const std::string depth128 = repeated("<a>", 128) + "x" + repeated("</a>", 128);
    const std::string depth129 = repeated("<a>", 129) + "x" + repeated("</a>", 129);
    const std::string emptyAt129 = repeated("<a>", 129) + repeated("</a>", 129);
    const std::string selfClosingAt129 = repeated("<a>", 128) + "<a/>" + repeated("</a>", 128);
    struct Case {
        std::string_view name;
        std::string text;
        bool allowsDoctype;
        std::string_view sentence;
    };
    // Rows with the sentence "(no error)" must parse. They sit beside their refused neighbours, so
    // that both sides of the doctype rule and of the nesting limit are pinned.
    const Case cases[] = {
        {"unterminated tag", "<a><b x='>", false, "Unterminated XML tag."},
        {"unterminated comment", "<a/><!-- x", false, "Unterminated XML tag."},
        {"unterminated CDATA", "<a><![CDATA[x</a>", false, "Unterminated XML tag."},
        {"doctype in a package part", "<!DOCTYPE a><a/>", false,
         "XML entities and DTDs are not supported."},
        {"doctype allowed", "<!DOCTYPE svg PUBLIC \"x\"><a/>", true, "(no error)"},
        {"doctype with an internal subset", "<!DOCTYPE a [<!ENTITY e \"x\">]><a/>", true,
         "XML entities and DTDs are not supported."},
        {"entity declaration", "<a><!ENTITY e \"x\"></a>", true,
         "XML entities and DTDs are not supported."},
        {"mismatched end tag", "<a><b></a></b>", false, "Mismatched XML closing tag."},
        {"end tag at top level", "<a/></a>", false, "Mismatched XML closing tag."},
        {"prefix differs in end tag", "<x:a></a>", false, "Mismatched XML closing tag."},
        {"missing end tag", "<a><b></b>", false, "Missing XML closing tag."},
        {"empty part", "", false, "Empty XML part."},
        {"declaration and comment only", "<?xml version=\"1.0\"?>\n<!-- c -->\n", false,
         "Empty XML part."},
        {"nesting level 128", depth128, false, "(no error)"},
        {"nesting level 129", depth129, false, "The XML nesting limit was exceeded."},
        {"empty element at level 129", emptyAt129, false,
         "The XML nesting limit was exceeded."},
        {"self-closing element at level 129", selfClosingAt129, false, "(no error)"},
        // Errors come in the order of the text: the nesting limit is met before the missing tag.
        {"deep and unterminated", repeated("<a>", 200), false,
         "The XML nesting limit was exceeded."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(invalidPackageSentence([&] { (void)parsedTree(c.text, c.allowsDoctype); }),
                  c.sentence);
    }
}

TEST(PreservingXMLParse, RefusesBytesThatAreNotUTF8) {
    // The first text holds zero bytes and needs its length of 10 spelled out, or the view would
    // end at the first of them. The others are a lead byte without its continuation, an encoded
    // surrogate, an overlong form and a sequence cut off after the root's end tag, so the check
    // has to run to the last byte.
    for (std::string_view text : {std::string_view("\xFF\xFE<\0a\0/\0>\0", 10),
                                  std::string_view("<a>\xC3</a>"),
                                  std::string_view("<a>\xED\xA0\x80</a>"),
                                  std::string_view("<worksheet>\xC0\xAF</worksheet>"),
                                  std::string_view("<worksheet></worksheet>\xF0\x9F")}) {
        try {
            (void)parsedTree(text);
            // Without this line a text that parses would pass the test unnoticed, as the
            // expectations stand in the handler.
            ADD_FAILURE() << "accepted";
        } catch (const ExcelError &error) {
            EXPECT_EQ(error.kind(), ExcelError::Kind::unsafeEdit);
            EXPECT_STREQ(error.what(), "Editing UTF-16 package XML is not supported; the "
                                       "original file remains intact.");
        }
    }
}

// A million nested start tags are refused at the limit, long before any recursion could matter.
TEST(PreservingXMLParse, RefusesAMillionNestedElements) {
    EXPECT_EQ(invalidPackageSentence([&] { (void)parsedTree(repeated("<a>", 1'000'000)); }),
              "The XML nesting limit was exceeded.");
}

TEST(PreservingXMLEntities, DecodesInOnePass) {
    struct Case {
        std::string_view text;
        std::string_view decoded;
    };
    // The decoded text is not scanned again, so an escaped ampersand followed by "lt;" stays an
    // entity in the result. References that name no valid character stay as written: surrogates,
    // values past 10FFFF, and 4294967296, which is 2 to the 32nd and would turn into character 0
    // if the sum wrapped. Zero itself decodes to a zero byte, so such a wrap would be seen.
    const Case cases[] = {
        {"plain", "plain"},
        {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
        {"&amp;lt;", "&lt;"},
        {"&#65;&#x41;&#+65;&#x+41;&#x61;", "AAAAa"},
        {"&#X41;", "&#X41;"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#4294967296;", "&#4294967296;"},
        {"&#0;", std::string_view("\0", 1)},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&nbsp;", "&nbsp;"},
        {"&#;&#x;&#+;", "&#;&#x;&#+;"},
        {"&#000000065;", "A"},            // ten characters in the name
        {"&#0000000065;", "&#0000000065;"}, // eleven
        {"a & b &lt", "a & b &lt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PreservingXML::decodeEntities(c.text), c.decoded);
    }
}

TEST(PreservingXMLEntities, EscapesTheFiveSpecialCharacters) {
    // Control characters, tabs, line breaks and bytes above 127 pass through unchanged; just the
    // five markup characters are replaced.
    EXPECT_EQ(PreservingXML::escapeText("a\"b&c'd<e>f\x01"), "a&quot;b&amp;c&apos;d&lt;e&gt;f\x01");
    EXPECT_EQ(PreservingXML::escapeText("caf\xC3\xA9 \t\n"), "caf\xC3\xA9 \t\n");
    EXPECT_FALSE(PreservingXML::needsEscaping("plain text \xC3\xA9"));
    for (std::string_view special : {"\"", "&", "'", "<", ">"})
        EXPECT_TRUE(PreservingXML::needsEscaping(special)) << special;
}

TEST(PreservingXMLContent, StoresTheTreeAsPartContent) {
    PreservingXML tree = parsedTree(generatedSheet(40, 5));
    const std::shared_ptr<const PartContent> content = tree.content();
    const ByteBuffer before = tree.data();
    // Later edits of the tree do not reach the stored content.
    tree.root.editFirst("pageSetup", [](XMLPiece &p) { p.setAttribute("orientation", "landscape"); });
    // If the edit had changed nothing, the comparisons below would hold for content that follows
    // the tree as well, so the test stops here in that case.
    ASSERT_NE(tree.data(), before);
    EXPECT_EQ(content->length(), before.size());
    EXPECT_EQ(content->bytes(), before);
    EXPECT_EQ(content->crc(), zedaridev::CRC32::checksum(before.span()));
    std::vector<std::uint8_t> visited;
    // The runs have to be non-empty and, joined in the order they arrive, give the same bytes as
    // the content read in one go.
    content->visitRuns([&](std::span<const std::uint8_t> run) {
        EXPECT_FALSE(run.empty());
        visited.insert(visited.end(), run.begin(), run.end());
    });
    EXPECT_EQ(ByteBuffer(std::move(visited)), before);
}

// The checksum is taken over the pieces where they lie, so edited text between source ranges,
// built elements and removed children must all count as they are written.
TEST(PreservingXMLContent, ChecksumsTheWrittenText) {
    struct Case {
        std::string_view name;
        std::string text;
        std::function<void(PreservingXML &)> edit;
    };
    // Keys are row numbers and column numbers: 17 finds the row whose r is 17, and 2 finds column
    // B in it. Both lookups are dereferenced unchecked, which holds because the generated sheet
    // has 60 rows of at least five cells.
    const auto setCell = [](PreservingXML &tree) {
        tree.root.editFirst("sheetData", [](XMLPiece &data) {
            data.editChild(*data.indexOfKeyedChild(17), [](XMLPiece &row) {
                row.setChild(*row.indexOfKeyedChild(2),
                             XMLPiece("x:c", {{"r", "B17"}, {"t", "b"}}, {XMLPiece::raw("1")}));
            });
        });
    };
    const Case cases[] = {
        {"unedited sheet", generatedSheet(60, 5), [](PreservingXML &) {}},
        {"one cell replaced", generatedSheet(60, 5), setCell},
        {"attribute set, first row removed, element appended", generatedSheet(60, 5),
         [](PreservingXML &tree) {
             tree.root.editFirst("pageSetup",
                                 [](XMLPiece &p) { p.setAttribute("orientation", "landscape"); });
             tree.root.editFirst("sheetData", [](XMLPiece &data) {
                 // Child 0 of the sheet data is the line break and indentation before the first
                 // row, so index 1 is the row itself.
                 data.removeChild(1);
                 data.appendChild(XMLPiece("x:row", {{"r", "61"}}, {}));
             });
         }},
        {"small part edited", "<a><b k=\"1\"/>text</a>",
         [](PreservingXML &tree) {
             tree.root.editFirst("b", [](XMLPiece &b) { b.setAttribute("k", std::nullopt); });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree = parsedTree(c.text);
        c.edit(tree);
        const ByteBuffer written = tree.data();
        // The flattened bytes serve as the reference. Both the tree's own checksum and that of its
        // stored content must match a CRC computed over them in one pass.
        EXPECT_EQ(tree.checksum(), zedaridev::CRC32::checksum(written.span()));
        EXPECT_EQ(tree.content()->crc(), zedaridev::CRC32::checksum(written.span()));
    }
}

// Every XML part of the shared corpus is written back exactly, but for the few it must refuse.
TEST(PreservingXMLCorpus, UneditedPartsWriteBackExactly) {
    namespace fs = std::filesystem;
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // A damaged file, an entity bomb and two parts written in UTF-16.
    const std::set<std::string> expectedRefusals = {
        "xlsx-corrupted.xlsx _rels/.rels: Empty XML part.",
        "poc-xmlbomb.xlsx xl/sharedStrings.xml: XML entities and DTDs are not supported.",
        "Issue503_external_link.xlsx customXml/item1.xml: Editing UTF-16 package XML is not "
        "supported; the original file remains intact.",
        "pivots.xlsx customXml/item1.xml: Editing UTF-16 package XML is not supported; the "
        "original file remains intact.",
    };
    int parts = 0;
    int refused = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        // Takes five-character extensions that begin with ".xl", such as .xlsx and .xlsm. A file
        // ending in .xls has four characters and is passed over.
        if (!file.is_regular_file() || extension.size() != 5 || extension.rfind(".xl", 0) != 0)
            continue;
        const std::string source = zedaridev::testsupport::readFileBytes(file.path());
        std::optional<PreservingZIP> package;
        try {
            package.emplace(ByteBuffer::copyOf(std::string_view(source)));
        } catch (const ExcelError &) {
            // A file that does not open as a package says nothing about XML, so it is left out of
            // both counts.
            continue;
        }
        for (const std::string &name : package->partNames()) {
            if (!name.ends_with(".xml") && !name.ends_with(".rels") && !name.ends_with(".vml"))
                continue;
            SCOPED_TRACE(file.path().string() + " " + name);
            ByteBuffer bytes;
            try {
                bytes = package->read(name);
            } catch (const ExcelError &) {
                continue; // damaged entries of damaged test files
            }
            try {
                const PreservingXML tree(bytes, worksheetKeying());
                ++parts;
                EXPECT_EQ(tree.length(), bytes.size());
                EXPECT_TRUE(tree.data() == bytes);
            } catch (const ExcelError &error) {
                ++refused;
                const std::string refusal =
                    file.path().filename().string() + " " + name + ": " + error.what();
                // The refusal is spelled as file name, part name and sentence. A part that fails
                // for a new reason therefore fails the test even if that part was expected to be
                // refused.
                EXPECT_TRUE(expectedRefusals.contains(refusal)) << refusal;
            }
        }
    }
    // Guards against a walk that finds next to nothing and would pass without testing anything.
    EXPECT_GT(parts, 100);
    // The membership check above cannot notice an expected refusal that no longer happens;
    // comparing the counts does.
    EXPECT_EQ(refused, static_cast<int>(expectedRefusals.size()));
    RecordProperty("parts", parts);
    RecordProperty("refused", refused);
}

} // namespace
} // namespace excelengine
