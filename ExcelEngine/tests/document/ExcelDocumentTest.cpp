/*
 * Checks how a document is opened, edited, saved, read back and converted, using workbooks built
 * in memory. Packages come from a map of part names to XML, which a test can alter before packing,
 * so one wrong tag or checksum gives a precise failure. A document carries its model, its format
 * and original format, a changed flag and, when it was opened from a package, the package and
 * source bytes; the save tests set these fields directly to reach each branch. Edits of parts go
 * through a transaction: take a part, change it, store it, then commit. Refusals are compared by
 * their full sentence, so a change of wording in the engine fails here too.
 */
#include "ExcelEngine/document/ExcelDocument.h"

#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentFixture.h"
#include <unistd.h>

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using testsupport::openedDocument;
using testsupport::workbookParts;
using zedaridev::ByteBuffer;
using zedaridev::CellStyle;
using zedaridev::SheetFormat;
using zedaridev::Workbook;

// Expected for three different states: a package saved as CSV, a CSV original saved as XLSX, and a
// CSV document that has no layout to write from.
const std::string csvSentence = "The source format must be preserved. CSV files are saved as CSV.";
// The same wording is expected in both directions, so an XLSX document set to XLSM is refused with
// this sentence as well.
const std::string conversionSentence =
    "The source format must be preserved. XLSM workbooks cannot be converted to XLSX.";
// A one-sheet workbook whose A1 has `style`.
Workbook workbookWithStyle(const CellStyle &style) {
    // The default workbook already has a sheet at index 0. Sheets count from 0 but rows and
    // columns from 1, so (1, 1) is A1.
    Workbook workbook = Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [&](zedaridev::Sheet &sheet) {
        sheet.setCell(zedaridev::Cell(zedaridev::CellValue::fromInputText("x"), style), 1, 1);
    });
    return workbook;
}

TEST(ExcelDocumentOpen, ReadsPackageFormatAndFields) {
    testsupport::Parts parts = workbookParts({R"(<row r="1"><c r="A1"><v>5</v></c></row>)"});
    const ByteBuffer bytes = testsupport::packed(parts);
    const ExcelDocument document = ExcelDocument::initFromPackage(bytes);
    EXPECT_EQ(document.format(), SheetFormat::xlsx);
    // The format is held twice: the one to save as and the one it was opened as. They agree after
    // opening, and the save tests make them differ to provoke refusals.
    EXPECT_EQ(detail::DocumentInternals::originalFormat(document), SheetFormat::xlsx);
    ASSERT_TRUE(detail::DocumentInternals::package(document)
                && detail::DocumentInternals::originalData(document));
    // The document holds on to the buffer it was opened from. An unchanged save hands this buffer
    // back, so it is tested by identity and not by comparing contents.
    EXPECT_TRUE(detail::DocumentInternals::originalData(document)->identity(bytes));
    EXPECT_FALSE(document.isChanged());
    // Opening leaves this check undone. The flag is set on the working copy of an edit, as the
    // new-workbook test at the end shows.
    EXPECT_FALSE(detail::DocumentInternals::sourceNamespacesChecked(document));
    EXPECT_EQ(document.workbook().sheets.size(), 1u);
    EXPECT_EQ(document.workbook().sheets[0].value(1, 1)->integerValue(), 5);

    // An XLSM package (by its content types) opens as XLSM.
    parts["[Content_Types].xml"].replace(parts["[Content_Types].xml"].find("sheet.main+xml"), 14,
                                         "sheet.macroEnabled.main+xml");
    // The replaced text "sheet.main+xml" is exactly 14 characters long. If the fixture's content
    // types no longer held it, find would return npos and replace would throw std::out_of_range,
    // so the test would not pass by accident.
    EXPECT_EQ(openedDocument(parts).format(), SheetFormat::xlsm);
}

TEST(ExcelDocumentOpen, NonPackageBytesFailWithThePackageError) {
    // Unlike open, this entry point does not fall back to CSV: text that open would read as two
    // fields is an error here.
    EXPECT_THROW((void)ExcelDocument::initFromPackage(ByteBuffer::copyOf(std::string_view("a,b"))),
                 ExcelError);
}

