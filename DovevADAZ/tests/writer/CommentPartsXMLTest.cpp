/*
 * Tests how cell notes and comment threads become package parts, in three layers. First come the
 * functions that turn notes, persons and threads into XML. Then planFeatureParts is run on sheets
 * built in memory, where ReadCommentsSheet imitates a sheet read from a package: planning compares
 * the cells with what was preserved at reading and either leaves the kept parts alone or drops
 * them and returns a plan. Last, whole workbooks are written, read back and compared with what
 * openpyxl and LibreOffice find. Counted UUIDs and a fixed save time make the planned output
 * repeatable.
 */
#include "DovevADAZ/writer/CommentPartsXML.h"

#include "DovevADAZ/PartNames.h"
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/reader/VMLShapes.h"
#include "DovevADAZ/tests/writer/PeerLines.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/XLSXFeatureWriters.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace dovevadaz {
namespace {

using zedaridev::CellNote;
using zedaridev::CellRef;
using zedaridev::CivilDateTime;
using zedaridev::CommentThread;
using zedaridev::OpaquePart;
using zedaridev::Sheet;

using NoteList = std::vector<std::pair<CellRef, CellNote>>;

// UUIDs counted from 1, as the package writer counts its extension ids.
std::function<zedaridev::UUID()> countedUUIDs() {
    // The counter is shared because std::function copies its target: copies of the generator go on
    // with one sequence instead of each starting again at 1. It is a single byte, so a test can
    // draw 255 ids before the count wraps to zero.
    auto counter = std::make_shared<std::uint8_t>(0);
    return [counter] {
        std::array<std::uint8_t, 16> bytes{};
        bytes[15] = ++*counter;
        return zedaridev::UUID(bytes);
    };
}

// Used as the save time wherever a comment has no time of its own. The literal must parse, because
// the optional is dereferenced during static initialisation.
const CivilDateTime saveTime = *CivilDateTime::parseISO8601("2025-01-02T03:04:05");

TEST(CommentsPartXML, WritesAuthorsOnceAndTextAsOnePreservedRun) {
    // Even without notes the author list holds one author, with an empty name.
    EXPECT_EQ(commentsPartXML({}),
              "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<authors><author></author></authors><commentList></commentList></comments>");
    // CellRef takes row, then column: row 2, column 28 is AB2, as 28 is 26 + 2. Authors are
    // numbered by first appearance, so the third note uses Ann's id 0 again. The leading spaces
    // and the line break must come through untouched, which is what xml:space="preserve" is for.
    const std::string xml = commentsPartXML({{CellRef(1, 1), CellNote("  lead\nline", "Ann")},
                                             {CellRef(2, 28), CellNote("a & b < c", "Bob")},
                                             {CellRef(3, 1), CellNote("x", "Ann")}});
    EXPECT_EQ(xml,
              "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<authors><author>Ann</author><author>Bob</author></authors><commentList>"
              "<comment ref=\"A1\" authorId=\"0\" shapeId=\"0\"><text><t xml:space=\"preserve\">"
              "  lead\nline</t></text></comment>"
              "<comment ref=\"AB2\" authorId=\"1\" shapeId=\"0\"><text><t xml:space=\"preserve\">"
              "a &amp; b &lt; c</t></text></comment>"
              "<comment ref=\"A3\" authorId=\"0\" shapeId=\"0\"><text><t xml:space=\"preserve\">x"
              "</t></text></comment></commentList></comments>");
}

TEST(PersonIdentifier, HashesTheNameIntoAGUIDForm) {
    // The id depends on the name alone, so one author gets the same id in different sheets and on
    // later saves. The 4 that opens the third group and the whole fourth group, 8000, are fixed;
    // the pattern below checks them on a name with a non-ASCII letter.
    EXPECT_EQ(personIdentifier(""), "{CBF29CE4-8422-4232-8000-9CE484222325}");
    EXPECT_EQ(personIdentifier("Ann"), personIdentifier("Ann"));
    EXPECT_NE(personIdentifier("Ann"), personIdentifier("Bob"));
    EXPECT_TRUE(std::regex_match(personIdentifier("Zoë"),
                                 std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-8000-"
                                            "[0-9A-F]{12}\\}")));
    // The pairs are id first, then name. The name serves as both displayName and userId and is
    // escaped in both.
    EXPECT_EQ(personListXML({{"{A}", "Ann & co"}}),
              "<personList xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/"
              "threadedcomments\" xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
              "main\"><person displayName=\"Ann &amp; co\" id=\"{A}\" userId=\"Ann &amp; co\" "
              "providerId=\"None\"/></personList>");
}

