/*
 * Builds small workbooks in memory as maps from part path to text, applies sheet edits to them and
 * checks the result. A test usually takes its parts from sheetsWorkbook or a builder based on it,
 * changes some of them, opens the result and applies one or more edits. It then looks at two
 * things: the reopened model (names, states, values, colours) and the text of the written parts,
 * matched literally down to attribute order. Refusals are matched by their whole sentence, and
 * several tests also compare the saved bytes with those of an unedited original. Relationship
 * identifiers are random unless countingSources is passed, so a test that spells out an identifier
 * has to pass it.
 */
#include "ExcelEngine/document/SheetEdit.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using testsupport::officeRelationshipType;
using testsupport::openedDocument;
using testsupport::packed;
using testsupport::Parts;
using testsupport::workbookParts;
using zedaridev::ByteBuffer;

const std::string relationshipNamespace = dovevadaz::testsupport::relationshipNamespace;
// The refusal sentences are compared as whole strings, so rewording a message in the library means
// changing it here too. nameText is the exception: it is built from the library's own
// sheetNameSentence and follows it.
const std::string protectedText =
    "Workbook structure is protected. Unlock it in Excel before changing sheets.";
const std::string missingText = "The selected sheet does not exist.";
const std::string nameText = std::string(sheetNameSentence);
const std::string orderText = "The sheet order is invalid.";
const std::string visibleText = "Keep at least one visible sheet.";
const std::string colorText = "The sheet color must be a six-digit hexadecimal value.";
const std::string notGridText = "This sheet is not a grid worksheet and cannot be edited.";
// Also the expected answer for duplicating a chart sheet, although the sentence does not list that
// case.
const std::string duplicateText =
    "This sheet contains tables, pivots, macros or controls that cannot be duplicated safely.";

// Reads a part of the document's current package as text. The bytes are copied into a string, so
// the result does not depend on how long the buffer behind the view lives.
std::string text(const ExcelDocument &document, const std::string &part) {
    return std::string(detail::DocumentInternals::package(document)->read(part).view());
}

std::string text(const ByteBuffer &bytes) { return std::string(bytes.view()); }

// Relationship identifiers numbered from 1 instead of random ones.
SheetEditSources countingSources() {
    // Each call makes sources with a counter of their own, starting at 0. Two edits of one
    // document that each get a fresh countingSources() would therefore both ask for identifier 1;
    // share one object if a test needs several distinct identifiers.
    SheetEditSources sources;
    // The counter lives in the closure, which is why the lambda is mutable. It is one byte wide,
    // so numbers repeat after 256 calls.
    sources.uuid = [count = std::uint8_t(0)]() mutable {
        std::array<std::uint8_t, 16> bytes{};
        // Only the last of the sixteen bytes is set, and it is raised before use: the first call
        // gives fifteen zero bytes and then 01, which is the hexadecimal tail of firstID.
        bytes[15] = ++count;
        return zedaridev::UUID(bytes);
    };
    return sources;
}
// The relationship identifier that the first new relationship gets under countingSources: a fixed
// prefix and the sixteen bytes in hexadecimal without hyphens.
const std::string firstID = "rIdTavelle00000000000000000000000000000001";

// A workbook of `count` empty sheets Sheet1... whose workbook part has `inner` after `sheets`
// and `sheetAttributes[i]` on sheet i + 1.
Parts sheetsWorkbook(std::size_t count, const std::string &inner = "",
                     const std::vector<std::string> &sheetAttributes = {}) {
    // workbookParts supplies the worksheets, styles, relationships and content types; only the
    // workbook part is written anew below. The identifiers rId1, rId2 and so on must therefore
    // match those in the relationships part that workbookParts made.
    Parts parts = workbookParts(std::vector<std::string>(count, ""));
    std::string sheets;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        // For i = 0 this gives name Sheet1, sheetId 1 and rId1. sheetAttributes may be shorter
        // than count, and the sheets past its end get nothing extra. An empty string in it still
        // adds the separating blank before the closing slash, which matters to a test that
        // compares the entry literally.
        sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\""
                  + (i < sheetAttributes.size() ? " " + sheetAttributes[i] : "") + "/>";
    }
    // The root declares the r prefix, so the entries can use r:id without declaring it. Tests
    // about where the prefix is bound replace this whole part.
    parts["xl/workbook.xml"] = "<workbook xmlns=\"" + dovevadaz::testsupport::mainNamespace
                               + "\" xmlns:r=\"" + relationshipNamespace + "\"><sheets>" + sheets
                               + "</sheets>" + inner + "</workbook>";
    return parts;
}

// Lists the names from the reopened model in sheet order, so one comparison with an expected list
// checks the number of sheets, their names and their positions.
std::vector<std::string> sheetNames(const ExcelDocument &document) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < document.workbook().sheets.size(); ++i)
        names.push_back(document.workbook().sheets[i].name);
    return names;
}

// The `sheets` element of the workbook part as written.
std::string sheetsElement(const ExcelDocument &document) {
    // Works only for an unprefixed sheets element without attributes. If the start tag is not
    // found, substr gets a position past the end and throws, so the test fails rather than
    // comparing the wrong piece.
    const std::string workbook = text(document, "xl/workbook.xml");
    const std::size_t start = workbook.find("<sheets>");
    const std::size_t end = workbook.find("</sheets>");
    // The 9 is the length of the end tag, which is included in the result.
    return workbook.substr(start, end + 9 - start);
}

// Protection is checked for every kind of edit, including those that leave the list of sheets as
// it is, such as a tab colour.
TEST(SheetEditProtection, LockStructureOneOrTrueRefusesEveryKind) {
    // One edit of each kind, all valid for two visible sheets: hiding or removing position 1, for
    // example, leaves Sheet1 visible. With a lock in place, the refusal can then be put down to
    // the protection alone.
    const std::vector<SheetEdit> edits = {
        SheetEdit::add("New", 0),          SheetEdit::duplicate(0, "Copy"),
        SheetEdit::rename(0, "Other"),     SheetEdit::reorder({1, 0}),
        SheetEdit::remove({1}),            SheetEdit::visibility({1}, false),
        SheetEdit::color({0}, "00B050"),
    };
    struct Case {
        std::string protection;
        bool refuses;
    };
    // The XML Schema boolean knows only 1, true, 0 and false, in lower case, so True does not
    // count as locked. Locked windows say nothing about the structure and do not stop an edit.
    const std::vector<Case> cases = {
        {"<workbookProtection lockStructure=\"1\"/>", true},
        {"<workbookProtection lockStructure=\"true\"/>", true},
        {"<workbookProtection lockStructure=\"0\"/>", false},
        {"<workbookProtection lockStructure=\"True\"/>", false},
        {"<workbookProtection lockWindows=\"1\"/>", false},
    };
    for (const Case &c : cases) {
        // Each kind of edit starts from a copy of this document. Otherwise an accepted edit, such
        // as the removal, would change the list that the next one works on.
        const ExcelDocument original = openedDocument(sheetsWorkbook(2, c.protection));
        for (std::size_t kind = 0; kind < edits.size(); ++kind) {
            SCOPED_TRACE(c.protection + " kind " + std::to_string(kind));
            ExcelDocument document = original;
            const std::string sentence =
                excelErrorSentence([&] { document.applySheetEdit(edits[kind]); },
                                   ExcelError::Kind::protectedSheet);
            // An equivalence, so it checks both directions: a locking case must give exactly the
            // protection sentence, and any other case must not give it.
            EXPECT_EQ(sentence == protectedText, c.refuses) << sentence;
        }
    }
}