// The one-call open probes the content: packages and CSV text open, every input that can never
// be opened is refused with a sentence of its own, whatever its name says.
TEST(ExcelDocumentOpen, ProbesTheContentAndNamesWhatItCannotOpen) {
    const ByteBuffer package =
        testsupport::packed(workbookParts({R"(<row r="1"><c r="A1"><v>5</v></c></row>)"}));
    // The name claims CSV while the bytes are a package; the content decides, so the result is
    // XLSX.
    const ExcelDocument opened = ExcelDocument::open(package, "Report.csv");
    EXPECT_EQ(opened.format(), SheetFormat::xlsx);
    EXPECT_EQ(opened.workbook().sheets[0].value(1, 1)->integerValue(), 5);

    const ExcelDocument csv = ExcelDocument::open(
        ByteBuffer::copyOf(std::string_view("a,1\r\nb,2\r\n")), "Q3 [draft].csv");
    EXPECT_EQ(csv.format(), SheetFormat::csv);
    EXPECT_FALSE(detail::DocumentInternals::package(csv));
    const zedaridev::Sheet &sheet = csv.workbook().sheets[0];
    // The sheet is named after the file without its extension. Square brackets are not allowed in
    // Excel sheet names, so each becomes an underscore: "Q3 [draft].csv" gives "Q3 _draft_".
    EXPECT_EQ(sheet.name, "Q3 _draft_");
    EXPECT_EQ(sheet.sheetFormat.defaultColumnWidth, 16.0);
    EXPECT_EQ(sheet.sheetFormat.defaultRowHeight, 28.0);
    // Row 2, column 2 is the second field of "b,2". It is compared as text, so the check does not
    // depend on the type the cell was given.
    EXPECT_EQ(sheet.value(2, 2)->plainText(), "2");
    // With no file name to derive a sheet name from, the default name is used. A single field
    // without a line end is still accepted as CSV.
    EXPECT_EQ(ExcelDocument::open(ByteBuffer::copyOf(std::string_view("x")), "")
                  .workbook()
                  .sheets[0]
                  .name,
              "Sheet1");

    // A compound file with an "EncryptedPackage" stream name (UTF-16LE) is an encrypted
    // package; without one it is a legacy workbook.
    std::string compound(2048, '\0');
    const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Overwrites the first 8 bytes in place, so the buffer stays 2048 bytes long. The array is
    // unsigned because values above 0x7F would be a narrowing error in a braced list where char is
    // signed.
    compound.replace(0, 8, reinterpret_cast<const char *>(signature), 8);
    std::string encrypted = compound;
    const std::string_view streamName = "EncryptedPackage";
    // Writes the low byte of each UTF-16LE unit; the high bytes are already zero from the fill.
    // The 16 letters land on offsets 1024, 1026 and so on up to 1054, well inside the buffer.
    for (std::size_t i = 0; i < streamName.size(); ++i)
        encrypted[1024 + 2 * i] = streamName[i];
    const ByteBuffer presentation = dovevadaz::testsupport::storedPackage(
        {{"[Content_Types].xml",
          "<Types><Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/></Types>"},
         {"ppt/presentation.xml", "<p:presentation/>"}});
    // An OpenDocument file is a ZIP archive too, so the ZIP container alone cannot tell it from a
    // workbook. Its mimetype entry is all this archive holds.
    const ByteBuffer ods = dovevadaz::testsupport::storedPackage(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}});
    // Most rows carry an Excel file name on purpose, to show that the name does not rescue the
    // content. The cut row keeps 6 of the 8 signature bytes. The unknown row passes its length of
    // 5 explicitly, because its fourth byte is zero and a plain C string would end there after 3
    // bytes.
    const struct {
        const char *name;
        ByteBuffer bytes;
        const char *fileName;
        std::string sentence;
    } refusals[] = {
        {"encrypted", ByteBuffer::copyOf(std::string_view(encrypted)), "Budget.xlsx",
         "This file is encrypted with a password. Remove the password, save the file again and "
         "open that copy."},
        {"legacy", ByteBuffer::copyOf(std::string_view(compound)), "Budget.xlsx",
         "This is a legacy binary Excel workbook (.xls), which cannot be opened. Save it as "
         ".xlsx first."},
        // Before, a presentation read as "invalid workbook: workbook has no sheets".
        {"presentation", presentation, "Budget.xlsx",
         "This file is a text document or a presentation, not a workbook, and cannot be "
         "opened."},
        {"OpenDocument", ods, "Budget.xlsx",
         "OpenDocument spreadsheets cannot be opened. Save it as .xlsx first."},
        // Before, both were probed as CSV text.
        {"empty", ByteBuffer(), "Budget.xlsx", "This file is empty and cannot be opened."},
        {"legacy, cut inside its signature", ByteBuffer::copyOf(compound.substr(0, 6)),
         "Budget.xls",
         "This is a legacy binary Excel workbook (.xls), which cannot be opened. Save it as "
         ".xlsx first."},
        {"unknown", ByteBuffer::copyOf(std::string_view("\x01\x02\x03\x00\xff", 5)), "a.bin",
         "This file is not an Excel workbook (XLSX or XLSM) or CSV text and cannot be opened."},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(
            excelErrorSentence([&] { (void)ExcelDocument::open(refusal.bytes, refusal.fileName); },
                               ExcelError::Kind::invalidPackage),
            refusal.sentence);
    }
}