TEST(ThreadedCommentsXML, WritesThreadsRepliesAndPlaceholderNotes) {
    // The first thread covers a whole second, a fraction and a missing time. A whole second is
    // written with .00, 250 milliseconds as .250, and the reply without a time gets saveTime.
    CommentThread resolved("first <1>", "Ann", CivilDateTime::parseISO8601("2024-05-01T10:20:30"));
    resolved.resolved = true;
    resolved.replies = {{"r1", "Bob", CivilDateTime::parseISO8601("2024-05-01T10:20:30.250")},
                        {"r2", "Ann", std::nullopt}};
    const CommentThread open("second", "Cy", std::nullopt);
    // The map goes from name to id and is both input and output. Ann's id is used as given, while
    // Bob and Cy are missing and get theirs from personIdentifier; the check further down sees
    // them added.
    std::map<std::string, std::string> personIDs = {{"Ann", "{ANN}"}};
    const ThreadedCommentsText written = threadedCommentsXML(
        {{CellRef(2, 2), resolved}, {CellRef(1, 3), open}}, personIDs, countedUUIDs(), saveTime);

    const std::string id1 = "{00000000-0000-0000-0000-000000000001}";
    // Ids are drawn in writing order. The first thread takes 1 and its two replies 2 and 3, so the
    // second thread gets 4. Replies repeat the cell of their thread and name id 1 as parentId.
    const std::string id4 = "{00000000-0000-0000-0000-000000000004}";
    const std::string bob = personIdentifier("Bob");
    const std::string cy = personIdentifier("Cy");
    EXPECT_EQ(written.xml,
              "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/"
              "threadedcomments\" xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
              "main\">"
              "<threadedComment ref=\"B2\" dT=\"2024-05-01T10:20:30.00\" personId=\"{ANN}\" id=\""
                  + id1
                  + "\" done=\"1\"><text>first &lt;1&gt;</text></threadedComment>"
                    "<threadedComment ref=\"B2\" dT=\"2024-05-01T10:20:30.250\" personId=\""
                  + bob + "\" id=\"{00000000-0000-0000-0000-000000000002}\" parentId=\"" + id1
                  + "\"><text>r1</text></threadedComment>"
                    "<threadedComment ref=\"B2\" dT=\"2025-01-02T03:04:05.00\" personId=\"{ANN}\" "
                    "id=\"{00000000-0000-0000-0000-000000000003}\" parentId=\""
                  + id1
                  + "\"><text>r2</text></threadedComment>"
                    "<threadedComment ref=\"C1\" dT=\"2025-01-02T03:04:05.00\" personId=\""
                  + cy + "\" id=\"" + id4
                  + "\"><text>second</text></threadedComment>"
                    "</ThreadedComments>");
    EXPECT_EQ(personIDs,
              (std::map<std::string, std::string>{{"Ann", "{ANN}"}, {"Bob", bob}, {"Cy", cy}}));

    // The placeholder is an ordinary note for readers that do not know threads. Its text is this
    // notice followed by the comment and its replies, unescaped at this stage, and its author is
    // "tc=" plus the id of the thread's first comment, which ties the note to the thread.
    const std::string notice =
        "[Threaded comment]\n\nYour version of Excel allows you to read this threaded comment; "
        "however, any edits to it will get removed if the file is opened in a newer version of "
        "Excel. Learn more: \n\nComment:\n    ";
    EXPECT_EQ(
        written.placeholders,
        (NoteList{{CellRef(2, 2),
                   CellNote(notice + "first <1>\nReply:\n    r1\nReply:\n    r2", "tc=" + id1)},
                  {CellRef(1, 3), CellNote(notice + "second", "tc=" + id4)}}));
    for (const auto &[cell, note] : written.placeholders)
        EXPECT_TRUE(note.isThreadedCommentPlaceholder());
}

OpaquePart keptText(std::string_view text) {
    // The bytes are copied, so the part does not depend on the lifetime of the view passed in.
    return OpaquePart::bytes(zedaridev::ByteBuffer::copyOf(text));
}

const std::string threadType =
    "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";

