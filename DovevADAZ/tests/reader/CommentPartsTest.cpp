/*
 * Pins down how cell notes, the VML shapes that size them, threaded comments and person names are
 * read, and how note shapes are written. Small builders assemble the XML of one part, and the
 * tests run the matching parser and mostly compare whole results, so an extra entry fails as
 * surely as a wrong one. The last test puts all these parts into one package and reads it with
 * readWorkbookPackage, where sizes, authors and threads must be joined across parts.
 */
#include "DovevADAZ/reader/CommentParts.h"

#include "DovevADAZ/reader/VMLShapes.h"
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/tests/reader/TestPackage.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellNote;
using zedaridev::CellRef;
using zedaridev::CivilDateTime;
using zedaridev::CommentThread;

// Used for the persons part as well as the threads part.
const std::string threadsNamespace =
    "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments";

// Wraps the list in a complete part. With the default authors, index 0 is Ann and index 1 is Bob,
// which is what the authorId values in the cases refer to.
std::map<CellRef, CellNote> notesOf(const std::string &commentList,
                                    const std::string &authors = "<author>Ann</author>"
                                                                 "<author>Bob</author>") {
    CommentsParser parser;
    zedaridev::SAXDriver::parseData("<comments xmlns=\"" + testsupport::mainNamespace
                                        + "\"><authors>" + authors + "</authors><commentList>"
                                        + commentList + "</commentList></comments>",
                                    "comments", parser);
    return parser.notes();
}