TEST(ExcelDocumentOpen, APackageOverTheLimitsIsRefusedForThat) {
    // A macro part that claims to expand 2^30-fold made the probe fail to open the package,
    // and the file was called no workbook at all.
    const ByteBuffer bytes = ByteBuffer::copyOf(
        std::string_view(zedaridev::testsupport::packageOverTheExpansionLimit()));
    // The sentence names the entry and the limit, which shows that the reader's own reason reaches
    // the caller instead of the general "not an Excel workbook" sentence.
    EXPECT_EQ(excelErrorSentence([&] { (void)ExcelDocument::open(bytes, "Macros.xlsm"); },
                                 ExcelError::Kind::invalidPackage),
              "ZIP size or local entry limit exceeded in xl/vbaProject.bin.");
}

TEST(ExcelDocumentOpen, FindsSheetsByNameIgnoringCase) {
    const ExcelDocument document = openedDocument(workbookParts({"", "", ""}));
    // The result is a zero-based index, so Sheet2 is 1. The whole name has to match: "Sheet" is a
    // prefix of all three names and still finds nothing.
    EXPECT_EQ(document.sheetIndex("Sheet2"), 1);
    EXPECT_EQ(document.sheetIndex("sHEET3"), 2);
    EXPECT_EQ(document.sheetIndex("Sheet"), std::nullopt);
    EXPECT_EQ(document.sheetIndex(""), std::nullopt);
}

TEST(ExcelDocumentOpen, NewWorkbookHasNoPackageAndOwnCache) {
    const ExcelDocument a = ExcelDocument::initFromWorkbook(Workbook::initDefault());
    const ExcelDocument b = ExcelDocument::initFromWorkbook(Workbook::initDefault());
    EXPECT_FALSE(detail::DocumentInternals::package(a) || detail::DocumentInternals::originalData(a)
                 || detail::DocumentInternals::csvLayout(a));
    EXPECT_EQ(a.format(), SheetFormat::xlsx);
    // Two new documents must not share parsed parts, since a part cached for one would otherwise
    // turn up in the other under the same path.
    EXPECT_FALSE(detail::DocumentInternals::parsedParts(a).sharesStorage(
        detail::DocumentInternals::parsedParts(b)));
    const ExcelDocument copy = a;
    // A copy does share the cache storage with its source, so code that works on a copy must
    // expect other copies to use the same cache.
    EXPECT_TRUE(detail::DocumentInternals::parsedParts(copy).sharesStorage(
        detail::DocumentInternals::parsedParts(a)));
}