// A sheet read with notes at A1 and B2 in xl/comments/comment3.xml, its notes drawing
// xl/drawings/vmlDrawing2.vml (holding `vml`) and, with `thread`, a thread at C3.
struct ReadCommentsSheet {
    std::vector<Sheet> sheets{Sheet("Notes")};
    std::map<std::string, OpaquePart> kept;
    std::set<std::string> taken;
    WarningSink warnings;
    // Planning changes kept, taken and warnings through this state, and the tests then look at the
    // members themselves. They are declared before it because members are initialised in
    // declaration order; workbook comes before writers for the same reason. The last flag is true
    // for a sheet whose source is kept, as opposed to ThreadsWithoutNotesGiveAllFourParts.
    FeaturePlanningState state{kept, taken, warnings, true};
    zedaridev::Workbook workbook;
    XLSXFeatureWriters writers{workbook};

    explicit ReadCommentsSheet(const std::string &vml, bool thread = false) {
        writers.setCommentSources({countedUUIDs(), [] { return saveTime; }});
        Sheet &sheet = sheets[0];
        zedaridev::SheetPreservation &preserved = sheet.preserved.write();
        preserved.partPath = "xl/worksheets/sheet1.xml";
        // Targets are relative to the sheet's folder xl/worksheets, so ../comments/comment3.xml is
        // the kept part xl/comments/comment3.xml. The two spellings must lead to the same part, or
        // planning would not find it.
        preserved.relationships = {
            {"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments",
             "../comments/comment3.xml", std::nullopt},
            {"rId2",
             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing",
             "../drawings/vmlDrawing2.vml", std::nullopt}};
        kept.emplace("xl/comments/comment3.xml", keptText("<comments/>"));
        kept.emplace("xl/drawings/vmlDrawing2.vml", keptText(vml));
        for (const auto &entry : {std::pair{CellRef(1, 1), CellNote("a", "Ann")},
                                  std::pair{CellRef(2, 2), CellNote("b", "Bob")}}) {
            // Each note goes into the table and also into preserved.comments, the record of what
            // was read. While the two agree the sheet counts as unchanged; changing the table
            // alone makes them differ and brings on a new plan.
            sheet.primaryTableForWriting().modifyCell(
                entry.first.row, entry.first.column,
                [&](zedaridev::Cell &c) { c.setNote(entry.second); });
            preserved.comments.insert(entry);
        }
        // The thread needs the same four entries as the notes: a relationship, a kept part, the
        // cell in the table and the preserved record.
        if (thread) {
            preserved.relationships.push_back(
                {"rId3", threadType, "../threadedComments/threadedComment1.xml", std::nullopt});
            kept.emplace("xl/threadedComments/threadedComment1.xml", keptText("<t/>"));
            const CommentThread c3("t", "Zoe", std::nullopt);
            sheet.primaryTableForWriting().modifyCell(3, 3,
                                                      [&](zedaridev::Cell &c) { c.setThread(c3); });
            preserved.threads.emplace(CellRef(3, 3), c3);
        }
        // Runs last so that the names of all kept parts, including the optional threads part, are
        // marked as taken.
        for (const auto &entry : kept)
            taken.insert(entry.first);
    }

    // The empty second argument means the source had no persons. A call may remove entries from
    // kept and taken, so a test that needs the earlier state copies it first.
    FeaturePlans plan() { return planFeatureParts(sheets, {}, state, writers); }
    void editNote(const CellNote &note) {
        // Only the cell A1 in the table changes; preserved.comments keeps the note as read, and
        // that difference is what planning detects. It has to be called before plan().
        sheets[0].primaryTableForWriting().modifyCell(1, 1,
                                                      [&](zedaridev::Cell &c) { c.setNote(note); });
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto &warning : warnings.warnings)
            out.push_back(warning.message);
        return out;
    }
};

// Holds a note shape and nothing else, so regenerating the drawing loses nothing and gives no
// warning.
const std::string twoNotes = "<xml><v:shape ><x:ClientData ObjectType=\"Note\"><x:Row>0</x:Row>"
                             "<x:Column>0</x:Column></x:ClientData></v:shape></xml>";
// The button is a shape that a drawing regenerated from notes cannot carry, which leads to the
// warning about dropped shapes.
const std::string noteAndButton =
    "<xml><v:shape ><x:ClientData ObjectType=\"Note\"><x:Row>0</x:Row><x:Column>0</x:Column>"
    "</x:ClientData></v:shape><v:shape ><x:ClientData ObjectType=\"Button\"></x:ClientData>"
    "</v:shape></xml>";