// Checks what is rewritten after an edit whatever its kind. A tab colour is used because it
// changes neither names nor order nor visibility, so the differences in the workbook part come
// from the shared last steps.
TEST(SheetEditCommonEnding, FixesViewsCalculationAndDropsTheChain) {
    Parts parts = sheetsWorkbook(3,
                                 "<bookViews><workbookView activeTab=\"2\" firstSheet=\"1\" "
                                 "xWindow=\"5\"/></bookViews><calcPr calcId=\"191029\"/>",
                                 {"state=\"hidden\""});
    // A pretty-printed sheet list.
    std::string &workbook = parts["xl/workbook.xml"];
    // Puts a line break and indentation after the start tag, whose length is 8. The expected list
    // further down has no white space there.
    workbook.replace(workbook.find("<sheets>"), 8, "<sheets>\n    ");
    parts["xl/calcChain.xml"] =
        "<calcChain xmlns=\"" + dovevadaz::testsupport::mainNamespace + "\"/>";
    std::string &relationships = parts["xl/_rels/workbook.xml.rels"];
    // The calculation chain leaves three traces in a package: the part, this relationship and the
    // content type override below. All three have to go together, or the package would name a part
    // that it does not hold.
    relationships.insert(relationships.find("</Relationships>"),
                         "<Relationship Id=\"rIdChain\" Type=\"" + officeRelationshipType
                             + "calcChain\" Target=\"calcChain.xml\"/>");
    std::string &types = parts["[Content_Types].xml"];
    types.insert(types.find("</Types>"),
                 "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>");
    ExcelDocument document = openedDocument(parts);

    // The colour is given in lower case; the last check of this test expects it in upper case with
    // FF, full opacity, in front.
    document.applySheetEdit(SheetEdit::color({1}, "00b050"));

    const std::string written = text(document, "xl/workbook.xml");
    // Sheet1 is hidden, so the active tab moves from 2 to 1, the first visible position, and the
    // first tab shown goes from 1 to 0. Attributes that do not concern the sheets, here xWindow,
    // stay as they were.
    EXPECT_NE(written.find("<workbookView activeTab=\"1\" firstSheet=\"0\" xWindow=\"5\"/>"),
              std::string::npos)
        << written;
    // These settings ask the application for a full calculation when it loads the workbook. The
    // chain is gone and stored results may no longer fit the formulas, so the values in the file
    // must not be relied on.
    EXPECT_NE(
        written.find("<calcPr calcId=\"0\" fullCalcOnLoad=\"1\" forceFullCalc=\"1\"/>"),
        std::string::npos)
        << written;
    // The state attribute of the hidden sheet survives, and the white space put in above is gone.
    EXPECT_EQ(sheetsElement(document),
              "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\" state=\"hidden\"/>"
              "<sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId2\"/>"
              "<sheet name=\"Sheet3\" sheetId=\"3\" r:id=\"rId3\"/></sheets>");
    EXPECT_FALSE(detail::DocumentInternals::package(document)->entryNamed("xl/calcChain.xml"));
    EXPECT_EQ(text(document, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_EQ(text(document, "[Content_Types].xml").find("calcChain"), std::string::npos);
    // The reopened document is changed, so that the application asks to save it; its source
    // is the written package, which a save writes again unchanged.
    EXPECT_TRUE(document.isChanged());
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(detail::DocumentInternals::originalData(document));
    EXPECT_EQ(document.save().view(), detail::DocumentInternals::originalData(document)->view());
    EXPECT_EQ(document.workbook().sheets[1].tabColor(), zedaridev::Color::rgb("FF00B050"));
}

// localSheetId is a position in the list of sheets and not a sheetId, so each edit that moves a
// sheet has to renumber the names local to it.
TEST(SheetEditCommonEnding, LocalSheetIdsFollowTheirSheets) {
    // Names local to the first and second sheet, and three that are not positions.
    const std::string names =
        "<definedNames><definedName name=\"a\" localSheetId=\"0\">Sheet1!$A$1</definedName>"
        "<definedName name=\"b\" localSheetId=\"1\">Sheet2!$A$1</definedName>"
        "<definedName name=\"c\" localSheetId=\"x\">1</definedName>"
        "<definedName name=\"d\" localSheetId=\"7\">1</definedName>"
        "<definedName name=\"e\" localSheetId=\"-1\">1</definedName>"
        "<definedName name=\"f\">1</definedName></definedNames>";
    struct Case {
        std::string name;
        SheetEdit edit;
        std::string a;
        std::string b;
    };
    // Columns a and b are the expected positions of Sheet1 and Sheet2 after the edit. Adding at -5
    // is taken as adding at 0, which moves both up: 0 becomes 1 and 1 becomes 2. Adding at 1
    // leaves Sheet1 at 0 and moves only Sheet2, to 2.
    const std::vector<Case> cases = {
        {"reorder", SheetEdit::reorder({1, 0}), "1", "0"},
        {"identity order", SheetEdit::reorder({0, 1}), "0", "1"},
        {"colour", SheetEdit::color({0}, "FF0000"), "0", "1"},
        {"add in front", SheetEdit::add("New", -5), "1", "2"},
        {"add between", SheetEdit::add("New", 1), "0", "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = openedDocument(sheetsWorkbook(2, names));
        document.applySheetEdit(c.edit);
        const std::string written = text(document, "xl/workbook.xml");
        // The attribute is matched together with the name before it, so exchanged numbers cannot
        // pass.
        EXPECT_NE(written.find("name=\"a\" localSheetId=\"" + c.a + "\""), std::string::npos)
            << written;
        EXPECT_NE(written.find("name=\"b\" localSheetId=\"" + c.b + "\""), std::string::npos)
            << written;
        // Before the fix a negative id was searched among the new positions and the name lost.
        for (const std::string kept : {"localSheetId=\"x\"", "localSheetId=\"7\"",
                                       "localSheetId=\"-1\"", "<definedName name=\"f\">"})
            EXPECT_NE(written.find(kept), std::string::npos) << kept;
    }
}

// A document that came from CSV has no package of its own as its source. Editing its sheets must
// change the model without turning it into a spreadsheet package in the eyes of the application.
TEST(SheetEditCommonEnding, CSVDocumentStaysCSVAndChanged) {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    ExcelDocument document = ExcelDocument::initFromWorkbook(workbook);
    // Together with the next two lines this puts the document in the state of one opened from a
    // CSV file: its format, its original format and its source bytes.
    detail::DocumentInternals::setFormat(document, zedaridev::SheetFormat::csv);
    testsupport::Fields::originalFormat(document) = zedaridev::SheetFormat::csv;
    testsupport::Fields::originalData(document) = ByteBuffer::copyOf(std::string_view("a,b\r\n"));
    // Taken before the edit, for the check below that the source is still the CSV text and not a
    // package that the edit wrote.
    const ByteBuffer source = *detail::DocumentInternals::originalData(document);

    // Position 5 is past the end of a list of one sheet, so the new sheet goes last, at index 1.
    document.applySheetEdit(SheetEdit::add("Second", 5));

    EXPECT_EQ(document.format(), zedaridev::SheetFormat::csv);
    EXPECT_EQ(detail::DocumentInternals::originalFormat(document), zedaridev::SheetFormat::csv);
    EXPECT_TRUE(document.isChanged());
    ASSERT_TRUE(detail::DocumentInternals::originalData(document));
    EXPECT_TRUE(detail::DocumentInternals::originalData(document)->identity(source));
    ASSERT_EQ(document.workbook().sheets.size(), 2u);
    EXPECT_EQ(document.workbook().sheets[1].name, "Second");
}

// The edit ends by reopening the package it wrote. If that fails, nothing of the edit may show, so
// the document may take over the new state only after the reopening has succeeded.
TEST(SheetEditCommonEnding, FailedReopenLeavesTheDocument) {
    const ExcelDocument original = openedDocument(sheetsWorkbook(2));
    ExcelDocument document = original;
    SheetEditSources sources;
    // The return type has to be written out: the body only throws, and a deduced type would be
    // void.
    sources.reopen = [](ByteBuffer) -> ExcelDocument {
        throw ExcelError::invalidPackage("reopen failed");
    };
    EXPECT_EQ(excelErrorSentence([&] { document.applySheetEdit(SheetEdit::add("New", 0), sources); },
                                 ExcelError::Kind::invalidPackage),
              "reopen failed");
    // Part names, saved bytes and the model are compared separately, since each could be changed
    // without the others.
    EXPECT_EQ(detail::DocumentInternals::package(document)->partNames(),
              detail::DocumentInternals::package(original)->partNames());
    EXPECT_EQ(document.save().view(), original.save().view());
    EXPECT_EQ(sheetNames(document), sheetNames(original));
}

// The limit of 31 counts characters as a reader sees them, not bytes or code points, so the test
// needs names where these counts differ widely.
TEST(SheetEditNames, RefusedAndAcceptedNames) {
    // Each round adds the letter e and a combining accent: 31 visible characters, but 62 code
    // points and 93 bytes in UTF-8.
    std::string combining31;
    for (int i = 0; i < 31; ++i)
        combining31 += "e\u0301";
    // Each round adds three emoji held together by two joiners, shown as one: 31 visible
    // characters, but 155 code points and 558 bytes in UTF-8.
    std::string family31;
    for (int i = 0; i < 31; ++i)
        family31 += "\U0001F469\u200D\U0001F469\u200D\U0001F467";
    struct Case {
        std::string name;
        std::string sheetName;
        bool accepted;
    };
    // The new name must differ from the existing Sheet1 in more than letter case. The refused
    // control character and U+FFFF cannot stand in an XML 1.0 document at all; a line feed can,
    // but a parser turns a literal one in an attribute into a blank, so the name would not come
    // back as given.
    const std::vector<Case> cases = {
        {"other case of an existing name", "sheet1", false},
        {"31 characters", std::string(31, 'n'), true},
        {"32 characters", std::string(32, 'n'), false},
        {"31 combining pairs", combining31, true},
        {"32 combining pairs", combining31 + "e\u0301", false},
        {"31 joined emoji", family31, true},
        {"32 joined emoji", family31 + "\U0001F469\u200D\U0001F467", false},
        {"slash", "a/b", false},
        {"bracket", "a[b", false},
        {"empty", "", false},
        {"control character", "a\x01", false},
        {"line feed", "a\nb", false},
        {"noncharacter", "a\uFFFF", false},
    };
    const ExcelDocument original = openedDocument(sheetsWorkbook(1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = original;
        const std::string sentence = excelErrorSentence(
            [&] { document.applySheetEdit(SheetEdit::add(c.sheetName, 1)); },
            ExcelError::Kind::invalidInput);
        // An accepted name is compared with the reopened model, so it must also have survived
        // being written and read again.
        if (c.accepted) {
            EXPECT_EQ(sentence, "(no error)");
            EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Sheet1", c.sheetName}));
        } else {
            EXPECT_EQ(sentence, nameText);
        }
    }
}

// A set of positions must not be empty, and each one has to lie from 0 to count - 1. With two
// sheets, {0, 2} is refused as a whole because of the 2, although 0 is valid.
TEST(SheetEditIndexes, EmptyNegativeAndPastTheEndRefused) {
    const std::vector<std::set<std::int64_t>> refused = {{}, {-1}, {0, 2}, {5}};
    for (const auto &positions : refused)
        EXPECT_EQ(excelErrorSentence([&] { validateSheetIndexes(positions, 2); },
                                     ExcelError::Kind::invalidInput),
                  missingText);
    EXPECT_NO_THROW(validateSheetIndexes({0, 1}, 2));
    ExcelDocument document = openedDocument(sheetsWorkbook(2));
    // The same rule and sentence hold for an edit that takes a single position: with two sheets, 2
    // is just past the end.
    EXPECT_EQ(excelErrorSentence([&] { document.applySheetEdit(SheetEdit::duplicate(2, "C")); },
                                 ExcelError::Kind::invalidInput),
              missingText);
}

// The identifiers have a gap on purpose: the new sheet must get the highest one plus 1, that is 8,
// where counting the sheets would give 4.
TEST(SheetEditAdd, WritesAnEmptySheetWithNextIdAndItsParts) {
    // Sheet ids 1, 2 and 7.
    Parts parts = sheetsWorkbook(3);
    std::string &workbook = parts["xl/workbook.xml"];
    // The 11 characters replaced are the whole attribute with its quotes, so the new text can be
    // put in at the same place.
    workbook.replace(workbook.find("sheetId=\"3\""), 11, "sheetId=\"7\"");
    ExcelDocument document = openedDocument(parts);
    // Position 99 is past the end and is taken as the end. The counting sources make the
    // relationship identifier known, so that the checks below can spell it out.
    document.applySheetEdit(SheetEdit::add("New", 99), countingSources());

    EXPECT_EQ(sheetNames(document),
              (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3", "New"}));
    // The new entry has its attributes in order of name and an end tag of its own, unlike the
    // entries already there, which keep their short form.
    EXPECT_NE(sheetsElement(document).find("<sheet name=\"New\" r:id=\"" + firstID
                                           + "\" sheetId=\"8\"></sheet>"),
              std::string::npos)
        << sheetsElement(document);
    // The part's name follows the numbering that uniqueCopyPartPath gives, and the text is
    // compared in full, so a changed default size for rows or columns shows up here.
    EXPECT_EQ(text(document, "xl/worksheets/sheet_copy1.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\""
                  + dovevadaz::testsupport::mainNamespace
                  + "\"><sheetFormatPr defaultRowHeight=\"28\" defaultColWidth=\"16\"/>"
                    "<sheetData/></worksheet>");
    // The target is written from the package root, with a leading slash, so it does not depend on
    // the folder of the workbook part. The search includes the end tag of the list, which shows
    // that the entry is added last.
    EXPECT_NE(text(document, "xl/_rels/workbook.xml.rels")
                  .find("<Relationship Id=\"" + firstID
                        + "\" Target=\"/xl/worksheets/sheet_copy1.xml\" Type=\""
                        + officeRelationshipType + "worksheet\"></Relationship></Relationships>"),
              std::string::npos);
    // Without an override the new part would have only the type given by its extension, which does
    // not tell a worksheet from other XML.
    EXPECT_NE(text(document, "[Content_Types].xml")
                  .find("<Override ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\" "
                        "PartName=\"/xl/worksheets/sheet_copy1.xml\"></Override></Types>"),
              std::string::npos);
}

// Positions outside the list are moved to the nearest end: -5 becomes the front and 10 the back.
// The second addition finds sheet_copy1 taken by the first and uses sheet_copy2.
TEST(SheetEditAdd, PositionsIdsPathsAndPrefix) {
    ExcelDocument document = openedDocument(sheetsWorkbook(2));
    document.applySheetEdit(SheetEdit::add("Front", -5));
    document.applySheetEdit(SheetEdit::add("Back", 10));
    EXPECT_EQ(sheetNames(document),
              (std::vector<std::string>{"Front", "Sheet1", "Sheet2", "Back"}));
    EXPECT_TRUE(
        detail::DocumentInternals::package(document)->entryNamed("xl/worksheets/sheet_copy1.xml"));
    EXPECT_TRUE(
        detail::DocumentInternals::package(document)->entryNamed("xl/worksheets/sheet_copy2.xml"));

    // An existing sheet_copy1 is stepped over; no entry with a sheetId gives 1.
    Parts parts = sheetsWorkbook(1);
    // No relationship leads to this part and it is not a worksheet; that its name is in the
    // package is enough for the numbering to pass over it.
    parts["xl/worksheets/sheet_copy1.xml"] = "<a/>";
    std::string &workbook = parts["xl/workbook.xml"];
    // An identifier that is not a number is left out when the highest is looked for. As it is the
    // only one here, the new sheet gets 1.
    workbook.replace(workbook.find("sheetId=\"1\""), 11, "sheetId=\"x\"");
    document = openedDocument(parts);
    document.applySheetEdit(SheetEdit::add("New", 1));
    EXPECT_TRUE(
        detail::DocumentInternals::package(document)->entryNamed("xl/worksheets/sheet_copy2.xml"));
    // Only the fixed start of the identifier is checked, because this edit uses the random source.
    EXPECT_NE(sheetsElement(document).find("name=\"New\" r:id=\"rIdTavelle"), std::string::npos);
    EXPECT_NE(sheetsElement(document).find("sheetId=\"1\"></sheet>"), std::string::npos);

    // Entries with the x prefix give the new entry that prefix.
    parts = sheetsWorkbook(1);
    // The prefix has to be taken over: with no default namespace bound, an unprefixed sheet
    // element would be in no namespace and would not count as a sheet.
    parts["xl/workbook.xml"] = "<x:workbook xmlns:x=\"" + dovevadaz::testsupport::mainNamespace
                               + "\" xmlns:r=\"" + relationshipNamespace
                               + "\"><x:sheets><x:sheet name=\"Sheet1\" sheetId=\"1\" "
                                 "r:id=\"rId1\"/></x:sheets></x:workbook>";
    document = openedDocument(parts);
    document.applySheetEdit(SheetEdit::add("New", 1));
    EXPECT_NE(text(document, "xl/workbook.xml").find("<x:sheet name=\"New\""), std::string::npos);
    EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Sheet1", "New"}));
}

// Where the workbook binds the relationships prefix decides how a new entry names its id: a
// root that declares it gives the entry no declaration of its own (the test above), one that
// does not (openpyxl declares it on each entry) has the entry declare it. An entry's prefix
// that only the first entry declares is declared again, and a workbook part at the package
// root gets its new sheet beside it in worksheets/.
TEST(SheetEditAdd, NewEntryBindsThePrefixesItWrites) {
    // The declaration appears both in the input entries and in the expected ones, so it is built
    // once.
    const std::string declaration = "xmlns:r=\"" + relationshipNamespace + "\"";
    struct Case {
        std::string name;
        std::string workbookStart; // the workbook's start tag and its sheets' start tag
        std::string firstEntry;
        std::string newEntry;
    };
    const std::string main = "xmlns=\"" + dovevadaz::testsupport::mainNamespace + "\"";
    const std::string mainX = "xmlns:x=\"" + dovevadaz::testsupport::mainNamespace + "\"";
    // The expected entries show the order of what is written: name, the identifier under whichever
    // prefix is bound to the relationships namespace, sheetId, then any declarations needed. In
    // the second case the prefix is rel, declared on the parent, so the entry uses it and declares
    // nothing.
    const std::vector<Case> cases = {
        {"declared on each entry", "<workbook " + main + "><sheets>",
         "<sheet " + declaration + " name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>",
         "<sheet name=\"New\" r:id=\"" + firstID + "\" sheetId=\"2\" " + declaration + "></sheet>"},
        {"declared on sheets under another prefix",
         "<workbook " + main + "><sheets xmlns:rel=\"" + relationshipNamespace + "\">",
         "<sheet name=\"Sheet1\" sheetId=\"1\" rel:id=\"rId1\"/>",
         "<sheet name=\"New\" rel:id=\"" + firstID + "\" sheetId=\"2\"></sheet>"},
        {"the entry's own prefix declared on the entry", "<x:workbook " + mainX + "><x:sheets>",
         "<x:sheet " + mainX + " " + declaration + " name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>",
         "<x:sheet name=\"New\" r:id=\"" + firstID + "\" sheetId=\"2\" " + declaration + " " + mainX
             + "></x:sheet>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts = sheetsWorkbook(1);
        // Character 1 follows the opening angle bracket: x in the prefixed case and w otherwise.
        // The end tags have to match the start tags, or the part would not be well formed.
        const std::string close =
            c.workbookStart[1] == 'x' ? "</x:sheets></x:workbook>" : "</sheets></workbook>";
        parts["xl/workbook.xml"] = c.workbookStart + c.firstEntry + close;
        ExcelDocument document = openedDocument(parts);
        document.applySheetEdit(SheetEdit::add("New", 1), countingSources());
        const std::string workbook = text(document, "xl/workbook.xml");
        // The old and new entries are searched as one string: the old one has to be unchanged to
        // the byte, with the new one directly after it.
        EXPECT_NE(workbook.find(c.firstEntry + c.newEntry), std::string::npos) << workbook;
        EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Sheet1", "New"}));
        // The entry written is one an edit finds its part through.
        document.editCell(1, zedaridev::CellRef(1, 1), "5");
        // The edit goes to the sheet at index 1, which was just added, so it has to find the new
        // part through the entry and its relationship.
        EXPECT_EQ(document.workbook().sheets[1].value(1, 1)->integerValue(), 5);
    }

    Parts parts = sheetsWorkbook(1);
    // Moves the workbook part to the package root. The part, its relationships part and the
    // relationship of the package that leads to it have to move together, or the workbook would
    // not be found.
    parts["workbook.xml"] = parts["xl/workbook.xml"];
    parts.erase("xl/workbook.xml");
    // Targets are relative to the folder of the workbook part, which is now the root, so the old
    // sheet and the styles need the xl/ in front.
    parts["_rels/workbook.xml.rels"] =
        dovevadaz::testsupport::relationshipsXML({{"rId1", "worksheet", "xl/worksheets/sheet1.xml"},
                                                  {"rIdStyles", "styles", "xl/styles.xml"}});
    parts.erase("xl/_rels/workbook.xml.rels");
    parts["_rels/.rels"] =
        dovevadaz::testsupport::relationshipsXML({{"rId1", "officeDocument", "workbook.xml"}});
    ExcelDocument document = openedDocument(parts);
    document.applySheetEdit(SheetEdit::add("New", 1));
    // The new sheet goes by the folder of the workbook part and not by that of the existing sheet,
    // which is still in xl/worksheets/.
    EXPECT_TRUE(
        detail::DocumentInternals::package(document)->entryNamed("worksheets/sheet_copy1.xml"));
    EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Sheet1", "New"}));
}

TEST(UniqueCopyPartPath, NumbersPastExistingNames) {
    const PreservingZIP package(packed({{"a/b.xml", "<a/>"}, {"a/b_copy1.xml", "<a/>"}}));
    EXPECT_EQ(uniqueCopyPartPath("a/b.xml", package), "a/b_copy2.xml");
    EXPECT_EQ(uniqueCopyPartPath("a/c.bin", package), "a/c_copy1.bin");
    EXPECT_EQ(uniqueCopyPartPath("a/noextension", package), "a/noextension_copy1");
    EXPECT_EQ(uniqueCopyPartPath("a.d/name", package), "a.d/name_copy1");
}

// A workbook whose first sheet has a drawing (reached twice), a comment part, an external
// hyperlink, and a defined name local to it.
Parts drawingWorkbook() {
    using dovevadaz::testsupport::relationshipsXML;
    // The print area is local to position 0. The unknown attribute shows whether a duplicate takes
    // over what the edit does not know, and the hidden state shows whether it leaves out what it
    // must not take.
    Parts parts = sheetsWorkbook(
        2, "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">"
           "Sheet1!$A$1:$B$2</definedName></definedNames>",
        {"state=\"hidden\" customAttribute=\"kept\""});
    // Sheet2 stays visible, so Sheet1 can be hidden.
    parts["xl/worksheets/sheet1.xml"] = dovevadaz::testsupport::worksheetXML(
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row></sheetData>"
        "<drawing r:id=\"rIdD\"/>");
    // The first two relationships name the same drawing, once relative to the sheet's folder and
    // once from the package root. Only targets that are resolved before they are compared show
    // that it is one part.
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        relationshipsXML({{"rIdD", "drawing", "../drawings/drawing1.xml"},
                          {"rIdD2", "drawing", "/xl/drawings/drawing1.xml"},
                          {"rIdL", "hyperlink", "https://example.com/x"}});
    std::string &rels = parts["xl/worksheets/_rels/sheet1.xml.rels"];
    // Marks the web link as external, so its target is an address and not a path in the package.
    // It goes in front of the only target that starts with https.
    rels.insert(rels.find("Target=\"https"), "TargetMode=\"External\" ");
    parts["xl/drawings/drawing1.xml"] =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
        "spreadsheetDrawing\"/>";
    // The picture is reached only through the drawing, so copying it takes a second step. The
    // link's target is only a fragment, a place in the workbook.
    parts["xl/drawings/_rels/drawing1.xml.rels"] = relationshipsXML(
        {{"rIdI", "image", "../media/image1.png"}, {"rIdH", "hyperlink", "#Sheet2!A1"}});
    // Not a real picture; the tests only compare the bytes.
    parts["xl/media/image1.png"] = "png";
    std::string &types = parts["[Content_Types].xml"];
    // Gives the drawing an override, but not the picture, so that the two ways a part gets its
    // type can be told apart in the copies.
    types.insert(types.find("</Types>"),
                 "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.drawing+xml\"/>");
    return parts;
}

// Follows the copy from the sheet through the drawing to the picture, and through each
// relationships part on the way. The copy goes to the end of the list, not beside its source.
TEST(SheetEditDuplicate, CopiesTheSheetAndWhatItReaches) {
    ExcelDocument document = openedDocument(drawingWorkbook());
    document.applySheetEdit(SheetEdit::duplicate(0, "Copy"), countingSources());

    EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Sheet1", "Sheet2", "Copy"}));
    // The source is hidden, the copy is not: the state is not taken over.
    EXPECT_EQ(document.workbook().sheets[2].state, zedaridev::SheetState::visible);
    EXPECT_EQ(document.workbook().sheets[2].value(1, 1)->integerValue(), 42);
    // The copy's entry is the source's with a new name, the next sheetId (2 + 1 = 3) and a new
    // relationship identifier in the same places, without state and with the attribute the edit
    // does not know.
    EXPECT_NE(sheetsElement(document).find("<sheet name=\"Copy\" sheetId=\"3\" r:id=\"" + firstID
                                           + "\" customAttribute=\"kept\"/>"),
              std::string::npos)
        << sheetsElement(document);

    // The drawing named twice is copied once, with its picture.
    const std::string rels = text(document, "xl/worksheets/_rels/sheet1_copy1.xml.rels");
    // The relationship identifiers stay as they were, since the copied sheet refers to its drawing
    // by them; only the targets change, to paths from the package root.
    EXPECT_NE(rels.find("Id=\"rIdD\" Type=\"" + officeRelationshipType
                        + "drawing\" Target=\"/xl/drawings/drawing1_copy1.xml\""),
              std::string::npos)
        << rels;
    EXPECT_NE(rels.find("Id=\"rIdD2\" Type=\"" + officeRelationshipType
                        + "drawing\" Target=\"/xl/drawings/drawing1_copy1.xml\""),
              std::string::npos);
    // An external target is kept as written, because there is no part behind it to copy.
    EXPECT_NE(rels.find("TargetMode=\"External\" Target=\"https://example.com/x\""),
              std::string::npos);
    // A second copy would mean that the relative and the absolute target were taken for two parts.
    EXPECT_FALSE(
        detail::DocumentInternals::package(document)->entryNamed("xl/drawings/drawing1_copy2.xml"));
    EXPECT_NE(text(document, "xl/drawings/_rels/drawing1_copy1.xml.rels")
                  .find("Target=\"/xl/media/image1_copy1.png\""),
              std::string::npos);
    // A link to a place in the workbook names no part to copy.
    EXPECT_NE(
        text(document, "xl/drawings/_rels/drawing1_copy1.xml.rels").find("Target=\"#Sheet2!A1\""),
        std::string::npos);
    EXPECT_EQ(text(document, "xl/media/image1_copy1.png"), "png");
    const std::string types = text(document, "[Content_Types].xml");
    // The copied drawing needs an override of its own, because an override holds for a single part
    // name.
    EXPECT_NE(types.find("PartName=\"/xl/drawings/drawing1_copy1.xml\""), std::string::npos);
    // The picture's type comes from its extension, so it gets no override.
    EXPECT_EQ(types.find("image1_copy1"), std::string::npos);

    // The local print area is copied for the new sheet, its formula unchanged.
    EXPECT_NE(text(document, "xl/workbook.xml")
                  .find("<definedName name=\"_xlnm.Print_Area\" localSheetId=\"2\">"
                        "Sheet1!$A$1:$B$2</definedName></definedNames>"),
              std::string::npos);
}

// Turns the first sheet into a chart sheet by adding the part and pointing the workbook's
// relationship at it. The entry in the list of sheets stays the same, so the relationship is what
// makes it a chart sheet.
void chartSheet(Parts &parts) {
    parts["xl/chartsheets/sheet1.xml"] =
        "<chartsheet xmlns=\"" + dovevadaz::testsupport::mainNamespace + "\"/>";
    std::string &rels = parts["xl/_rels/workbook.xml.rels"];
    // Runs from the end of the Type attribute through the whole Target attribute, so it relies on
    // workbookParts writing them in this order. If the text is not found, replace throws and the
    // test fails.
    const std::string worksheet = "worksheet\" Target=\"worksheets/sheet1.xml\"";
    rels.replace(rels.find(worksheet), worksheet.size(),
                 "chartsheet\" Target=\"chartsheets/sheet1.xml\"");
}

// The cases differ in where the obstacle lies: a part anywhere in the package, a table that the
// sheet uses, the kind of the sheet itself or the name asked for.
TEST(SheetEditDuplicate, RefusesWhatCannotBeCopiedSafely) {
    struct Case {
        std::string name;
        std::function<void(Parts &)> change;
        std::string sentence;
    };
    // The inner lambda takes the name by value, because it is called long after addPart has
    // returned. The parts it adds are reached by no relationship: their being in the package is
    // enough for the refusal.
    const auto addPart = [](std::string name) {
        return [name](Parts &parts) { parts[name] = "<a/>"; };
    };
    const std::vector<Case> cases = {
        {"pivot table part", addPart("xl/pivotTables/pivotTable1.xml"), duplicateText},
        {"pivot cache part", addPart("xl/pivotCache/pivotCacheDefinition1.xml"), duplicateText},
        {"macro project", addPart("xl/vbaProject.bin"), duplicateText},
        {"control", addPart("xl/activeX/activeX1.xml"), duplicateText},
        {"structured table",
         [](Parts &parts) {
             // The table is complete, with its relationship and content type, so the sheet has to
             // open normally before the duplication is refused.
             parts["xl/worksheets/sheet1.xml"] = dovevadaz::testsupport::worksheetXML(
                 "<sheetData/><tableParts count=\"1\"><tablePart r:id=\"rIdT\"/></tableParts>");
             parts["xl/worksheets/_rels/sheet1.xml.rels"] =
                 dovevadaz::testsupport::relationshipsXML({{"rIdT", "table", "../tables/t.xml"}});
             parts["xl/tables/t.xml"] =
                 "<table xmlns=\"" + dovevadaz::testsupport::mainNamespace
                 + "\" id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:A2\"><tableColumns "
                   "count=\"1\"><tableColumn id=\"1\" name=\"A\"/></tableColumns></table>";
             std::string &types = parts["[Content_Types].xml"];
             types.insert(types.find("</Types>"),
                          "<Override PartName=\"/xl/tables/t.xml\" ContentType=\"application/"
                          "vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>");
         },
         duplicateText},
        {"chart sheet", [](Parts &parts) { chartSheet(parts); }, duplicateText},
        {"taken name", [](Parts &) {}, nameText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts = sheetsWorkbook(2);
        c.change(parts);
        ExcelDocument document = openedDocument(parts);
        // For the last case the name differs from the second sheet's only in letter case. The
        // others use a free name, so the name cannot be the reason for their refusal.
        const std::string name = c.sentence == nameText ? "SHEET2" : "Copy";
        // A bad name is invalid input, while a sheet that cannot be copied is an unsafe edit; the
        // kind is checked along with the sentence.
        const std::string sentence = excelErrorSentence(
            [&] { document.applySheetEdit(SheetEdit::duplicate(0, name)); },
            c.sentence == nameText ? ExcelError::Kind::invalidInput : ExcelError::Kind::unsafeEdit);
        EXPECT_EQ(sentence, c.sentence);
    }
}

TEST(CopyPartWithRelationships, CopiesALongChainWithoutRecursion) {
    // A chain of 60,000 parts, each reaching the next through its relationships. Copied by
    // recursion it would need a call frame per part.
    constexpr std::size_t length = 60'000;
    // The chain is added to an ordinary small workbook, which supplies the content types part that
    // the copying needs.
    PreservingZIP package(packed(sheetsWorkbook(1)));
    std::vector<std::pair<std::string, std::shared_ptr<const PartContent>>> chain;
    for (std::size_t i = 0; i < length; ++i) {
        const std::string n = std::to_string(i);
        chain.emplace_back("c/p" + n + ".bin", BytePartContent::make(ByteBuffer::copyOf(n)));
        // The last part gets no relationships part, which ends the chain: 60,000 parts and 59,999
        // relationships parts. Each part's text is its number, so that a copy can be matched to
        // its source.
        if (i + 1 < length)
            chain.emplace_back(
                "c/_rels/p" + n + ".bin.rels",
                BytePartContent::make(ByteBuffer::copyOf(
                    "<Relationships><Relationship Id=\"r\" Target=\"p" + std::to_string(i + 1)
                    + ".bin\"/></Relationships>")));
    }
    package.addAll(std::move(chain));
    // The content types are parsed once, apart from the package, and handed to the copying beside
    // it.
    PreservingXML contentTypes(package.read("[Content_Types].xml"));

    // Maps each source path to the path of its copy. Relationships parts are not counted in it, so
    // its size is the number of parts and not 119,999.
    std::unordered_map<std::string, std::string> copyMap;
    EXPECT_EQ(copyPartWithRelationships("c/p0.bin", copyMap, package, contentTypes),
              "c/p0_copy1.bin");
    EXPECT_EQ(copyMap.size(), length);
    EXPECT_EQ(text(package.read("c/p59999_copy1.bin")), "59999");
    // The relative target becomes the path of the copy from the package root; the rest of the
    // relationships text is unchanged.
    EXPECT_EQ(text(package.read("c/_rels/p59998_copy1.bin.rels")),
              "<Relationships><Relationship Id=\"r\" Target=\"/c/p59999_copy1.bin\"/>"
              "</Relationships>");
    // The copies come in walk order, each part before its relationships part.
    const std::vector<std::string> names = package.partNames();
    // Gives a name's index in the package, so that the order of two entries can be compared.
    const auto at = [&](const std::string &name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(at("c/p0_copy1.bin"), at("c/p1_copy1.bin"));
    // The copy of the last part comes before the relationships of the first, so the relationships
    // are not written as the walk goes along but after it has reached the end of the chain.
    EXPECT_LT(at("c/p59999_copy1.bin"), at("c/_rels/p0_copy1.bin.rels"));
}

// The map of copies is what ends a cycle: when b leads back to a, the path of a's copy is already
// in it and is used as the target, and a is not copied again.
TEST(CopyPartWithRelationships, CycleEndsAndMissingPartFails) {
    using dovevadaz::testsupport::relationshipsXML;
    Parts parts = sheetsWorkbook(1);
    parts["x/a.xml"] = "<a/>";
    // Parts a and b refer to each other. The relationship types are made up, because the copying
    // follows a relationship of any type that names a part.
    parts["x/_rels/a.xml.rels"] = relationshipsXML({{"r", "t/b", "b.xml"}});
    parts["x/b.xml"] = "<b/>";
    parts["x/_rels/b.xml.rels"] = relationshipsXML({{"r", "t/a", "a.xml"}});
    PreservingZIP package(packed(parts));
    PreservingXML contentTypes(package.read("[Content_Types].xml"));
    std::unordered_map<std::string, std::string> copyMap;
    EXPECT_EQ(copyPartWithRelationships("x/a.xml", copyMap, package, contentTypes),
              "x/a_copy1.xml");
    // The relationship back to a leads to its copy; if it led to the source, the copies would
    // still hang on the old parts.
    EXPECT_NE(text(package.read("x/_rels/b_copy1.xml.rels")).find("Target=\"/x/a_copy1.xml\""),
              std::string::npos);

    // Now b leads to a part that is not in the package, so the failure comes only on the second
    // step, after a and b have been visited.
    parts["x/_rels/b.xml.rels"] = relationshipsXML({{"r", "t/a", "missing.xml"}});
    PreservingZIP broken(packed(parts));
    const std::size_t count = broken.entryCount();
    // Without this, a and b would count as copied already, and the walk would end before it met
    // the missing part.
    copyMap.clear();
    EXPECT_THROW(copyPartWithRelationships("x/a.xml", copyMap, broken, contentTypes),
                 ExcelError);
    // The package has to be as it was, so nothing may be added to it until the whole walk has
    // succeeded.
    EXPECT_EQ(broken.entryCount(), count);
}

// An order has to name each position exactly once. The refused lists cover a repeated position,
// one too many, one too few, one past the end and a negative one.
TEST(SheetEditReorder, PermutationsOnly) {
    const ExcelDocument original = openedDocument(sheetsWorkbook(2));
    ExcelDocument document = original;
    document.applySheetEdit(SheetEdit::reorder({1, 0}));
    EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Sheet2", "Sheet1"}));
    for (const std::vector<std::int64_t> &order :
         std::vector<std::vector<std::int64_t>>{{0, 0}, {0, 1, 2}, {0}, {0, 2}, {-1, 0}}) {
        // Starts each refused order from the unedited document and not from the one reordered
        // above.
        document = original;
        EXPECT_EQ(excelErrorSentence([&] { document.applySheetEdit(SheetEdit::reorder(order)); },
                                     ExcelError::Kind::invalidInput),
                  orderText);
    }
}

TEST(SheetEditVisibility, HidesShowsAndKeepsOneVisible) {
    // The sheets are visible, very hidden and visible. The empty workbookView has no active tab,
    // so the values checked below are ones that the edit wrote.
    const ExcelDocument original =
        openedDocument(sheetsWorkbook(3, "<bookViews><workbookView/></bookViews>",
                                      {"", "state=\"veryHidden\"", ""}));
    struct Case {
        std::string name;
        std::set<std::int64_t> positions;
        bool visible;
        std::string sentence;
        std::vector<zedaridev::SheetState> states;
        std::string activeTab;
    };
    using enum zedaridev::SheetState;
    // Very hidden does not count as visible, so hiding both 0 and 2 is refused although nobody
    // touches position 1. Hiding the very hidden sheet makes it plain hidden. After hiding 0 the
    // next sheet is very hidden, so the active tab becomes 2.
    const std::vector<Case> cases = {
        {"hide the first", {0}, false, "(no error)", {hidden, veryHidden, visible}, "2"},
        {"hide both visible", {0, 2}, false, visibleText, {}, ""},
        {"hide all", {0, 1, 2}, false, visibleText, {}, ""},
        {"show the very hidden", {1}, true, "(no error)", {visible, visible, visible}, "0"},
        {"hide the very hidden", {1}, false, "(no error)", {visible, hidden, visible}, "0"},
        {"past the end", {3}, false, missingText, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = original;
        EXPECT_EQ(excelErrorSentence(
                      [&] {
                          document.applySheetEdit(SheetEdit::visibility(c.positions, c.visible));
                      },
                      ExcelError::Kind::invalidInput),
                  c.sentence);
        // A refused case has no expected states, and its sentence was the whole check.
        if (c.states.empty())
            continue;
        for (std::size_t i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(document.workbook().sheets[i].state, c.states[i]) << i;
        EXPECT_NE(text(document, "xl/workbook.xml")
                      .find("<workbookView activeTab=\"" + c.activeTab + "\" firstSheet=\"0\"/>"),
                  std::string::npos);
    }
    ExcelDocument shown = original;
    shown.applySheetEdit(SheetEdit::visibility({1}, true));
    // Showing a sheet takes the state attribute away and does not write the value visible; its
    // absence already means that.
    EXPECT_NE(sheetsElement(shown).find("<sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId2\"/>"),
              std::string::npos);
}

// Goes through one sheet's life with a colour: written where there was none, replaced, then
// cleared.
TEST(SheetEditColor, WritesReplacesAndClearsTabColours) {
    ExcelDocument document = openedDocument(sheetsWorkbook(2));
    document.applySheetEdit(SheetEdit::color({0, 1}, "00b050"));
    // The whole part is compared to show the place: sheetPr has to come before the other children
    // of a worksheet, so it goes directly after the root's start tag.
    EXPECT_EQ(text(document, "xl/worksheets/sheet2.xml"),
              "<worksheet xmlns=\"" + dovevadaz::testsupport::mainNamespace + "\" xmlns:r=\""
                  + relationshipNamespace
                  + "\"><sheetPr><tabColor rgb=\"FF00B050\"></tabColor></sheetPr><sheetData>"
                    "</sheetData></worksheet>");
    document.applySheetEdit(SheetEdit::color({0}, "123ABC"));
    EXPECT_NE(text(document, "xl/worksheets/sheet1.xml")
                  .find("<sheetPr><tabColor rgb=\"FF123ABC\"></tabColor></sheetPr>"),
              std::string::npos);
    EXPECT_EQ(document.workbook().sheets[0].tabColor(), zedaridev::Color::rgb("FF123ABC"));
    document.applySheetEdit(SheetEdit::color({0}, std::nullopt));
    // Clearing removes only the colour. The sheetPr element stays, even if it is empty now.
    EXPECT_NE(text(document, "xl/worksheets/sheet1.xml").find("<sheetPr></sheetPr><sheetData>"),
              std::string::npos);
    EXPECT_FALSE(document.workbook().sheets[0].tabColor());

    // Other children and attributes of sheetPr stay; the x prefix is taken over.
    Parts parts = sheetsWorkbook(1);
    // The old colour is a theme colour. Its theme attribute must not stay beside the new rgb
    // value, and the new element has to keep its place in front of pageSetUpPr.
    parts["xl/worksheets/sheet1.xml"] =
        "<x:worksheet xmlns:x=\"" + dovevadaz::testsupport::mainNamespace
        + "\"><x:sheetPr codeName=\"S\"><x:tabColor theme=\"4\"/><x:pageSetUpPr fitToPage=\"1\"/>"
          "</x:sheetPr><x:sheetData/></x:worksheet>";
    document = openedDocument(parts);
    document.applySheetEdit(SheetEdit::color({0}, "00B050"));
    EXPECT_NE(text(document, "xl/worksheets/sheet1.xml")
                  .find("<x:sheetPr codeName=\"S\"><x:tabColor rgb=\"FF00B050\"></x:tabColor>"
                        "<x:pageSetUpPr fitToPage=\"1\"/></x:sheetPr>"),
              std::string::npos);
    // A root without content, closed in its own tag: it has to be opened and given an end tag
    // before it can hold sheetPr.
    parts["xl/worksheets/sheet1.xml"] =
        "<x:worksheet xmlns:x=\"" + dovevadaz::testsupport::mainNamespace + "\"/>";
    document = openedDocument(parts);
    document.applySheetEdit(SheetEdit::color({0}, "00B050"));
    EXPECT_EQ(text(document, "xl/worksheets/sheet1.xml"),
              "<x:worksheet xmlns:x=\"" + dovevadaz::testsupport::mainNamespace
                  + "\"><x:sheetPr><x:tabColor rgb=\"FF00B050\"></x:tabColor></x:sheetPr>"
                    "</x:worksheet>");
}

TEST(SheetEditColor, RefusesBadColoursAndChartSheets) {
    struct Case {
        std::string name;
        std::string hex;
        std::set<std::int64_t> positions;
        std::string sentence;
    };
    // The value must be exactly six ASCII hexadecimal digits. The full-width digits are six
    // characters too, and look like 00B050, but are others in Unicode. The bad colours go with
    // position 1, a valid grid sheet, so that the colour alone is the reason for the refusal.
    const std::vector<Case> cases = {
        {"hash", "#00B050", {1}, colorText},
        {"five digits", "0B050", {1}, colorText},
        {"not a digit", "00B05G", {1}, colorText},
        {"full-width digits", "\uFF10\uFF10\uFF22\uFF10\uFF15\uFF10", {1}, colorText},
        {"seven digits", "00B0500", {1}, colorText},
        {"no sheet", "00B050", {}, missingText},
        {"chart sheet", "00B050", {1, 0}, notGridText},
    };
    Parts parts = sheetsWorkbook(2);
    // Makes position 0 the chart sheet, while position 1 stays a grid. The case that colours both
    // must be refused as a whole, and not colour the one that could be.
    chartSheet(parts);
    const ExcelDocument original = openedDocument(parts);
    // The chart sheet case would prove nothing if the sheet had opened as a grid, so this is made
    // sure of first.
    ASSERT_EQ(original.workbook().sheets[0].contentState(), zedaridev::SheetContentState::nonGrid);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = original;
        const std::string sentence = excelErrorSentence(
            [&] { document.applySheetEdit(SheetEdit::color(c.positions, c.hex)); },
            c.sentence == notGridText ? ExcelError::Kind::unsafeEdit
                                      : ExcelError::Kind::invalidInput);
        EXPECT_EQ(sentence, c.sentence);
        // The bytes must be those of a save without any edit, so a refusal comes before anything
        // is written.
        EXPECT_EQ(document.save().view(), original.save().view());
    }
}

// Gives a part its content type. The path has no leading slash, which is added here, and kind is
// the end of the type after the common beginning, such as drawing+xml.
void addOverride(Parts &parts, const std::string &path, const std::string &kind) {
    std::string &types = parts["[Content_Types].xml"];
    types.insert(types.find("</Types>"), "<Override PartName=\"/" + path
                                             + "\" ContentType=\"application/"
                                               "vnd.openxmlformats-officedocument."
                                             + kind + "\"/>");
}

// Sheets Data and Report (and Sheet3 with `third`): Report refers to Data in a cell formula,
// a hyperlink and a validation, the workbook in a defined name, a chart part in its series;
// Data's own formula has no sheet prefix.
Parts referencesWorkbook(const std::string &third = "") {
    Parts parts = sheetsWorkbook(third.empty() ? 2 : 3,
                                 "<definedNames><definedName name=\"Area\">Data!$A$1:$B$2"
                                 "</definedName></definedNames><calcPr calcId=\"191029\"/>");
    std::string &workbook = parts["xl/workbook.xml"];
    // Replaces only the first match, which is the name in the list of sheets, because the list
    // comes before the defined names in this part.
    workbook.replace(workbook.find("Sheet1"), 6, "Data");
    workbook.replace(workbook.find("Sheet2"), 6, "Report");
    parts["xl/worksheets/sheet1.xml"] = dovevadaz::testsupport::worksheetXML(
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>A1+1</f><v>2</v></c>"
        "</row></sheetData>");
    // The two formulas write the sheet's name as Data and as DATA, since a reference to a sheet
    // does not depend on letter case.
    parts["xl/worksheets/sheet2.xml"] = dovevadaz::testsupport::worksheetXML(
        "<sheetData><row r=\"1\"><c r=\"A1\"><f>Data!A1+1</f><v>2</v></c><c r=\"B1\">"
        "<f>DATA!B1*2</f><v>4</v></c></row></sheetData><dataValidations count=\"1\">"
        "<dataValidation type=\"list\" sqref=\"C1\"><formula1>Data!$A$1:$A$3</formula1>"
        "</dataValidation></dataValidations><hyperlinks><hyperlink ref=\"A1\" "
        "location=\"Data!B2\" display=\"go\"/></hyperlinks>");
    if (!third.empty())
        parts["xl/worksheets/sheet3.xml"] = dovevadaz::testsupport::worksheetXML(third);
    // No relationship leads to this chart, so an edit that only followed relationships from the
    // sheets would miss its reference.
    parts["xl/charts/chart1.xml"] =
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
        "<c:val><c:numRef><c:f>Data!$A$1:$A$3</c:f></c:numRef></c:val></c:chartSpace>";
    return parts;
}

// The text of a cell, with rows and columns counted from 1; for a formula this is the formula with
// its equals sign. An empty cell gives a text that no expected formula equals, so the check fails
// with a readable message.
std::string formulaText(const ExcelDocument &document, std::size_t sheet, std::int64_t row,
                        std::int64_t column) {
    const std::optional<zedaridev::CellValue> value =
        document.workbook().sheets[sheet].value(row, column);
    return value ? value->displayText() : "(none)";
}

// The part's entry as stored in both packages: same stored bytes and CRC.
bool keptAsStored(const ExcelDocument &before, const ExcelDocument &after,
                  const std::string &part) {
    // A part that is missing in either package counts as not kept. Comparing the compressed bytes
    // is stricter than comparing the text: it shows that the part was carried over as stored.
    const auto old = detail::DocumentInternals::package(before)->entryNamed(part);
    const auto now = detail::DocumentInternals::package(after)->entryNamed(part);
    return old && now && old->crc() == now->crc()
           && old->compressed().view() == now->compressed().view();
}

// One rename has to reach cell formulas, a validation, a hyperlink, a defined name and a chart,
// and leave alone the parts that do not name the sheet.
TEST(SheetEditRename, FollowsTheSheetInEveryPart) {
    const ExcelDocument original = openedDocument(referencesWorkbook());
    ExcelDocument document = original;
    document.applySheetEdit(SheetEdit::rename(0, "Input"));

    EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Input", "Report"}));
    EXPECT_EQ(formulaText(document, 1, 1, 1), "=Input!A1+1");
    // This formula was written with DATA, so the name is found in any letter case and replaced by
    // the new spelling.
    EXPECT_EQ(formulaText(document, 1, 1, 2), "=Input!B1*2");
    const std::string report = text(document, "xl/worksheets/sheet2.xml");
    EXPECT_NE(report.find("<formula1>Input!$A$1:$A$3</formula1>"), std::string::npos) << report;
    EXPECT_NE(report.find("location=\"Input!B2\""), std::string::npos);
    EXPECT_NE(text(document, "xl/workbook.xml")
                  .find("<definedName name=\"Area\">Input!$A$1:$B$2</definedName>"),
              std::string::npos);
    EXPECT_NE(text(document, "xl/charts/chart1.xml").find("<c:f>Input!$A$1:$A$3</c:f>"),
              std::string::npos);
    // The renamed sheet's own formula has no prefix: its part keeps its stored bytes.
    EXPECT_EQ(formulaText(document, 0, 1, 2), "=A1+1");
    for (const std::string part : {"xl/worksheets/sheet1.xml", "xl/styles.xml"})
        EXPECT_TRUE(keptAsStored(original, document, part)) << part;
}

TEST(SheetEditRename, NamesAndWhatEndsWithoutChange) {
    const ExcelDocument original = openedDocument(referencesWorkbook());
    struct Case {
        std::string name;
        std::int64_t position;
        std::string sheetName;
        std::string sentence;
        std::string reportFormula; // Report!A1 afterwards; empty: the document is unchanged
    };
    // DATA is accepted although it equals the present name but for letter case, because a sheet
    // does not clash with itself; it is a real rename, and the references follow it. Only the
    // exact same name changes nothing.
    const std::vector<Case> cases = {
        {"the name it has", 0, "Data", "(no error)", ""},
        {"only letter case", 0, "DATA", "(no error)", "=DATA!A1+1"},
        {"another sheet's name in other case", 0, "report", nameText, ""},
        {"a refused character", 0, "Da:ta", nameText, ""},
        {"no such sheet", 2, "Other", missingText, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = original;
        EXPECT_EQ(excelErrorSentence(
                      [&] { document.applySheetEdit(SheetEdit::rename(c.position, c.sheetName)); },
                      ExcelError::Kind::invalidInput),
                  c.sentence);
        if (c.reportFormula.empty()) {
            // Not even the calculation settings or the chain are touched.
            EXPECT_EQ(document.save().view(), original.save().view());
            EXPECT_EQ(detail::DocumentInternals::package(document)->partNames(),
                      detail::DocumentInternals::package(original)->partNames());
            EXPECT_EQ(sheetNames(document), sheetNames(original));
        } else {
            EXPECT_EQ(document.workbook().sheets[0].name, c.sheetName);
            EXPECT_EQ(formulaText(document, 1, 1, 1), c.reportFormula);
        }
    }
}

// The formula names the sheet but breaks off after the plus sign, so it cannot be rewritten.
// Leaving it would keep a reference to the old name, so the whole rename is refused.
TEST(SheetEditRename, RefusedFormulaLeavesTheDocument) {
    Parts parts = referencesWorkbook();
    parts["xl/charts/chart1.xml"] = "<c:chartSpace xmlns:c=\"c\"><c:f>Data!A1+</c:f></c:chartSpace>";
    const ExcelDocument original = openedDocument(parts);
    ExcelDocument document = original;
    EXPECT_EQ(excelErrorSentence([&] { document.applySheetEdit(SheetEdit::rename(0, "Input")); }),
              "A formula in the part xl/charts/chart1.xml cannot be read, so the sheet edit "
              "cannot update it. Open the workbook in Excel, save it again and try again on that "
              "copy.");
    EXPECT_EQ(document.save().view(), original.save().view());
    EXPECT_EQ(sheetNames(document), sheetNames(original));
}

// References in such parts are not rewritten by a rename or a delete, so both are refused when the
// package has one.
TEST(SheetEditRenameDelete, PivotsMacrosAndExternalLinksRefuseRenameAndDelete) {
    for (const std::string part : {"xl/externalLinks/externalLink1.xml", "xl/vbaProject.bin",
                                   "xl/pivotCache/pivotCacheDefinition1.xml"}) {
        SCOPED_TRACE(part);
        Parts parts = referencesWorkbook();
        // The content does not matter: the part's path decides.
        parts[part] = "<a/>";
        const ExcelDocument original = openedDocument(parts);
        // The second rename changes only letter case and is refused as well, since it too would
        // have to update references.
        for (const SheetEdit &edit : {SheetEdit::rename(0, "Input"), SheetEdit::rename(0, "data"),
                                      SheetEdit::remove({0})}) {
            ExcelDocument document = original;
            EXPECT_EQ(excelErrorSentence([&] { document.applySheetEdit(edit); }),
                      testsupport::unsafeReferencesSentence);
            EXPECT_EQ(document.save().view(), original.save().view());
        }
        ExcelDocument document = original;
        // A colour touches no reference and goes through. So does the rename to the name that the
        // sheet already has, which ends before the package is looked at for such parts.
        document.applySheetEdit(SheetEdit::color({0}, "00B050"));
        document.applySheetEdit(SheetEdit::rename(0, "Data"));
        EXPECT_TRUE(detail::DocumentInternals::package(document)->entryNamed(part));
    }
}

// The third sheet's formula names only Report, so its part shows that deleting one sheet does not
// disturb references to another.
TEST(SheetEditDelete, ReferencesBecomeRefErrors) {
    const ExcelDocument original = openedDocument(
        referencesWorkbook("<sheetData><row r=\"1\"><c r=\"A1\"><f>Report!A1*3</f><v>6</v></c>"
                           "</row></sheetData>"));
    ExcelDocument document = original;
    // From here on Report is at 0 and Sheet3 at 1, so the positions in the checks are one lower
    // than before the edit.
    document.applySheetEdit(SheetEdit::remove({0}));

    EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Report", "Sheet3"}));
    // The sheet's name and the cell are replaced together by the error; the rest of the formula
    // stays.
    EXPECT_EQ(formulaText(document, 0, 1, 1), "=#REF!+1");
    EXPECT_EQ(formulaText(document, 0, 1, 2), "=#REF!*2");
    const std::string report = text(document, "xl/worksheets/sheet2.xml");
    EXPECT_NE(report.find("<formula1>#REF!</formula1>"), std::string::npos) << report;
    EXPECT_NE(report.find("location=\"#REF!\""), std::string::npos);
    EXPECT_NE(text(document, "xl/workbook.xml")
                  .find("<definedName name=\"Area\">#REF!</definedName>"),
              std::string::npos);
    // A formula naming another sheet, and parts without references, keep their stored bytes.
    EXPECT_EQ(formulaText(document, 1, 1, 1), "=Report!A1*3");
    for (const std::string part : {"xl/worksheets/sheet3.xml", "xl/styles.xml"})
        EXPECT_TRUE(keptAsStored(original, document, part)) << part;
    // The deleted sheet's part has to leave the package and not only the list of sheets.
    EXPECT_FALSE(
        detail::DocumentInternals::package(document)->entryNamed("xl/worksheets/sheet1.xml"));
}

// Sheet1 shows pictures 1 and 2 through its drawing and has comments; Sheet2's drawing shows
// picture 1 too.
Parts picturesWorkbook() {
    using dovevadaz::testsupport::relationshipsXML;
    Parts parts = sheetsWorkbook(2);
    const std::string drawing = "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/"
                                "drawingml/2006/spreadsheetDrawing\"/>";
    // Both sheets get a drawing of their own with the same relationship identifier, which has to
    // be unique only within one relationships part.
    for (const std::string n : {"1", "2"}) {
        parts["xl/worksheets/sheet" + n + ".xml"] =
            dovevadaz::testsupport::worksheetXML("<sheetData/><drawing r:id=\"rIdD\"/>");
        parts["xl/drawings/drawing" + n + ".xml"] = drawing;
        addOverride(parts, "xl/drawings/drawing" + n + ".xml", "drawing+xml");
    }
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        relationshipsXML({{"rIdD", "drawing", "../drawings/drawing1.xml"},
                          {"rIdC", "comments", "../comments1.xml"}});
    parts["xl/worksheets/_rels/sheet2.xml.rels"] =
        relationshipsXML({{"rIdD", "drawing", "../drawings/drawing2.xml"}});
    parts["xl/drawings/_rels/drawing1.xml.rels"] =
        relationshipsXML({{"rIdI", "image", "../media/image1.png"},
                          {"rIdJ", "image", "../media/image2.png"}});
    // Names the first picture from the package root, while the other drawing uses a relative path.
    // Both have to be resolved to the same part, or the picture would be deleted with Sheet1.
    parts["xl/drawings/_rels/drawing2.xml.rels"] =
        relationshipsXML({{"rIdI", "image", "/xl/media/image1.png"}});
    parts["xl/media/image1.png"] = "png1";
    parts["xl/media/image2.png"] = "png2";
    parts["xl/comments1.xml"] =
        "<comments xmlns=\"" + dovevadaz::testsupport::mainNamespace + "\"/>";
    addOverride(parts, "xl/comments1.xml", "spreadsheetml.comments+xml");
    return parts;
}

// A part goes with the sheet only if nothing that remains still leads to it. Sheet1 leads to
// drawing 1, its two pictures and the comments. Picture 1 is also reached from Sheet2 through
// drawing 2, so it stays, and picture 2 goes.
TEST(SheetEditDelete, RemovesThePartsOnlyTheSheetUsed) {
    const ExcelDocument original = openedDocument(picturesWorkbook());
    ExcelDocument document = original;
    document.applySheetEdit(SheetEdit::remove({0}));

    EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Sheet2"}));
    for (const std::string gone :
         {"xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels",
          "xl/drawings/drawing1.xml", "xl/drawings/_rels/drawing1.xml.rels", "xl/comments1.xml",
          "xl/media/image2.png"})
        EXPECT_FALSE(detail::DocumentInternals::package(document)->entryNamed(gone)) << gone;
    for (const std::string kept : {"xl/media/image1.png", "xl/drawings/drawing2.xml",
                                   "xl/drawings/_rels/drawing2.xml.rels", "xl/styles.xml"})
        EXPECT_TRUE(keptAsStored(original, document, kept)) << kept;
    const std::string types = text(document, "[Content_Types].xml");
    // The closing quote is part of the search, so only an override for exactly this part matches.
    for (const std::string gone : {"/xl/worksheets/sheet1.xml\"", "/xl/drawings/drawing1.xml\"",
                                   "/xl/comments1.xml\""})
        EXPECT_EQ(types.find(gone), std::string::npos) << gone;
    EXPECT_NE(types.find("/xl/drawings/drawing2.xml\""), std::string::npos);
    const std::string relationships = text(document, "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(relationships.find("Id=\"rId1\""), std::string::npos);
    // The remaining relationship keeps its identifier, because Sheet2's entry in the workbook
    // refers to it.
    EXPECT_NE(relationships.find("Id=\"rId2\""), std::string::npos);
}

TEST(SheetEditDelete, SeveralFromTheLastAndLocalNames) {
    // Names local to the sheets at 0, 1, 3 and 4.
    std::string names = "<definedNames>";
    // Position 2 gets no local name. The formulas all refer to Sheet1, which is not deleted, so
    // only the local positions can change.
    for (const std::string position : {"0", "1", "3", "4"})
        names += "<definedName name=\"n" + position + "\" localSheetId=\"" + position
                 + "\">Sheet1!$A$1</definedName>";
    names += "</definedNames>";
    const ExcelDocument original = openedDocument(sheetsWorkbook(5, names));
    ExcelDocument document = original;
    // Positions refer to the list before the edit. Removing 1 and 3 leaves 0, 2 and 4, which
    // become 0, 1 and 2: the name n0 stays at 0, n4 goes from 4 to 2, and n1 and n3 go with their
    // sheets.
    document.applySheetEdit(SheetEdit::remove({1, 3}));

    // Deleting 1 first would have moved Sheet5 to 3 and deleted it instead of Sheet4.
    EXPECT_EQ(sheetNames(document), (std::vector<std::string>{"Sheet1", "Sheet3", "Sheet5"}));
    const std::string workbook = text(document, "xl/workbook.xml");
    EXPECT_NE(workbook.find("<definedNames><definedName name=\"n0\" localSheetId=\"0\">"
                            "Sheet1!$A$1</definedName><definedName name=\"n4\" "
                            "localSheetId=\"2\">Sheet1!$A$1</definedName></definedNames>"),
              std::string::npos)
        << workbook;
}

// The rule is about what remains and not about how many are deleted: both hidden sheets may go at
// once, but the only visible one may not, although two others would be left.
TEST(SheetEditDelete, KeepsAVisibleSheet) {
    const ExcelDocument original =
        openedDocument(sheetsWorkbook(3, "", {"", "state=\"hidden\"", "state=\"veryHidden\""}));
    struct Case {
        std::string name;
        std::set<std::int64_t> positions;
        std::string sentence;
        std::vector<std::string> sheets;
    };
    const std::vector<Case> cases = {
        {"the only visible sheet", {0}, visibleText, {}},
        {"every sheet", {0, 1, 2}, visibleText, {}},
        {"a hidden sheet", {1}, "(no error)", {"Sheet1", "Sheet3"}},
        {"both hidden sheets", {1, 2}, "(no error)", {"Sheet1"}},
        {"past the end", {3}, missingText, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = original;
        EXPECT_EQ(excelErrorSentence([&] { document.applySheetEdit(SheetEdit::remove(c.positions)); },
                                     ExcelError::Kind::invalidInput),
                  c.sentence);
        // An empty expected list stands for a refused edit, after which the sheets must be those
        // of the original.
        EXPECT_EQ(sheetNames(document), c.sheets.empty() ? sheetNames(original) : c.sheets);
    }
}

TEST(SheetEditPeers, OpenpyxlReadsTheEditedSheetList) {
    // Needs an interpreter with the package installed; without it the test is skipped and does not
    // fail.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openpyxl is not installed for /usr/bin/python3";
    Parts parts = sheetsWorkbook(3, "<definedNames><definedName name=\"Local\" "
                                    "localSheetId=\"2\">Sheet3!$A$1</definedName></definedNames>");
    parts["xl/worksheets/sheet1.xml"] = dovevadaz::testsupport::worksheetXML(
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>x"
        "</t></is></c></row><row r=\"2\"><c r=\"A2\"><f>A1*2</f><v>84</v></c></row></sheetData>");
    ExcelDocument document = openedDocument(parts);
    // The copy goes to the end, and the next edit puts Added at 1, which gives Sheet1, Added,
    // Sheet2, Sheet3, Copy.
    document.applySheetEdit(SheetEdit::duplicate(0, "Copy"));
    document.applySheetEdit(SheetEdit::add("Added", 1));
    // The list gives old positions in their new order, so the sheet at 3 comes first: Sheet3,
    // Sheet1, Added, Sheet2, Copy. The edits after it count in this order, so 1 hides Sheet1 and 3
    // colours Sheet2.
    document.applySheetEdit(SheetEdit::reorder({3, 0, 1, 2, 4}));
    document.applySheetEdit(SheetEdit::visibility({1}, false));
    document.applySheetEdit(SheetEdit::color({3}, "00b050"));

    // CORVANE_SHEET_EDIT_SAMPLE_OUT keeps the workbook there, for a hand-run check with
    // LibreOffice that the duplicated sheet (the last) has its source's values.
    const char *keep = std::getenv("CORVANE_SHEET_EDIT_SAMPLE_OUT");
    // The process number keeps test runs going on at the same time from writing to the same file.
    const std::filesystem::path file =
        keep ? std::filesystem::path(keep)
             : std::filesystem::temp_directory_path()
                   / ("sheet-edit-peer-" + std::to_string(::getpid()) + ".xlsx");
    {
        const std::string bytes = text(document.save());
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before the script reads it.
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::filesystem::path out = file.string() + ".txt";
    const std::string command = "/usr/bin/python3 "
                                + (zedaridev::testsupport::sourceDir() / "scripts/print-sheet-list.py").string()
                                + " '"
                                + file.string() + "' > '" + out.string() + "'";
    // The status is kept and checked only after the files are removed, so that a failed script
    // leaves nothing behind.
    const int status = std::system(command.c_str());
    const std::string table = zedaridev::testsupport::readFileBytes(out);
    if (!keep)
        std::filesystem::remove(file);
    std::filesystem::remove(out);
    ASSERT_EQ(status, 0);
    // The name local to Sheet3 started at 2, went to 3 when Added came in front of it and to 0
    // with the new order, which is what the last line has to say.
    EXPECT_EQ(table, "sheet\tSheet3\tvisible\t\n"
                     "sheet\tSheet1\thidden\t\n"
                     "sheet\tAdded\tvisible\t\n"
                     "sheet\tSheet2\tvisible\tFF00B050\n"
                     "sheet\tCopy\tvisible\t\n"
                     "name\tLocal\t0\n");
}

// The sheet titles of docProps/app.xml: before the fix they kept naming the old list.
TEST(ApplySheetEdit, SheetTitlesOfTheExtendedPropertiesFollowTheList) {
    // Builds the whole part, so the same function gives the input and the expected result. The
    // count is the size of the list of titles and has to include the named range as well as the
    // sheets.
    const auto appXML = [](const std::string &pairs, const std::string &titles, std::size_t count) {
        return "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "extended-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/"
               "officeDocument/2006/docPropsVTypes\"><Application>Microsoft Excel</Application>"
               "<HeadingPairs><vt:vector size=\"4\" baseType=\"variant\">"
               + pairs + "</vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\""
               + std::to_string(count) + "\" baseType=\"lpstr\">" + titles
               + "</vt:vector></TitlesOfParts></Properties>";
    };
    // Two headings, each followed by its number of titles, which makes the four variants that the
    // vector's size states.
    const auto pairsOf = [](int sheets) {
        return "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>"
               + std::to_string(sheets)
               + "</vt:i4></vt:variant><vt:variant><vt:lpstr>Named Ranges</vt:lpstr>"
                 "</vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant>";
    };
    // The titles follow the order of the headings: first the sheets, then the one named range,
    // which has to stay behind them when the sheets change.
    const auto titlesOf = [](const std::vector<std::string> &names) {
        std::string text;
        for (const std::string &name : names)
            text += "<vt:lpstr>" + name + "</vt:lpstr>";
        return text + "<vt:lpstr>Sheet2!Print_Area</vt:lpstr>";
    };
    Parts parts = workbookParts({"", ""});
    // Two sheets and one named range make three titles.
    parts["docProps/app.xml"] = appXML(pairsOf(2), titlesOf({"Sheet1", "Sheet2"}), 3);
    parts["_rels/.rels"] = dovevadaz::testsupport::relationshipsXML(
        {{"rId1", "officeDocument", "xl/workbook.xml"},
         {"rId2",
          "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "extended-properties",
          "docProps/app.xml"}});
    ExcelDocument document = openedDocument(parts);
    // Sheet1 and Sheet2 become Sheet1 and R&D; adding in front gives New, Sheet1 and R&D; removing
    // position 1 leaves New and R&D. Two sheets again, so the counts are as at the start, and only
    // titles that followed each edit can match.
    document.applySheetEdit(SheetEdit::rename(1, "R&D"));
    document.applySheetEdit(SheetEdit::add("New", 0));
    document.applySheetEdit(SheetEdit::remove({1}));
    EXPECT_EQ(
        std::string(detail::DocumentInternals::package(document)->read("docProps/app.xml").view()),
        appXML(pairsOf(2), titlesOf({"New", "R&amp;D"}), 3));

    // Colours change no title, and the part stays as it was.
    ExcelDocument coloured = openedDocument(parts);
    // Opens the same parts afresh, because the first document's titles have changed by now.
    coloured.applySheetEdit(SheetEdit::color({0}, "FF0000"));
    EXPECT_EQ(
        std::string(detail::DocumentInternals::package(coloured)->read("docProps/app.xml").view()),
        parts["docProps/app.xml"]);
}

} // namespace
} // namespace excelengine