// Each branch of save, in the order they are taken. The refusals come before any write, so a
// document without a writable model still gets them.
TEST(ExcelDocumentSave, Branches) {
    const ExcelDocument opened =
        openedDocument(workbookParts({R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}));
    testsupport::Parts macroParts = workbookParts({""});
    // Only the content types make this package an XLSM; it contains no macro part.
    macroParts["[Content_Types].xml"].replace(
        macroParts["[Content_Types].xml"].find("sheet.main+xml"), 14,
        "sheet.macroEnabled.main+xml");
    const ExcelDocument macro = openedDocument(macroParts);
    struct Case {
        std::string_view name;
        std::function<void(ExcelDocument &)> change;
        // Points to one of the two documents opened above, which outlive the table. The loop
        // copies it before applying the change, so no case sees the state left by another.
        const ExcelDocument *start;
        std::string sentence;
    };
    const Case cases[] = {
        {"XLSM saved as XLSX",
         [](ExcelDocument &d) { detail::DocumentInternals::setFormat(d, SheetFormat::xlsx); },
         &macro, conversionSentence},
        {"changed XLSM saved as XLSX",
         [](ExcelDocument &d) {
             // Only the target format moves to XLSX; the original format stays XLSM, and that
             // difference is what the save refuses.
             detail::DocumentInternals::setFormat(d, SheetFormat::xlsx);
             // A changed document takes a different path when it is written. The case shows that
             // the conversion refusal comes first either way.
             testsupport::Fields::changed(d) = true;
         },
         &macro, conversionSentence},
        {"XLSX saved as XLSM",
         [](ExcelDocument &d) { detail::DocumentInternals::setFormat(d, SheetFormat::xlsm); },
         &opened, conversionSentence},
        {"as OpenDocument",
         [](ExcelDocument &d) { detail::DocumentInternals::setFormat(d, SheetFormat::ods); },
         &opened, "Saving is supported only as XLSX or XLSM."},
        {"as Numbers",
         [](ExcelDocument &d) { detail::DocumentInternals::setFormat(d, SheetFormat::numbers); },
         &opened, "Saving is supported only as XLSX or XLSM."},
        {"XLSX saved as CSV",
         [](ExcelDocument &d) { detail::DocumentInternals::setFormat(d, SheetFormat::csv); },
         &opened, csvSentence},
        {"CSV document saved as XLSX",
         [](ExcelDocument &d) { testsupport::Fields::originalFormat(d) = SheetFormat::csv; },
         &opened, csvSentence},
        {"CSV document without layout",
         [](ExcelDocument &d) {
             // Both formats are CSV here, so they agree and the format comparison has nothing to
             // refuse. What is left to refuse is the missing layout, as the document was opened
             // from a package.
             detail::DocumentInternals::setFormat(d, SheetFormat::csv);
             testsupport::Fields::originalFormat(d) = SheetFormat::csv;
         },
         &opened, csvSentence},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = *c.start;
        c.change(document);
        EXPECT_EQ(excelErrorSentence([&] { (void)document.save(); }), c.sentence);
    }
}

TEST(ExcelDocumentSave, UnchangedReturnsSourceBytesChangedWritesPackage) {
    const ExcelDocument document =
        openedDocument(workbookParts({R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}));
    // No rewriting takes place for an unchanged document: the result is the very buffer it was
    // opened from.
    EXPECT_TRUE(document.save().identity(*detail::DocumentInternals::originalData(document)));

    // A changed document writes its package, with the edited part, and reads it back.
    ExcelDocument edited = document;
    PackageEdit transaction(edited);
    // The part is taken into a local variable, so editing it does not alter the transaction by
    // itself. It has to be stored back, and stored before the commit.
    PreservingXML sheet = transaction.parsedPart("xl/worksheets/sheet1.xml");
    // Child 0 of the first v element is its text, so the "1" of A1 becomes "42". The text goes in
    // as raw XML, which would need escaping by hand if it held markup characters.
    sheet.root.editFirst("v", [](XMLPiece &v) { v.setChild(0, XMLPiece::raw("42")); });
    transaction.storePart("xl/worksheets/sheet1.xml", sheet);
    transaction.commit(PackageEdit::Model::patched);
    const ByteBuffer saved = edited.save();
    EXPECT_NE(saved.view(), detail::DocumentInternals::originalData(document)->view());
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    // The value is read from the reopened bytes and not from the edited document's model, so this
    // proves that the new part was really written.
    EXPECT_EQ(reopened.workbook().sheets[0].value(1, 1)->integerValue(), 42);
    // Saving left the documents as they were.
    EXPECT_EQ(document.workbook().sheets[0].value(1, 1)->integerValue(), 1);
    // Saving to a buffer does not mark the document as saved; the changed flag stays set, and a
    // later save writes the package again.
    EXPECT_TRUE(edited.isChanged());
}