// A header and footer drawing is also a "/vmlDrawing" relationship; it is never taken for the
// notes drawing, so regenerating the notes leaves it alone.
TEST(CommentPlanning, NotesDrawingIsTheOneLegacyDrawingNames) {
    const std::string vmlType =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
    const std::vector<zedaridev::Relationship> relationships = {
        {"rId1", vmlType, "hf.vml", std::nullopt}, {"rId2", vmlType, "notes.vml", std::nullopt}};
    const zedaridev::XMLFragment headerFooter{"legacyDrawingHF",
                                              "<legacyDrawingHF r:id=\"rId1\"/>"};
    const zedaridev::XMLFragment notes{"legacyDrawing", "<legacyDrawing r:id=\"rId2\"/>"};
    const struct Case {
        const char *name;
        std::vector<zedaridev::XMLFragment> fragments;
        const char *expected;
    } cases[] = {
        {"named by legacyDrawing", {headerFooter, notes}, "rId2"},
        {"the first not named by legacyDrawingHF", {headerFooter}, "rId2"},
        {"no fragments", {}, "rId1"},
    };
    for (const Case &c : cases) {
        const zedaridev::Relationship *found = notesDrawingRelationship(relationships, c.fragments);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->id, c.expected) << c.name;
    }
    // When the only drawing belongs to the header and footer, the result is null and not a wrong
    // match.
    EXPECT_FALSE(notesDrawingRelationship({relationships[0]}, {headerFooter}));

    ReadCommentsSheet read(twoNotes);
    zedaridev::SheetPreservation &preserved = read.sheets[0].preserved.write();
    // The header and footer drawing is put in front of the others, so a search that simply took
    // the first vmlDrawing would pick it. No legacyDrawing fragment is given, so the notes drawing
    // has to be found by elimination.
    preserved.relationships.insert(preserved.relationships.begin(),
                                   {"rId9", vmlType, "../drawings/vmlDrawing1.vml", std::nullopt});
    preserved.fragments = {{"legacyDrawingHF", "<legacyDrawingHF r:id=\"rId9\"/>"}};
    read.kept.emplace("xl/drawings/vmlDrawing1.vml", keptText("<xml/>"));
    read.taken.insert("xl/drawings/vmlDrawing1.vml");
    read.editNote(CellNote("a, edited", "Ann"));
    const FeaturePlans plans = read.plan();
    // The notes drawing is planned again under its old name, while the header and footer drawing
    // stays among the kept parts.
    EXPECT_EQ(plans.comments.at(0).vmlPath, "xl/drawings/vmlDrawing2.vml");
    EXPECT_TRUE(read.kept.contains("xl/drawings/vmlDrawing1.vml"));
}

TEST(CommentPlanning, UnchangedSheetKeepsItsParts) {
    for (const bool thread : {false, true}) {
        ReadCommentsSheet read(twoNotes, thread);
        // A copy is needed because planning edits read.kept in place.
        const auto before = read.kept;
        const FeaturePlans plans = read.plan();
        EXPECT_TRUE(plans.comments.empty());
        EXPECT_EQ(read.kept, before);
        EXPECT_TRUE(read.messages().empty());
        // Without a comment plan there is no person list to write either.
        EXPECT_FALSE(plannedPersonListXML(plans));
    }
}