// The span borrows the string's memory. A temporary may be passed only when the span is used
// within the same full expression, as in the calls below; storing the span would leave it
// dangling.
std::span<const std::uint8_t> bytesOf(const std::string &text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

TEST(CommentsParser, ReadsCellsAuthorsAndText) {
    struct Case {
        const char *name;
        std::string comments;
        // Row first, then column, both counted from 1.
        CellRef cell;
        CellNote note;
    };
    // An authorId that is a number but names no author, such as 7, gives an empty author. A
    // missing or unreadable one, such as 1x, counts as index 0 and gives Ann. A leading plus sign
    // is accepted, so +1 gives Bob.
    const std::vector<Case> cases = {
        {"range gives its top-left cell",
         "<comment ref=\"B2:C5\" authorId=\"1\"><text><t>x</t></text></comment>",
         {2, 2},
         {"x", "Bob"}},
        {"dollar signs are skipped",
         "<comment ref=\"$B$2\"><text><t>x</t></text></comment>",
         {2, 2},
         {"x", "Ann"}},
        {"author index out of range",
         "<comment ref=\"A1\" authorId=\"7\"><text><t>x</t></text></comment>",
         {1, 1},
         {"x", ""}},
        {"signed author index",
         "<comment ref=\"A1\" authorId=\"+1\"><text><t/></text></comment>",
         {1, 1},
         {"", "Bob"}},
        {"author index with other characters",
         "<comment ref=\"A1\" authorId=\"1x\"><text><t/></text></comment>",
         {1, 1},
         {"", "Ann"}},
        {"rich runs join",
         "<comment ref=\"A1\"><text><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r><r><t>c</t></r>"
         "</text></comment>",
         {1, 1},
         {"abc", "Ann"}},
        // A phonetic run is a reading guide for the base text, not part of it.
        {"phonetic runs left out",
         "<comment ref=\"A1\"><text><r><t>漢字</t></r><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh>"
         "<phoneticPr fontId=\"1\"/></text></comment>",
         {1, 1},
         {"漢字", "Ann"}},
        {"later comment on a cell wins",
         "<comment ref=\"A1\"><text><t>old</t></text></comment>"
         "<comment ref=\"A1\" authorId=\"1\"><text><t xml:space=\"preserve\"> new\nline</t>"
         "</text></comment>",
         {1, 1},
         {" new\nline", "Bob"}},
    };
    for (const Case &c : cases) {
        const auto notes = notesOf(c.comments);
        // Holds for the case with two comments on A1 too, since the map has one entry for a cell.
        // The ASSERT also keeps begin() from being dereferenced on an empty map.
        ASSERT_EQ(notes.size(), 1u) << c.name;
        EXPECT_EQ(notes.begin()->first, c.cell) << c.name;
        EXPECT_EQ(notes.begin()->second, c.note) << c.name;
    }
}

TEST(CommentsParser, DropsCommentsWithoutACell) {
    // A missing ref and one that is not a cell both drop just that comment; the parse itself does
    // not fail.
    EXPECT_TRUE(notesOf("<comment><text><t>x</t></text></comment>"
                        "<comment ref=\"nonsense\"><text><t>y</t></text></comment>")
                    .empty());
}

TEST(VMLShapes, StyleLengthsBecomePixels) {
    // Points become pixels by 96/72, so 108pt is 144 and 59.25pt is 79. Pixels pass unchanged, and
    // 2in gives the bare number 2. A missing property or one without a number gives no value. The
    // expected value for 72.5pt is computed, not rounded, because the comparison is exact.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"width:108pt;height:59.25pt", 144},
        {"margin-left:1pt;width:144px", 144},
        {"width:2in", 2},
        {"width:72.5pt\"", 72.5 * 96 / 72},
        {"height:10px", std::nullopt},
        {"width:auto", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(vmlStyleLength("width:", text), expected) << text;
    EXPECT_EQ(vmlStyleLength("height:", "width:108pt;height:59.25pt"), 79);
}

std::string vmlShape(const std::string &style, const std::string &clientData) {
    return "<v:shape id=\"s\" type=\"#_x0000_t202\" style=\"" + style + "\">" + clientData
           + "</v:shape>";
}

// VML counts rows and columns from 0, so row 4 and column 2 mean CellRef(5, 3), the cell C5.
std::string noteData(const std::string &row, const std::string &column) {
    return "<x:ClientData ObjectType=\"Note\"><x:Row>" + row + "</x:Row><x:Column>" + column
           + "</x:Column></x:ClientData>";
}

// Row and column are valid here, so only the object type tells this shape from a note.
const std::string buttonData =
    "<x:ClientData ObjectType=\"Button\"><x:Row>1</x:Row><x:Column>1</x:Column></x:ClientData>";

TEST(VMLShapes, FindsNoteShapesAndTheirCells) {
    const std::string text =
        "<xml><v:shapetype id=\"_x0000_t202\"/>"
        + vmlShape("width:108pt;height:59.25pt", noteData("4", "2"))
        + vmlShape("width:10px", buttonData) + vmlShape("width:10px", noteData("", "2"))
        + vmlShape("", noteData("1048576", "0"))
        + vmlShape("", noteData("99999999999999999999", "0"))
        + "<o:shape id=\"t\" style=\"width:3px;height:4px\">" + noteData("0", "16383") + "</xml>";
    // There is one entry for each shape, in text order, and a shape without a usable cell leaves
    // an empty entry. The shapetype element adds none. Row 1048576 counted from 0 would be sheet
    // row 1048577, one too many, while column 16383 is the last one, 16384.
    const std::vector<VMLShapes::Note> expected = {
        {CellRef(5, 3), 144, 79},
        {},                        // a button
        {},                        // no row digits
        {},                        // a row beyond the sheet
        {},                        // a row beyond 64 bits
        {CellRef(1, 16384), 3, 4}, // unclosed, another prefix
    };
    EXPECT_EQ(VMLShapes::noteShapes(text), expected);
}

TEST(VMLShapes, CopiesSizesOntoExistingNotesOnly) {
    const std::string text = "<xml>" + vmlShape("width:200px;height:100px", noteData("0", "0"))
                             + vmlShape("width:50px", noteData("1", "1"))
                             + vmlShape("width:7px;height:7px", noteData("9", "9")) + "</xml>";
    std::map<CellRef, CellNote> notes = {{CellRef(1, 1), CellNote("a", "x")},
                                         {CellRef(2, 2), CellNote("b", "y")}};
    VMLShapes::applyNoteSizes(bytesOf(text), notes);
    // The second shape gives only a width, so that note becomes 50 wide and keeps the default
    // height of 79. The third shape points at J10, which has no note, and adds nothing.
    EXPECT_EQ(notes, (std::map<CellRef, CellNote>{{CellRef(1, 1), CellNote("a", "x", 200, 100)},
                                                  {CellRef(2, 2), CellNote("b", "y", 50, 79)}}));
}

TEST(VMLShapes, TellsNotesFromOtherShapes) {
    const std::string notes = vmlShape("", noteData("0", "0")) + vmlShape("", noteData("1", "0"));
    EXPECT_FALSE(VMLShapes::hasNonNoteShapes(bytesOf("<xml>" + notes + "</xml>")));
    EXPECT_TRUE(VMLShapes::hasNonNoteShapes(
        bytesOf("<xml>" + notes + vmlShape("", buttonData) + "</xml>")));
    // Without any shapes there is nothing other than a note to find.
    EXPECT_FALSE(VMLShapes::hasNonNoteShapes(bytesOf("")));
}

TEST(VMLShapes, WritesNoteBoxesThatReadBack) {
    // The first note keeps the default size of 144 by 79, the second sets its own. The list is not
    // in cell order, which shows that shape ids and z-index follow the list: C5 gets s1026 and 1,
    // A1 gets s1027 and 2.
    const std::vector<std::pair<CellRef, CellNote>> notes = {
        {CellRef(5, 3), CellNote("a", "x")}, {CellRef(1, 1), CellNote("b", "y", 200.5, 60)}};
    const std::string xml = VMLShapes::notesXML(notes);
    EXPECT_NE(xml.find("<v:shape id=\"_x0000_s1026\" type=\"#_x0000_t202\" style=\"position:"
                       "absolute;margin-left:59.25pt;margin-top:1.5pt;width:144px;height:79px;"
                       "z-index:1;visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"),
              std::string::npos);
    // Written counting from 0 again: CellRef(5, 3) becomes row 4 and column 2.
    EXPECT_NE(xml.find("<x:AutoFill>False</x:AutoFill><x:Row>4</x:Row><x:Column>2</x:Column>"),
              std::string::npos);
    EXPECT_NE(xml.find("id=\"_x0000_s1027\""), std::string::npos);
    EXPECT_NE(xml.find("width:200.5px;height:60px;z-index:2;"), std::string::npos);
    // Without an anchor the size stands only in the style attribute, which is where noteShapes
    // finds it.
    EXPECT_EQ(xml.find("Anchor"), std::string::npos);
    EXPECT_TRUE(xml.starts_with("<xml xmlns:v=\"urn:schemas-microsoft-com:vml\""));
    EXPECT_TRUE(xml.ends_with("</v:shape></xml>"));
    // Sizes are written in pixels, so even the half pixel of 200.5 survives the round trip.
    EXPECT_EQ(VMLShapes::noteShapes(xml),
              (std::vector<VMLShapes::Note>{{CellRef(5, 3), 144, 79}, {CellRef(1, 1), 200.5, 60}}));
    EXPECT_FALSE(VMLShapes::hasNonNoteShapes(bytesOf(xml)));
}

std::string threadedComment(const std::string &attributes, const std::string &text) {
    return "<threadedComment " + attributes + "><text>" + text + "</text></threadedComment>";
}

std::string threadsPart(const std::string &comments) {
    return "<ThreadedComments xmlns=\"" + threadsNamespace + "\">" + comments
           + "</ThreadedComments>";
}

TEST(CommentThreads, BuildThreadsWithRepliesFromAPart) {
    // t1 and t2 both start a thread on A1, and the later one replaces the earlier. r1 answers t1
    // and is filed under the cell of t1, not its own ref Z9, so it ends up in the thread of t2. r3
    // names a reply as its parent and r4 names nobody, so both are dropped, as are the range A1:B2
    // and the comment without a ref.
    const std::string part = threadsPart(
        threadedComment("ref=\"A1\" dT=\"2024-05-01T10:20:30.25\" personId=\"p1\" id=\"t1\"",
                        "first")
        + threadedComment("ref=\"A1\" personId=\"p2\" id=\"t2\" done=\"1\"", "second")
        + threadedComment("ref=\"B1\" personId=\"p1\" id=\"t3\" done=\"True\"", "other")
        + threadedComment("ref=\"Z9\" personId=\"p2\" id=\"r1\" parentId=\"t1\" done=\"1\"",
                          "reply to the replaced thread")
        + threadedComment("ref=\"A1\" personId=\"p9\" id=\"r2\" parentId=\"t2\"", "reply")
        + threadedComment("ref=\"A1\" personId=\"p1\" id=\"r3\" parentId=\"r1\"", "nested")
        + threadedComment("ref=\"A1\" personId=\"p1\" id=\"r4\" parentId=\"nobody\"", "lost")
        + threadedComment("ref=\"A1:B2\" personId=\"p1\" id=\"t4\"", "range")
        + threadedComment("personId=\"p1\" id=\"t5\"", "no ref"));
    // p9 is not among the persons, so the reply r2 carries the id itself as its author.
    const std::map<std::string, std::string> persons = {{"p1", "Ann"}, {"p2", "Bob"}};
    const auto threads = commentThreadsFromPart(bytesOf(part), "t.xml", persons);

    // No date is expected, because the only dT in the part belonged to the replaced t1.
    CommentThread a1("second", "Bob", std::nullopt);
    a1.resolved = true;
    // Replies stand in the order of the part, r1 before r2, whichever of the two threads they
    // named.
    a1.replies = {{"reply to the replaced thread", "Bob", std::nullopt},
                  {"reply", "p9", std::nullopt}};
    // resolved keeps its default here: done="True" does not count, whereas t2's done="1" does.
    CommentThread b1("other", "Ann", std::nullopt);
    EXPECT_EQ(threads,
              (std::map<CellRef, CommentThread>{{CellRef(1, 1), a1}, {CellRef(1, 2), b1}}));

    // A part of its own, because the dated thread above is replaced and its date would never be
    // seen. Looking the cell up with at() also throws if the thread was lost.
    const auto dated = commentThreadsFromPart(
        bytesOf(threadsPart(threadedComment(
            "ref=\"C3\" dT=\"2024-05-01T10:20:30.25\" personId=\"p1\" id=\"t\"", "x"))),
        "t.xml", persons);
    EXPECT_EQ(dated.at(CellRef(3, 3)).created,
              CivilDateTime::parseISO8601("2024-05-01T10:20:30.25"));
}

TEST(CommentThreads, MalformedPartKeepsTheCommentsBeforeTheFault) {
    // The text breaks off inside an end tag. The comment on A1 was complete by then and is kept;
    // the one on B1 was never closed and is dropped, and no error reaches the caller. With no
    // persons given, the author is the id p.
    const std::string part = "<ThreadedComments xmlns=\"" + threadsNamespace + "\">"
                             + threadedComment("ref=\"A1\" personId=\"p\" id=\"t\"", "kept")
                             + "<threadedComment ref=\"B1\" id=\"u\"><text>lost</tex";
    const auto threads = commentThreadsFromPart(bytesOf(part), "t.xml", {});
    EXPECT_EQ(threads, (std::map<CellRef, CommentThread>{
                           {CellRef(1, 1), CommentThread("kept", "p", std::nullopt)}}));
}

TEST(PersonParser, NamesFromDisplayNameElseUserId) {
    PersonParser parser;
    zedaridev::SAXDriver::parseData(
        "<personList xmlns=\"" + threadsNamespace
            + "\"><person displayName=\"Ann\" id=\"a\" userId=\"ann@x\" providerId=\"AD\"/>"
              "<person id=\"b\" userId=\"bob@x\"/><person id=\"c\"/><person displayName=\"D\"/>"
              "</personList>",
        "persons", parser);
    // A person with neither name is listed with an empty text. The one without an id is left out,
    // since comments refer to persons by id.
    EXPECT_EQ(parser.persons(),
              (std::map<std::string, std::string>{{"a", "Ann"}, {"b", "bob@x"}, {"c", ""}}));
}

// One sheet with two notes sized by VML, a thread whose placeholder note goes away, a
// placeholder on a cell without a thread that stays a note, and a persons part: everything read
// into the model, and every part kept for an unchanged save.
TEST(CommentParts, PackageReadAttachesNotesAndThreads) {
    using testsupport::relationshipsXML;
    const std::string threadType =
        "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";
    const std::string personType =
        "http://schemas.microsoft.com/office/2017/10/relationships/person";
    // Relationships tie the parts together: those of the workbook lead to the sheet and the
    // persons, those of the sheet to the comments, the drawing and the threads. The sheet's
    // targets start with ../ because they are relative to xl/worksheets.
    const zedaridev::ByteBuffer package = testsupport::storedPackage({
        {"xl/workbook.xml", testsupport::workbookXML("<sheet name=\"S\" r:id=\"w1\"/>")},
        {"xl/_rels/workbook.xml.rels",
         relationshipsXML({{"w1", "worksheet", "worksheets/sheet1.xml"},
                           {"w2", personType, "persons/person.xml"}})},
        {"xl/worksheets/sheet1.xml",
         testsupport::worksheetXML("<sheetData/><legacyDrawing r:id=\"v\"/>")},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         relationshipsXML({{"c", "comments", "../comments1.xml"},
                           {"v", "vmlDrawing", "../drawings/vmlDrawing1.vml"},
                           {"t", threadType, "../threadedComments/t1.xml"}})},
        {"xl/comments1.xml",
         "<comments xmlns=\"" + testsupport::mainNamespace
             + "\"><authors><author>Ann</author><author>tc={T1}</author></authors><commentList>"
               "<comment ref=\"A1\" authorId=\"0\"><text><t>plain</t></text></comment>"
               "<comment ref=\"B2\" authorId=\"1\"><text><t>[Threaded comment] fallback</t>"
               "</text></comment>"
               "<comment ref=\"C3\" authorId=\"1\"><text><t>orphan</t></text></comment>"
               "</commentList></comments>"},
        {"xl/drawings/vmlDrawing1.vml",
         "<xml>" + vmlShape("width:96pt;height:30px", noteData("0", "0")) + "</xml>"},
        {"xl/threadedComments/t1.xml",
         threadsPart(threadedComment("ref=\"B2\" personId=\"{P}\" id=\"{T1}\"", "thread"))},
        {"xl/persons/person.xml", "<personList xmlns=\"" + threadsNamespace
                                      + "\"><person displayName=\"Zoe\" id=\"{P}\"/></personList>"},
    });
    const WorkbookReadOutcome read = readWorkbookPackage(package, {});
    const zedaridev::Sheet &sheet = read.workbook.sheets[0];
    // The size of A1 comes from the drawing: 96pt is 96 * 96 / 72 = 128 pixels, and 30px stays 30.
    // B2 is missing because its note gives way to the thread, while C3 keeps even its tc={T1}
    // author.
    EXPECT_EQ(sheet.notes(), (std::vector<std::pair<CellRef, CellNote>>{
                                 {CellRef(1, 1), CellNote("plain", "Ann", 128, 30)},
                                 {CellRef(3, 3), CellNote("orphan", "tc={T1}")}}));
    // The name Zoe is found by looking up {P} in the persons part, which hangs on the workbook and
    // not on the sheet.
    EXPECT_EQ(sheet.commentThreads(),
              (std::vector<std::pair<CellRef, CommentThread>>{
                  {CellRef(2, 2), CommentThread("thread", "Zoe", std::nullopt)}}));
    // The preserved list still has the placeholder on B2, so it counts three comments where
    // notes() returns two.
    EXPECT_EQ(sheet.preserved->comments.size(), 3u);
    EXPECT_EQ(sheet.preserved->threads.size(), 1u);
    EXPECT_EQ(read.workbook.preserved->persons,
              (std::map<std::string, std::string>{{"{P}", "Zoe"}}));
    for (const char *part : {"xl/comments1.xml", "xl/drawings/vmlDrawing1.vml",
                             "xl/threadedComments/t1.xml", "xl/persons/person.xml"})
        EXPECT_TRUE(read.workbook.preserved->parts.contains(part)) << part;
}

} // namespace
} // namespace dovevadaz