// A save to a file writes exactly the bytes of `save()` and replaces the file whole; a refused
// save leaves the file as it was and no temporary file beside it.
TEST(ExcelDocumentSave, ToAFileReplacesItWholeOrNotAtAll) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    const fs::path directory =
        fs::temp_directory_path() / ("document-save-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left behind, because the test
    // counts the directory's entries later.
    fs::remove_all(directory);
    fs::create_directories(directory);
    const fs::path file = directory / "Book.xlsx";
    { std::ofstream(file, std::ios::binary) << "older content"; }
    ExcelDocument document =
        openedDocument(workbookParts({R"(<row r="1"><c r="A1"><v>5</v></c></row>)"}));
    document.editCell(0, zedaridev::CellRef(1, 1), "6");
    document.save(file);
    // Saving twice has to give identical bytes for this to hold, so the writer may not put
    // anything variable, such as the current time, into the package.
    EXPECT_EQ(zedaridev::testsupport::readFileBytes(file), std::string(document.save().view()));
    const ExcelDocument reopened = ExcelDocument::open(file);
    EXPECT_EQ(reopened.workbook().sheets[0].value(1, 1)->integerValue(), 6);
    EXPECT_FALSE(reopened.isChanged());

    const std::string before = zedaridev::testsupport::readFileBytes(file);
    // Setting an unsupported format makes the next save fail while a good file is already in
    // place, which is the case where a partial write would lose data.
    detail::DocumentInternals::setFormat(document, SheetFormat::ods);
    EXPECT_EQ(excelErrorSentence([&] { document.save(file); }),
              "Saving is supported only as XLSX or XLSM.");
    EXPECT_EQ(zedaridev::testsupport::readFileBytes(file), before);
    // The one entry is Book.xlsx itself; a temporary file left by either save would make the count
    // 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
    // Missing parent directories are not created by a save. The test accepts any standard
    // exception, so it does not fix the error's type.
    EXPECT_THROW(document.save(directory / "missing" / "Book.xlsx"), std::exception);
    fs::remove_all(directory);
}

// The package of a workbook with these sheets whose styles entry stores a wrong CRC.
ByteBuffer packageWithDamagedStyles(const std::vector<std::string> &sheetData) {
    zedaridev::testsupport::TestArchive archive;
    for (const auto &[name, data] : workbookParts(sheetData)) {
        zedaridev::testsupport::TestEntry entry;
        entry.name = name;
        entry.data = data;
        // The data of the entry stays intact and only its stored checksum disagrees. The failure
        // therefore has to come from checking the entry, not from parsing its XML.
        if (name == "xl/styles.xml")
            entry.crc = 0x12345678;
        archive.entries.push_back(entry);
    }
    return ByteBuffer::copyOf(std::string_view(archive.build()));
}

TEST(ExcelDocumentSave, ReadBackRefusesSheetCountMismatchAndDamagedEntries) {
    const ByteBuffer twoSheets = testsupport::packed(workbookParts({"", ""}));
    // The second argument is the number of sheets the saved model had. The package has two, so 2
    // passes and 3 is refused below, with the same bytes.
    EXPECT_NO_THROW(detail::DocumentInternals::validateSavedPackage(twoSheets, 2));
    EXPECT_EQ(
        excelErrorSentence([&] { detail::DocumentInternals::validateSavedPackage(twoSheets, 3); },
                           ExcelError::Kind::invalidPackage),
        "Saved worksheet count failed validation.");

    // An entry whose stored CRC is wrong fails the read-back even though the model reads.
    EXPECT_THROW(detail::DocumentInternals::validateSavedPackage(packageWithDamagedStyles({""}), 1),
                 ExcelError);
}

// The read-back streams every sheet's rows: a sheet whose cell grid does not read fails it,
// though its entry is intact and the workbook lists the right number of sheets.
TEST(ExcelDocumentSave, ReadBackReadsEverySheetsRows) {
    const ByteBuffer good =
        testsupport::packed(workbookParts({"", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}));
    EXPECT_NO_THROW(detail::DocumentInternals::validateSavedPackage(good, 2));
    // The closing tag of the cell is missing, and in the second sheet on purpose: a read-back that
    // stopped after the first sheet would let this package through.
    const ByteBuffer broken =
        testsupport::packed(workbookParts({"", R"(<row r="1"><c r="A1"><v>1</v></row>)"}));
    EXPECT_THROW(detail::DocumentInternals::validateSavedPackage(broken, 2), std::exception);
}