TEST(CommentPlanning, EditedNoteRegeneratesThePartsUnderTheirNames) {
    const struct Case {
        const char *name;
        std::string vml;
        std::vector<std::string> messages;
    } cases[] = {
        {"notes only", twoNotes, {}},
        {"beside a form control",
         noteAndButton,
         {"legacy drawing shapes other than cell notes (form controls, buttons) were dropped: the "
          "part had to be regenerated for the notes"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadCommentsSheet read(c.vml);
        read.editNote(CellNote("a, edited", "Ann"));
        const FeaturePlans plans = read.plan();
        // Plans are keyed by the index of the sheet, here 0 for the only one.
        ASSERT_TRUE(plans.comments.contains(0));
        const WorkbookWriter::CommentPlan &plan = plans.comments.at(0);
        EXPECT_EQ(plan.commentsPath, "xl/comments/comment3.xml");
        EXPECT_EQ(plan.vmlPath, "xl/drawings/vmlDrawing2.vml");
        // The plan lists both notes of the sheet and not only the edited one, since the whole part
        // is written anew.
        EXPECT_EQ(plan.notes, (NoteList{{CellRef(1, 1), CellNote("a, edited", "Ann")},
                                        {CellRef(2, 2), CellNote("b", "Bob")}}));
        EXPECT_FALSE(plan.threadsPath);
        EXPECT_TRUE(read.kept.empty()); // dropped, to be written from the plan
        // The names stay reserved although the old parts are gone; otherwise another new part
        // could be given one of them.
        EXPECT_TRUE(read.taken.contains(plan.commentsPath) && read.taken.contains(plan.vmlPath));
        EXPECT_EQ(read.messages(), c.messages);
    }
}

TEST(CommentPlanning, RemovingEveryNoteDropsThePartsWithoutAPlan) {
    ReadCommentsSheet read(twoNotes);
    for (const CellRef cell : {CellRef(1, 1), CellRef(2, 2)})
        read.sheets[0].primaryTableForWriting().modifyCell(
            cell.row, cell.column, [](zedaridev::Cell &c) { c.setNote(std::nullopt); });
    EXPECT_TRUE(read.plan().comments.empty());
    // With no notes left there is nothing to write, so the names are released too, unlike after an
    // edit, where they stay taken.
    EXPECT_TRUE(read.kept.empty() && read.taken.empty());
}

TEST(CommentPlanning, ThreadsWithoutNotesGiveAllFourParts) {
    // Sheet A has no comments, so a plan is expected for index 1 only.
    std::vector<Sheet> sheets{Sheet("A"), Sheet("B")};
    CommentThread thread("hello", "Zoe", std::nullopt);
    thread.replies = {{"hi", "Yan", std::nullopt}};
    sheets[1].primaryTableForWriting().modifyCell(4, 2,
                                                  [&](zedaridev::Cell &c) { c.setThread(thread); });
    sheets[1].primaryTableForWriting().modifyCell(
        1, 1, [&](zedaridev::Cell &c) { c.setNote(CellNote("own", "Xi")); });
    std::map<std::string, OpaquePart> kept;
    // The name comment1.xml is already in use, which pushes the new comments part to comment2.xml.
    // The other parts find number 1 free.
    std::set<std::string> taken = {"xl/comments/comment1.xml"};
    WarningSink warnings;
    FeaturePlanningState state{kept, taken, warnings, false};
    zedaridev::Workbook workbook;
    XLSXFeatureWriters writers(workbook);
    writers.setCommentSources({countedUUIDs(), [] { return saveTime; }});
    const FeaturePlans plans = planFeatureParts(sheets, {{"{OLD}", "Old"}}, state, writers);

    ASSERT_EQ(plans.comments.size(), 1u);
    const WorkbookWriter::CommentPlan &plan = plans.comments.at(1);
    EXPECT_EQ(plan.commentsPath, "xl/comments/comment2.xml");
    EXPECT_EQ(plan.vmlPath, "xl/drawings/commentsDrawing1.vml");
    EXPECT_EQ(plan.threadsPath, "xl/threadedComments/threadedComment1.xml");
    ASSERT_TRUE(plan.threadsXML);
    // The cell's own note and the placeholder of the thread share one list in cell order: A1 comes
    // first, then B4. The placeholder carries id 1, the first one drawn from the counter.
    ASSERT_EQ(plan.notes.size(), 2u);
    EXPECT_EQ(plan.notes[0].second, CellNote("own", "Xi"));
    EXPECT_EQ(plan.notes[1].first, CellRef(4, 2));
    EXPECT_EQ(plan.notes[1].second.author, "tc={00000000-0000-0000-0000-000000000001}");
    // Without a kept source the source's persons are not carried.
    const std::map<std::string, std::string> persons = {{personIdentifier("Yan"), "Yan"},
                                                        {personIdentifier("Zoe"), "Zoe"}};
    EXPECT_EQ(plans.persons, persons);
    EXPECT_EQ(plannedPersonListXML(plans), personListXML({persons.begin(), persons.end()}));
    EXPECT_TRUE(warnings.warnings.empty());
}

// Every `personId` a threaded comments part names is listed by the package's persons part.
void expectPersonsListed(const zedaridev::ZipArchive &zip) {
    const std::string persons = zip.read("xl/persons/person.xml").toString();
    const std::regex personID("personId=\"([^\"]*)\"");
    // Counts the ids seen, so that the final check fails if no threaded comments part was found
    // and the loop compared nothing.
    int named = 0;
    for (const std::string &name : zip.names()) {
        if (!name.starts_with("xl/threadedComments/"))
            continue;
        // The text needs a variable of its own, because the regex iterators refer into it for as
        // long as the loop runs.
        const std::string text = zip.read(name).toString();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), personID);
             it != std::sregex_iterator(); ++it, ++named)
            EXPECT_NE(persons.find("id=\"" + (*it)[1].str() + "\""), std::string::npos)
                << (*it)[1].str();
    }
    EXPECT_GT(named, 0);
}