// Entries are checked on the pool while the sheets stream: a package with a damaged entry and a
// sheet that does not read names the damaged entry every time, whichever pass ends first.
TEST(ExcelDocumentSave, ReadBackNamesADamagedEntryBeforeAnUnreadableSheet) {
    // Two faults at once: the styles entry has a wrong checksum, and the first sheet lacks the
    // closing tag of its cell.
    const ByteBuffer damaged =
        packageWithDamagedStyles({R"(<row r="1"><c r="A1"><v>1</v></row>)", ""});
    // The order in which pool tasks finish can differ from run to run, so one pass would prove
    // little. Repeating it makes a result that depends on timing likely to show.
    for (int attempt = 0; attempt < 20; ++attempt)
        EXPECT_EQ(
            excelErrorSentence([&] { detail::DocumentInternals::validateSavedPackage(damaged, 2); },
                               ExcelError::Kind::invalidPackage),
            "CRC mismatch in xl/styles.xml.");
}

TEST(ExcelDocumentSave, NewWorkbookValidatesStylesBeforeWriting) {
    CellStyle style;
    // Zero lies just outside the accepted sizes. The error kind is invalidInput, whereas the
    // failures of the read-back are of kind invalidPackage, so the refusal is known to come from
    // the style check.
    style.font.size = 0;
    const ExcelDocument document = ExcelDocument::initFromWorkbook(workbookWithStyle(style));
    EXPECT_EQ(excelErrorSentence([&] { (void)document.save(); }, ExcelError::Kind::invalidInput),
              testsupport::styleSentence);
}

TEST(ExcelDocumentValidateStyles, Limits) {
    struct Case {
        std::string_view name;
        std::function<void(CellStyle &)> change;
        std::string sentence;
    };
    // These helpers return a function that runs after the helper has ended, so the value is
    // captured by copy; a reference to the parameter would dangle.
    const auto fontSize = [](double size) {
        return [size](CellStyle &style) { style.font.size = size; };
    };
    const auto rotation = [](std::int64_t value) {
        return [value](CellStyle &style) { style.alignment.textRotation = value; };
    };
    const auto code = [](std::string text) {
        return [text](CellStyle &style) { style.numberFormat = text; };
    };
    // 255 UTF-16 units made of two-unit scalars and one more: the byte length is far larger.
    std::string astral;
    // 127 scalars of two units each make 254 units in 508 bytes. Adding "0" gives 255 units, which
    // passes; adding another such scalar gives 256 units, which fails although it is only 128
    // scalars. The limit thus counts UTF-16 units, neither bytes nor characters.
    for (int i = 0; i < 127; ++i)
        astral += "\xF0\x9F\x98\x80";
    // The cases sit on both sides of each limit. A font of 409 passes and 409.5 does not; NaN has
    // its own case because every ordered comparison with it is false, so a check written as "too
    // small or too large" would miss it. Rotation 180 passes and 181 fails, while 255 passes again
    // as a separate value with 254 refused next to it. Of the control characters, tab, line feed
    // and carriage return pass, as they do in XML 1.0.
    const Case cases[] = {
        {"font 409", fontSize(409), "(no error)"},
        {"font 409.5", fontSize(409.5), testsupport::styleSentence},
        {"font 0", fontSize(0), testsupport::styleSentence},
        {"font -1", fontSize(-1), testsupport::styleSentence},
        {"font infinite", fontSize(std::numeric_limits<double>::infinity()),
         testsupport::styleSentence},
        {"font NaN", fontSize(std::numeric_limits<double>::quiet_NaN()),
         testsupport::styleSentence},
        {"format of 255 units", code(std::string(255, '0')), "(no error)"},
        {"format of 256 units", code(std::string(256, '0')), testsupport::styleSentence},
        {"format of 254 astral units and one", code(astral + "0"), "(no error)"},
        {"format of 256 astral units", code(astral + "\xF0\x9F\x98\x80"),
         testsupport::styleSentence},
        {"format with a tab", code("0\t0"), "(no error)"},
        {"format with line feed and return", code("0\r\n0"), "(no error)"},
        {"format with U+0001", code("0\x01"), testsupport::styleSentence},
        {"rotation 180", rotation(180), "(no error)"},
        {"rotation 255", rotation(255), "(no error)"},
        {"rotation 181", rotation(181), testsupport::rotationSentence},
        {"rotation 254", rotation(254), testsupport::rotationSentence},
        {"rotation -1", rotation(-1), testsupport::rotationSentence},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CellStyle style;
        c.change(style);
        const ExcelDocument document = ExcelDocument::initFromWorkbook(workbookWithStyle(style));
        EXPECT_EQ(excelErrorSentence([&] { detail::DocumentInternals::validateStyles(document); },
                                     ExcelError::Kind::invalidInput),
                  c.sentence);
    }
}

// Rows, columns and named styles are visited too; cells come first, row by row, so with
// several faults the sentence is always that of the first cell.
TEST(ExcelDocumentValidateStyles, VisitsEveryStyleInOrder) {
    // The two faults lead to different sentences, so the sentence reveals which style was reached
    // first.
    CellStyle badFont;
    badFont.font.size = 500;
    CellStyle badRotation;
    badRotation.alignment.textRotation = 200;

    Workbook rows = Workbook::initDefault();
    // The fault sits only in the dimensions of row 3; no cell carries it, so a check limited to
    // cells would find nothing.
    rows.modifySheet(std::size_t(0), [&](zedaridev::Sheet &sheet) {
        zedaridev::RowDimension row;
        row.style = badRotation;
        sheet.setRowDimensions({{3, row}});
    });
    Workbook columns = Workbook::initDefault();
    columns.modifySheet(std::size_t(0), [&](zedaridev::Sheet &sheet) {
        zedaridev::ColumnDimension column;
        column.style = badFont;
        sheet.setColumnDimensions({{2, column}});
    });
    Workbook named = Workbook::initDefault();
    zedaridev::NamedStyle style = zedaridev::NamedStyle::normal();
    style.name = "Odd";
    // No cell, row or column refers to this named style, so it is found only if the workbook's own
    // list of styles is visited.
    style.style = badRotation;
    named.setNamedStyle(style);
    Workbook ordered = Workbook::initDefault();
    ordered.addSheet("Second");
    ordered.modifySheet(std::size_t(0), [&](zedaridev::Sheet &sheet) {
        // The bad font goes into A2 first and the bad rotation into E1 second. Row by row, E1
        // comes before A2, so the rotation sentence is expected. Going column by column, in order
        // of insertion or from the second sheet would each meet a bad font first and give the
        // other sentence.
        sheet.setCell(zedaridev::Cell(zedaridev::CellValue::fromInputText("x"), badFont), 2, 1);
        sheet.setCell(zedaridev::Cell(zedaridev::CellValue::fromInputText("x"), badRotation), 1, 5);
    });
    ordered.modifySheet(std::size_t(1), [&](zedaridev::Sheet &sheet) {
        sheet.setCell(zedaridev::Cell(zedaridev::CellValue::fromInputText("x"), badFont), 1, 1);
    });

    EXPECT_EQ(excelErrorSentence(
                  [&] {
                      detail::DocumentInternals::validateStyles(
                          ExcelDocument::initFromWorkbook(rows));
                  },
                  ExcelError::Kind::invalidInput),
              testsupport::rotationSentence);
    EXPECT_EQ(excelErrorSentence(
                  [&] {
                      detail::DocumentInternals::validateStyles(
                          ExcelDocument::initFromWorkbook(columns));
                  },
                  ExcelError::Kind::invalidInput),
              testsupport::styleSentence);
    EXPECT_EQ(excelErrorSentence(
                  [&] {
                      detail::DocumentInternals::validateStyles(
                          ExcelDocument::initFromWorkbook(named));
                  },
                  ExcelError::Kind::invalidInput),
              testsupport::rotationSentence);
    EXPECT_EQ(excelErrorSentence(
                  [&] {
                      detail::DocumentInternals::validateStyles(
                          ExcelDocument::initFromWorkbook(ordered));
                  },
                  ExcelError::Kind::invalidInput),
              testsupport::rotationSentence);
}