zedaridev::Workbook notesWorkbook() {
    // The cases are spread over different cells: a note on a cell with a value (A1), one with a
    // line break on an empty cell (B3), a resolved thread with a reply at a fraction of a second
    // (E5) and an open thread without replies (A6).
    Sheet sheet("Notes");
    zedaridev::Table &table = sheet.primaryTableForWriting();
    table.setValue(zedaridev::CellValue::text("value"), 1, 1);
    table.modifyCell(1, 1,
                     [](zedaridev::Cell &c) { c.setNote(CellNote("plain & simple", "Ann")); });
    table.modifyCell(
        3, 2, [](zedaridev::Cell &c) { c.setNote(CellNote("two\nlines", "Bob", 200, 120)); });
    CommentThread resolved("done?", "Zoe", CivilDateTime::parseISO8601("2024-05-01T10:20:30"));
    resolved.resolved = true;
    resolved.replies = {{"yes", "Ann", CivilDateTime::parseISO8601("2024-05-02T08:00:00.5")}};
    table.modifyCell(5, 5, [&](zedaridev::Cell &c) { c.setThread(resolved); });
    table.modifyCell(6, 1, [](zedaridev::Cell &c) {
        c.setThread(
            CommentThread("open", "Yan", CivilDateTime::parseISO8601("2024-06-01T00:00:00")));
    });
    return zedaridev::Workbook({sheet});
}

TEST(CommentPartsPackage, WorkbookInMemoryRoundTrips) {
    const zedaridev::Workbook workbook = notesWorkbook();
    const zedaridev::WriteResult written =
        WorkbookWriter::write(workbook, zedaridev::WriteOptions(), false);
    EXPECT_TRUE(written.warnings.empty());
    const zedaridev::ZipArchive zip(written.data);
    for (const char *part : {"xl/comments/comment1.xml", "xl/drawings/commentsDrawing1.vml",
                             "xl/threadedComments/threadedComment1.xml", "xl/persons/person.xml"})
        EXPECT_TRUE(zip.contains(part)) << part;
    expectPersonsListed(zip);

    const zedaridev::ReadResult read = XLSXCodec::read(written.data, zedaridev::ReadOptions());
    const Sheet &sheet = read.workbook.sheets[0];
    // The placeholders written for the two threads must not come back as notes: the notes have to
    // equal those of the original workbook, which has none of them.
    EXPECT_EQ(sheet.notes(), workbook.sheets[0].notes());
    EXPECT_EQ(sheet.commentThreads(), workbook.sheets[0].commentThreads());

    // Saved again unchanged, the comment parts go back byte for byte.
    const zedaridev::ZipArchive again(
        WorkbookWriter::write(read.workbook, zedaridev::WriteOptions(), false).data);
    for (const char *part : {"xl/comments/comment1.xml", "xl/drawings/commentsDrawing1.vml",
                             "xl/threadedComments/threadedComment1.xml", "xl/persons/person.xml"})
        EXPECT_EQ(again.read(part).toString(), zip.read(part).toString()) << part;
}