TEST(ExcelDocumentConvert, NonCSVDocumentComesBackUnchanged) {
    const ExcelDocument document = openedDocument(workbookParts({""}));
    const ExcelDocument converted = document.convertedToXLSX();
    EXPECT_FALSE(converted.isChanged());
    ASSERT_TRUE(detail::DocumentInternals::originalData(converted));
    // The source bytes come along by identity, so a save of the converted document still returns
    // the file as it was opened.
    EXPECT_TRUE(detail::DocumentInternals::originalData(converted)->identity(
        *detail::DocumentInternals::originalData(document)));
    EXPECT_EQ(converted.format(), SheetFormat::xlsx);
}

TEST(ExcelDocumentConvert, CSVDocumentWithPackageBecomesXLSX) {
    ExcelDocument document = openedDocument(workbookParts({""}));
    // Both formats are set to CSV while the package from opening stays, which gives a CSV document
    // that already has a package.
    detail::DocumentInternals::setFormat(document, SheetFormat::csv);
    testsupport::Fields::originalFormat(document) = SheetFormat::csv;
    const ExcelDocument converted = document.convertedToXLSX();
    EXPECT_EQ(converted.format(), SheetFormat::xlsx);
    EXPECT_EQ(detail::DocumentInternals::originalFormat(converted), SheetFormat::xlsx);
    // The source bytes must go, as they belong to the document before conversion. Together with
    // the changed flag below, this makes the next save write the package instead of returning old
    // bytes.
    EXPECT_FALSE(detail::DocumentInternals::originalData(converted)
                 || detail::DocumentInternals::csvLayout(converted));
    EXPECT_TRUE(converted.isChanged());
    // It now saves through its package.
    EXPECT_NO_THROW((void)converted.save());
}

} // namespace
} // namespace excelengine

namespace excelengine {
namespace {

// A document made from a model has no source bytes: it is written by the codec and read back;
// its first gated edit gives it a package in its own format, CSV as XLSX.
TEST(ExcelDocumentNewWorkbook, SavesThroughTheWriterAndGetsAPackageAtTheGate) {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.addSheet("Second");
    workbook.modifySheet(std::size_t(1), [](zedaridev::Sheet &sheet) {
        // Row 2, column 3 is C2. Unequal numbers on the second sheet would expose swapped
        // coordinates or a mixed-up sheet.
        sheet.setValue(zedaridev::CellValue::integer(7), 2, 3);
    });
    const ExcelDocument document = ExcelDocument::initFromWorkbook(workbook);
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    EXPECT_EQ(reopened.workbook().sheetNames(), (std::vector<std::string>{"Sheet1", "Second"}));
    EXPECT_EQ(reopened.workbook().sheets[1].value(2, 3)->integerValue(), 7);

    ExcelDocument original = document;
    // Constructing the edit is enough to pass the gate and build the package. Nothing is committed
    // here; the test looks only at the working document.
    const PackageEdit gate(original);
    const ExcelDocument &edited = gate.working();
    ASSERT_TRUE(detail::DocumentInternals::package(edited));
    // The package was generated, so there are no source bytes that an unchanged save could return.
    EXPECT_FALSE(detail::DocumentInternals::originalData(edited));
    EXPECT_TRUE(detail::DocumentInternals::sourceNamespacesChecked(edited));
    EXPECT_EQ(detail::DocumentInternals::locateWorkbookParts(edited).sheetPaths.size(), 2u);

    // Taken from the untouched document and not from the one used above, so this gate also has to
    // build its package from the model.
    ExcelDocument csvDocument = document;
    detail::DocumentInternals::setFormat(csvDocument, zedaridev::SheetFormat::csv);
    testsupport::Fields::originalFormat(csvDocument) = zedaridev::SheetFormat::csv;
    const PackageEdit csvGate(csvDocument);
    const ExcelDocument &csv = csvGate.working();
    ASSERT_TRUE(detail::DocumentInternals::package(csv));
    EXPECT_EQ(csv.format(), zedaridev::SheetFormat::csv);
    EXPECT_EQ(detail::DocumentInternals::originalFormat(csv), zedaridev::SheetFormat::csv);
    // The document keeps CSV as its format, yet its package is a real XLSX. Writing the package
    // out and opening it again lets its own content types answer.
    EXPECT_EQ(
        ExcelDocument::initFromPackage(detail::DocumentInternals::package(csv)->write()).format(),
        zedaridev::SheetFormat::xlsx);
}

} // namespace
} // namespace excelengine