// A corpus sheet whose notes drawing also holds a button: one note edited regenerates the
// comments and notes drawing under their old names and reports the loss.
zedaridev::Workbook editedFormControlWorkbook(std::string &sheetName) {
    // Looks for the first sheet that has notes and whose first vmlDrawing relationship leads to a
    // drawing with other shapes as well. The sheet's name is handed back through sheetName. If no
    // sheet qualifies, the result is an empty workbook and sheetName is left as it was, which
    // callers can test.
    const std::filesystem::path path = zedaridev::testsupport::corpusPath() / "poi/stress002.xlsx";
    const auto bytes = zedaridev::ByteBuffer::copyOf(
        std::string_view(zedaridev::testsupport::readFileBytes(path)));
    zedaridev::ReadResult read = XLSXCodec::read(bytes, zedaridev::ReadOptions());
    const zedaridev::ZipArchive zip(bytes);
    for (std::size_t i = 0; i < read.workbook.sheets.size(); ++i) {
        const Sheet &sheet = read.workbook.sheets[i];
        for (const zedaridev::Relationship &relationship : sheet.preserved->relationships) {
            if (!relationship.type.ends_with("/vmlDrawing"))
                continue;
            const std::string vml =
                zedaridev::resolveRelationshipTarget(relationship.target, "xl/worksheets");
            // Leaves the relationship loop and goes on with the next sheet; further drawings of
            // this sheet are not tried.
            if (sheet.notes().empty() || !VMLShapes::hasNonNoteShapes(zip.read(vml).span()))
                break;
            // The cell is copied before the sheet is modified, so it does not depend on the list
            // of notes it came from. The function returns straight after the edit and does not go
            // on with the loops.
            const CellRef cell = sheet.notes().front().first;
            sheetName = sheet.name;
            read.workbook.sheets.modify(i, [&](Sheet &edited) {
                edited.primaryTableForWriting().modifyCell(
                    cell.row, cell.column,
                    [](zedaridev::Cell &c) { c.setNote(CellNote("edited", "Tester")); });
            });
            return std::move(read.workbook);
        }
    }
    return zedaridev::Workbook();
}

TEST(CommentPartsPackage, PeersReadWrittenNotes) {
    if (::access("/usr/bin/python3", X_OK) != 0
        || !std::filesystem::exists(zedaridev::testsupport::corpusPath() / "poi/stress002.xlsx"))
        GTEST_SKIP() << "needs /usr/bin/python3 and the corpus";
    namespace fs = std::filesystem;
    // With CORVANE_NOTES_PACKAGES_DIR the packages stay there, for
    // scripts/check-notes-libreoffice.py.
    const char *keep = std::getenv("CORVANE_NOTES_PACKAGES_DIR");
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path directory =
        keep ? fs::path(keep)
             : fs::temp_directory_path() / ("written-notes-" + std::to_string(::getpid()));
    std::string formSheet;
    const std::vector<std::pair<std::string, zedaridev::Workbook>> workbooks = {
        {"memory.xlsx", notesWorkbook()},
        {"form-control.xlsx", editedFormControlWorkbook(formSheet)}};
    // An empty name means that no corpus sheet had notes beside another shape, and then the second
    // workbook would test nothing.
    ASSERT_FALSE(formSheet.empty());
    for (const auto &[name, workbook] : workbooks) {
        const zedaridev::WriteResult written =
            WorkbookWriter::write(workbook, zedaridev::WriteOptions(), false);
        testsupport::writeFile(directory / name, written.data);
        if (name == "form-control.xlsx") {
            // The loss must be reported exactly once, and for the edited sheet.
            const auto c1 = std::count_if(
                written.warnings.begin(), written.warnings.end(), [&](const auto &warning) {
                    return warning.sheet == formSheet
                           && warning.message.starts_with("legacy drawing shapes other than");
                });
            EXPECT_EQ(c1, 1);
        }
        // openpyxl's notes equal the model's: cell, author and text.
        std::set<std::string> expected;
        for (const Sheet &sheet : workbook.sheets) {
            for (const auto &[cell, note] : sheet.notes())
                expected.insert(sheet.name + "\t" + cell.description() + "\t" + note.author + "\t"
                                + note.text);
            // For a thread only the first comment is expected, with the word "thread" in place of
            // the author, because the script below prints placeholders in that form.
            for (const auto &[cell, thread] : sheet.commentThreads())
                expected.insert(sheet.name + "\t" + cell.description() + "\tthread\t"
                                + thread.text);
        }
        // Fields end in \x01 and records in \x02, because note texts may hold line breaks
        // themselves. For a placeholder the script takes what follows the first line break with
        // four spaces, up to the next line break: "Comment:\n    done?\nReply:\n    yes" gives
        // "done?". The script stands in single quotes for the shell, so it must not contain any
        // itself.
        const auto [status, output] = testsupport::run(
            "/usr/bin/python3 -c 'import sys, openpyxl\n"
            "wb = openpyxl.load_workbook(sys.argv[1])\n"
            "for ws in wb.worksheets:\n"
            "    for key in sorted(ws._cells):\n"
            "        c = ws._cells[key].comment\n"
            "        if c is not None:\n"
            "            t = c.text\n"
            "            if c.author.startswith(\"tc=\"):\n"
            "                print(ws.title, ws._cells[key].coordinate, \"thread\", t.split(\"\\n  "
            "  \", 1)[1].split(\"\\n\")[0], sep=\"\\x01\", end=\"\\x02\")\n"
            "            else:\n"
            "                print(ws.title, ws._cells[key].coordinate, c.author, t, "
            "sep=\"\\x01\", end=\"\\x02\")\n' '"
            + (directory / name).string() + "'");
        ASSERT_EQ(status, 0) << output;
        std::set<std::string> seen;
        std::string rest = output;
        // Cuts off one record at a time up to its \x02 and turns the field marks into tabs, which
        // gives the same form as the expected lines. Both sides are sets, so the order of the
        // cells does not matter.
        for (std::size_t end; (end = rest.find('\x02')) != std::string::npos;
             rest.erase(0, end + 1)) {
            std::string line = rest.substr(0, end);
            std::replace(line.begin(), line.end(), '\x01', '\t');
            seen.insert(line);
        }
        EXPECT_EQ(seen, expected) << name;
    }
    // A second script checks the folder as a whole. Its summary has to report two packages, one
    // for each workbook written above.
    const auto [status, output] = testsupport::run(
        "/usr/bin/python3 '"
        + (zedaridev::testsupport::sourceDir() / "DovevADAZ/tests/writer/check-written-package.py")
              .string()
        + "' '" + directory.string() + "'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("2 packages checked, 0 with problems"), std::string::npos) << output;
    // A folder named by the environment variable is left for the later LibreOffice run. A failed
    // ASSERT above returns before this point, so the temporary packages then remain as well.
    if (!keep)
        fs::remove_all(directory);
}

// What LibreOffice found in the two packages (scripts/check-notes-libreoffice.py, run by hand):
// one annotation per written note, placeholders of threads included, holding its text.
TEST(CommentPartsPackage, LibreOfficeShowsOneAnnotationPerNote) {
    const std::filesystem::path golden =
        zedaridev::testsupport::testdataPath("writer/notes-libreoffice.tsv");
    if (!std::filesystem::exists(golden))
        GTEST_SKIP() << "no LibreOffice golden; see scripts/check-notes-libreoffice.py";
    if (!std::filesystem::exists(zedaridev::testsupport::corpusPath() / "poi/stress002.xlsx"))
        GTEST_SKIP() << "no corpus";
    std::string formSheet;
    const std::vector<std::pair<std::string, zedaridev::Workbook>> workbooks = {
        {"memory.xlsx", notesWorkbook()},
        {"form-control.xlsx", editedFormControlWorkbook(formSheet)}};
    std::set<std::string> expected, found;
    for (const auto &[name, workbook] : workbooks) {
        const zedaridev::WriteResult written =
            WorkbookWriter::write(workbook, zedaridev::WriteOptions(), false);
        // The workbook is written and read back because the placeholders come into being only on
        // writing. They are then found in preserved->comments, which is used here instead of
        // notes().
        const zedaridev::ReadResult read = XLSXCodec::read(written.data, zedaridev::ReadOptions());
        for (const Sheet &sheet : read.workbook.sheets)
            for (const auto &[cell, note] : sheet.preserved->comments)
                expected.insert(name + "\t" + sheet.name + "\t" + cell.description() + "\t"
                                + note.text);
    }
    // The columns of an annotation row are the kind, the workbook's file name, the sheet, the cell
    // and the text. Sheet and text are stored escaped, and a row without a fifth column counts as
    // an empty text.
    for (const auto &row : zedaridev::testsupport::readTable(golden))
        if (row.at(0) == "annotation")
            found.insert(row.at(1) + "\t" + zedaridev::testsupport::unescaped(row.at(2)) + "\t"
                         + row.at(3) + "\t"
                         + zedaridev::testsupport::unescaped(row.size() > 4 ? row[4] : ""));
    EXPECT_EQ(found, expected);
}

} // namespace
} // namespace dovevadaz
