/*
 * Exercises how spreadsheet files are opened, named, saved and refused through `WorkbookFile`.
 * `read` turns bytes, a file name and a content type into a document, `write` turns it back into
 * bytes without altering the file object, and both report failure as a `WorkbookIOError` with a
 * plain sentence and optional technical details. Saved bytes are checked by comparing them or by
 * reopening them in the engine and evaluating cells. Window edits run through a binding to the
 * file, with an `EditorState` keeping the revision and any error. Most inputs are built in memory;
 * tests that need corpus files skip when one is absent.
 */
#include "Tavelle/document/WorkbookFile.h"

#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

using excelengine::ExcelDocument;
using tavelle::EditorError;
using tavelle::WorkbookContentType;
using tavelle::WorkbookFile;
using tavelle::WorkbookIOError;
using tavelle::WorkbookPendingEdit;
using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::CellRef;

/// A saved one-sheet XLSX with 1 in A1 and "two" in B1, read back as a file.
WorkbookFile readXLSXFixture() {
    // Saving and reading back, instead of wrapping the new document directly, gives a file that
    // counts as unchanged, so tests can tell whether a later step altered it.
    ExcelDocument made =
        ExcelDocument::initFromWorkbook(zedaridev::Workbook({zedaridev::Sheet("Numbers")}));
    made.editCells(0, {{CellRef(1, 1), "1"}, {CellRef(1, 2), "two"}});
    return WorkbookFile::read(made.save(), "numbers.xlsx", WorkbookContentType::xlsx);
}

// Four cells in two rows: "a" and "b" in the first, 1 and 2 in the second, so B2 holds 2.
WorkbookFile readCSVFixture() {
    return WorkbookFile::read(ByteBuffer::copyOf("a,b\n1,2\n"), "data.csv",
                              WorkbookContentType::csv);
}

// Reopens the bytes with the engine instead of `WorkbookFile`, so a check on a save doesn't depend
// on the reader under test. A cell without a value gives an empty string. Only the first sheet,
// index 0, is read.
std::string cellText(const ByteBuffer &xlsx, CellRef cell) {
    const ExcelDocument document = ExcelDocument::initFromPackage(xlsx);
    excelengine::FormulaEvaluator::Session session(document.workbook());
    const auto value = session.value(cell.row, cell.column, 0);
    return value ? value->displayText() : std::string();
}

// Takes the expected text from the error itself, so tables that use it check which refusal was
// given and not how it is worded.
std::string sentenceOf(EditorError::Case errorCase) {
    return EditorError(errorCase).description();
}

TEST(WorkbookFile, ChoosesTheContentTypeByExtensionIgnoringCase) {
    // XLSX is the answer for an unknown extension and for no extension at all. The name "csv" has
    // no dot, so it is a bare name and not a CSV file.
    const std::vector<std::pair<std::string, WorkbookContentType>> cases = {
        {"data.csv", WorkbookContentType::csv},     {"DATA.CSV", WorkbookContentType::csv},
        {"macros.XlsM", WorkbookContentType::xlsm}, {"book.xlsx", WorkbookContentType::xlsx},
        {"notes.txt", WorkbookContentType::xlsx},   {"", WorkbookContentType::xlsx},
        {"csv", WorkbookContentType::xlsx},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(tavelle::contentTypeForFileName(name), type) << name;
    EXPECT_EQ(tavelle::typeIdentifier(WorkbookContentType::xlsm),
              "org.openxmlformats.spreadsheetml.sheet.macroenabled");
}

// The name a save writes is decided from what was typed before anything is asked about it:
// before, "report" was asked about as "report" and written as "report.xlsx", over a workbook of
// that name; "book.csv" became "book.csv.xlsx" and "book." "book..xlsx".
TEST(WorkbookFile, SavedNameEndsInTheWrittenTypesExtensionOnce) {
    using Type = WorkbookContentType;
    // The types a save panel offers. With a single entry the typed extension can't change the
    // format; with two, it can.
    const std::vector<Type> workbook = {Type::xlsx};
    const std::vector<Type> macros = {Type::xlsm};
    const std::vector<Type> csv = {Type::csv, Type::xlsx};
    // `offered` is a reference, so the lists above must outlive the cases. An empty `saved` means
    // that the typed text leaves no usable name.
    struct Case {
        std::string typed;
        Type chosen;
        const std::vector<Type> &offered;
        std::optional<tavelle::SavedName> saved;
    };
    // An offered extension that was typed wins over the chosen type: "book.xlsx" with CSV chosen
    // is saved as XLSX. One that is not offered is replaced, so "book.xlsm" becomes "book.csv". An
    // unknown ending belongs to the name, so "2024.01" becomes "2024.01.xlsx". Letter case is kept
    // when the typed ending already fits, as in "Report.XLSX".
    const std::vector<Case> cases = {
        {"report", Type::xlsx, workbook, {{"report.xlsx", Type::xlsx}}},
        {"report.xlsx", Type::xlsx, workbook, {{"report.xlsx", Type::xlsx}}},
        {"Report.XLSX", Type::xlsx, workbook, {{"Report.XLSX", Type::xlsx}}},
        {"book.csv", Type::xlsx, workbook, {{"book.xlsx", Type::xlsx}}},
        {"book.xlsx.xlsx", Type::xlsx, workbook, {{"book.xlsx", Type::xlsx}}},
        // Every repetition goes, not one: before, "tri.xlsx.xlsx.xlsx" was "tri.xlsx.xlsx".
        {"tri.xlsx.xlsx.xlsx", Type::xlsx, workbook, {{"tri.xlsx", Type::xlsx}}},
        {"tri.XLSX.xlsx", Type::xlsx, workbook, {{"tri.xlsx", Type::xlsx}}},
        {"tri.xlsx. .xlsx", Type::xlsx, workbook, {{"tri.xlsx", Type::xlsx}}},
        {"tri.xlsx.xlsx.csv", Type::xlsx, workbook, {{"tri.xlsx", Type::xlsx}}},
        {"tri.csv.csv", Type::xlsx, csv, {{"tri.csv", Type::csv}}},
        {"book .xlsx", Type::xlsx, workbook, {{"book .xlsx", Type::xlsx}}},
        {"book.xlsx.csv", Type::xlsx, workbook, {{"book.xlsx", Type::xlsx}}},
        {"data.csv.xlsx", Type::xlsx, workbook, {{"data.csv.xlsx", Type::xlsx}}},
        {"book.", Type::xlsx, workbook, {{"book.xlsx", Type::xlsx}}},
        {"book ", Type::xlsx, workbook, {{"book.xlsx", Type::xlsx}}},
        {"book. .", Type::xlsx, workbook, {{"book.xlsx", Type::xlsx}}},
        {"book..csv", Type::xlsx, workbook, {{"book.xlsx", Type::xlsx}}},
        {"book.xlsx.", Type::xlsx, workbook, {{"book.xlsx", Type::xlsx}}},
        {"2024.01", Type::xlsx, workbook, {{"2024.01.xlsx", Type::xlsx}}},
        {"book.xlsx", Type::xlsm, macros, {{"book.xlsm", Type::xlsm}}},
        {"book.xlsm", Type::xlsm, macros, {{"book.xlsm", Type::xlsm}}},
        {"book", Type::xlsm, macros, {{"book.xlsm", Type::xlsm}}},
        {"book.xlsx", Type::csv, csv, {{"book.xlsx", Type::xlsx}}},
        {"book.CSV", Type::xlsx, csv, {{"book.CSV", Type::csv}}},
        {"book.xlsm", Type::csv, csv, {{"book.csv", Type::csv}}},
        {"book", Type::csv, csv, {{"book.csv", Type::csv}}},
        {" .. ", Type::xlsx, workbook, std::nullopt},
        {".xlsx", Type::xlsx, workbook, std::nullopt},
        {"..csv", Type::xlsx, workbook, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Name and type are compared together, since a right name paired with the wrong type would
        // write one format under the extension of another.
        EXPECT_EQ(tavelle::savedName(c.typed, c.chosen, c.offered), c.saved);
    }
    // The name a panel proposes follows the same rule.
    EXPECT_EQ(tavelle::proposedFileName("data", Type::xlsx), "data.xlsx");
    // Repeated extensions are removed whatever their letter case, and the single one put back is
    // in lower case.
    EXPECT_EQ(tavelle::proposedFileName("data.XLSX.xlsx", Type::xlsx), "data.xlsx");
    EXPECT_EQ(tavelle::withoutExtension("data.xlsx.XLSX", Type::xlsx), "data");
}

TEST(WorkbookFile, ReadsCSVAsOneSheetNamedAfterTheFile) {
    const WorkbookFile named = readCSVFixture();
    EXPECT_TRUE(named.wasReadFromFile);
    // A file that was just read carries no draft, so writing it at once adds nothing to the
    // document.
    EXPECT_FALSE(named.pendingEdit);
    EXPECT_EQ(named.document.format(), zedaridev::SheetFormat::csv);
    ASSERT_EQ(named.document.workbook().sheets.size(), 1u);
    const zedaridev::Sheet &sheet = named.document.workbook().sheets[0];
    EXPECT_EQ(sheet.name, "data");
    // CSV text carries no sizes, so these defaults are set when the file is read.
    EXPECT_EQ(sheet.sheetFormat.defaultColumnWidth, 16.0);
    EXPECT_EQ(sheet.sheetFormat.defaultRowHeight, 28.0);

    // Neither name has anything before an extension: the first is empty, the second is only ".csv"
    // in a folder. The sheet must still get a name.
    for (const std::string name : {"", "folder/.csv"}) {
        const WorkbookFile unnamed =
            WorkbookFile::read(ByteBuffer::copyOf("x\n"), name, WorkbookContentType::csv);
        EXPECT_FALSE(unnamed.document.workbook().sheets[0].name.empty()) << name;
    }
    EXPECT_EQ(WorkbookFile::read(ByteBuffer::copyOf("x\n"), "", WorkbookContentType::csv)
                  .document.workbook()
                  .sheets[0]
                  .name,
              "Sheet1");
}

TEST(WorkbookFile, ReportsABadPackageAsOneLocalizedError) {
    // A local header and nothing a directory can be found in.
    const ByteBuffer notAPackage = ByteBuffer::copyOf(std::string("PK\x03\x04", 4) + "damaged");
    // Holds the engine's own wording for the same bytes, taken at run time so that the test
    // doesn't depend on how the engine phrases it.
    std::string layerSentence;
    try {
        (void)ExcelDocument::initFromPackage(notAPackage);
    } catch (const std::exception &error) {
        layerSentence = error.what();
    }
    // Had the engine accepted the bytes, the sentence would be empty and the comparison with the
    // details below would prove nothing.
    ASSERT_FALSE(layerSentence.empty());
    try {
        (void)WorkbookFile::read(notAPackage, "book.xlsx", WorkbookContentType::xlsx);
        // `FAIL` records the failure and returns from the test. It doesn't throw, so the handler
        // below can't swallow it.
        FAIL() << "a text file opened as a package";
    } catch (const WorkbookIOError &error) {
        EXPECT_EQ(error.message(),
                  "The file is damaged or incomplete and cannot be opened. If it was copied or "
                  "downloaded, copy it again; otherwise open it in the program that made it and "
                  "save it again.");
        // The engine's sentence is kept whole as the details, while the message shown to the user
        // is the plain text above.
        EXPECT_EQ(error.details(), layerSentence);
    }
}

/// An OLE2 compound file of 1 KiB; with `encrypted` it holds the stream name of an encrypted
/// package, in UTF-16LE as a directory entry has it.
std::string compoundFile(bool encrypted) {
    std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The signature is padded to 512 bytes so that the stream name, when there is one, starts in
    // the second half of the file.
    bytes.resize(512, '\0');
    if (encrypted)
        for (const char c : std::string_view("EncryptedPackage")) {
            // Each ASCII character is followed by a zero byte, its high half in UTF-16LE. The 16
            // characters of the name take 32 bytes, at offsets 512 to 543.
            bytes += c;
            bytes += '\0';
        }
    // Both variants end at 1,024 bytes, so they differ in the stream name and not in length.
    bytes.resize(1024, '\0');
    return bytes;
}

// Takes the list by value, so moving out of the entries leaves the caller's own list intact.
// Entries are added in the order given, which puts "mimetype" first in the OpenDocument case.
std::string package(std::vector<std::pair<std::string, std::string>> entries) {
    zedaridev::testsupport::TestArchive archive;
    for (auto &[name, data] : entries) {
        zedaridev::testsupport::TestEntry entry;
        entry.name = std::move(name);
        entry.data = std::move(data);
        archive.entries.push_back(std::move(entry));
    }
    return archive.build();
}

TEST(WorkbookFile, NamesFilesOfOtherKindsBeforeReadingThem) {
    // The content decides, not the name: compound-file bytes are refused even when passed as
    // "old.csv" with the CSV type, and CSV text passed as a workbook is refused instead of being
    // read as CSV.
    const struct {
        const char *name;
        // A `std::string` and not a C string, because several inputs contain zero bytes. Those
        // literals are built with an explicit length, 9 for the binary bytes, or they would end at
        // the first zero.
        std::string bytes;
        const char *fileName;
        WorkbookContentType type;
        const char *sentence;
    } cases[] = {
        {"legacy workbook", compoundFile(false), "old.xls", WorkbookContentType::xlsx,
         "This file is a legacy Excel workbook (.xls), which cannot be opened. Save it as .xlsx "
         "first."},
        {"password-protected workbook", compoundFile(true), "locked.xlsx",
         WorkbookContentType::xlsx,
         "This file is a password-protected workbook. Remove the password, save the file again "
         "and open that copy."},
        {"legacy workbook named .csv", compoundFile(false), "old.csv", WorkbookContentType::csv,
         "This file is a legacy Excel workbook (.xls), which cannot be opened. Save it as .xlsx "
         "first."},
        {"OpenDocument spreadsheet",
         package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                  {"content.xml", "<office:document-content/>"}}),
         "sheet.ods", WorkbookContentType::xlsx,
         "This file is an OpenDocument spreadsheet (.ods), which cannot be opened. Save it as "
         ".xlsx first."},
        {"text document package",
         package({{"[Content_Types].xml",
                   "<Types><Override PartName=\"/word/document.xml\" ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                   "</Types>"}}),
         "letter.xlsx", WorkbookContentType::xlsx,
         "This file is a text document or a presentation, not a workbook, and cannot be opened."},
        {"binary workbook",
         package(
             {{"[Content_Types].xml", "<Types><Default Extension=\"bin\" ContentType=\"application/"
                                      "vnd.ms-excel.sheet.binary.macroEnabled.main\"/></Types>"},
              {"xl/workbook.bin", std::string("\x83\x01\x00", 3)}}),
         "book.xlsb", WorkbookContentType::xlsx,
         "This file is an Excel binary workbook (.xlsb), which cannot be opened. Save it as .xlsx "
         "first."},
        {"package of no known kind", package({{"notes.txt", "hello"}}), "archive.xlsx",
         WorkbookContentType::xlsx,
         "This file is not an Excel workbook (XLSX or XLSM) or a CSV file, and cannot be opened."},
        {"binary bytes", std::string("\x01\x02\x03\x00\xFF\xFE\x10\x11\x12", 9), "data.bin",
         WorkbookContentType::xlsx,
         "This file is not an Excel workbook (XLSX or XLSM) or a CSV file, and cannot be opened."},
        {"text named as a workbook", "a,b\n1,2\n", "table.xlsx", WorkbookContentType::xlsx,
         "This file is not an Excel workbook (XLSX or XLSM) or a CSV file, and cannot be opened."},
        {"empty workbook file", "", "empty.xlsx", WorkbookContentType::xlsx,
         "This file is empty and cannot be opened."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)WorkbookFile::read(ByteBuffer::copyOf(c.bytes), c.fileName, c.type);
            // Unlike `FAIL`, this lets the loop go on, so one file that opens by mistake doesn't
            // hide the results of the remaining cases.
            ADD_FAILURE() << "opened";
        } catch (const WorkbookIOError &error) {
            EXPECT_EQ(error.message(), c.sentence);
        }
    }
    // An empty CSV file is an empty sheet.
    EXPECT_EQ(WorkbookFile::read(ByteBuffer(), "empty.csv", WorkbookContentType::csv)
                  .document.workbook()
                  .sheets.size(),
              1u);
}

TEST(WorkbookFile, SavesOnlyInTheFormatsEachDocumentCanKeep) {
    // The fields are the document, no pending edit, and false for having been read from a file,
    // which makes this a new, unsaved workbook.
    WorkbookFile fresh{
        ExcelDocument::initFromWorkbook(zedaridev::Workbook({zedaridev::Sheet("Sheet1")})),
        std::nullopt, false};
    WorkbookFile macro = readXLSXFixture();
    // Marks an ordinary XLSX document as macro-enabled. That is enough for the refusals below,
    // which depend on the document's format and need no real macros.
    excelengine::detail::DocumentInternals::setFormat(macro.document, zedaridev::SheetFormat::xlsm);
    const WorkbookFile csv = readCSVFixture();
    const WorkbookFile xlsx = readXLSXFixture();

    // `file` points at the locals above, and an empty `refusal` means that the save must succeed.
    struct Case {
        const char *label;
        const WorkbookFile *file;
        WorkbookContentType type;
        std::optional<EditorError::Case> refusal;
    };
    // The refusal follows the document's own format, not the target: saving as CSV gives
    // `wrongFormat` for an XLSX workbook and `macroFormat` for an XLSM one. CSV is the one source
    // here that may change format, and only to XLSX.
    const std::vector<Case> cases = {
        {"new as CSV", &fresh, WorkbookContentType::csv, EditorError::Case::wrongFormat},
        {"new as XLSM", &fresh, WorkbookContentType::xlsm, EditorError::Case::wrongFormat},
        {"new as XLSX", &fresh, WorkbookContentType::xlsx, std::nullopt},
        {"XLSX as XLSM", &xlsx, WorkbookContentType::xlsm, EditorError::Case::wrongFormat},
        {"XLSX as CSV", &xlsx, WorkbookContentType::csv, EditorError::Case::wrongFormat},
        {"XLSM as XLSX", &macro, WorkbookContentType::xlsx, EditorError::Case::macroFormat},
        {"XLSM as CSV", &macro, WorkbookContentType::csv, EditorError::Case::macroFormat},
        {"CSV as XLSM", &csv, WorkbookContentType::xlsm, EditorError::Case::csvFormat},
        {"CSV as CSV", &csv, WorkbookContentType::csv, std::nullopt},
        {"CSV as XLSX", &csv, WorkbookContentType::xlsx, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.refusal) {
            try {
                (void)c.file->write(c.type);
                ADD_FAILURE() << "saved";
            } catch (const WorkbookIOError &error) {
                EXPECT_EQ(error.message(), sentenceOf(*c.refusal));
            }
        } else {
            EXPECT_NO_THROW((void)c.file->write(c.type));
        }
    }
    // Fixes the wording of one refusal literally, since the table compares messages with text
    // taken from the same error type.
    EXPECT_EQ(sentenceOf(EditorError::Case::wrongFormat),
              "Save this workbook in its original XLSX format.");

    // The conversion is the saved copy's alone.
    const ByteBuffer converted = csv.write(WorkbookContentType::xlsx);
    // B2 is the 2 in the second line of the CSV text, so the converted package is checked for
    // content and not just for having been written.
    EXPECT_EQ(cellText(converted, CellRef(2, 2)), "2");
    EXPECT_EQ(csv.document.format(), zedaridev::SheetFormat::csv);
}

TEST(WorkbookFile, SavesAnUnchangedDocumentAsTheBytesItWasReadFrom) {
    // The CRLF line ends make a rewrite visible: output put together again with plain line feeds
    // would differ from these bytes.
    const ByteBuffer csvBytes = ByteBuffer::copyOf("name,count\r\nfig,3\r\n");
    EXPECT_EQ(WorkbookFile::read(csvBytes, "f.csv", WorkbookContentType::csv)
                  .write(WorkbookContentType::csv),
              csvBytes);
    const std::filesystem::path macroPath =
        zedaridev::testsupport::corpusPath() / "sheetjs-test_files" / "number_format.xlsm";
    const std::string macroBytes = zedaridev::testsupport::readFileBytes(macroPath);
    // An empty result is taken to mean that the file is absent. The CSV half above has already run
    // by then, so a skip leaves out only the macro workbook.
    if (macroBytes.empty())
        GTEST_SKIP() << "no corpus file " << macroPath;
    const WorkbookFile macro = WorkbookFile::read(ByteBuffer::copyOf(macroBytes),
                                                  "number_format.xlsm", WorkbookContentType::xlsm);
    // Compares every byte of the package. Rebuilding it with the same cells but other compression
    // or part order would fail here.
    EXPECT_EQ(macro.write(WorkbookContentType::xlsm), ByteBuffer::copyOf(macroBytes));
}

TEST(WorkbookFile, WritesThePendingEditIntoTheSavedCopyOnly) {
    WorkbookFile file = readXLSXFixture();
    // The values go by position: sheet index, cell, typed text, rich text runs in the fourth
    // place, flags in the fifth and the selected range in the last. Empty braces leave a field
    // unset.
    file.pendingEdit = WorkbookPendingEdit{0, CellRef(3, 1), "typed", {}, {}, {}, {}};
    const ByteBuffer saved = file.write(WorkbookContentType::xlsx);
    EXPECT_EQ(cellText(saved, CellRef(3, 1)), "typed");
    EXPECT_EQ(cellText(saved, CellRef(1, 1)), "1");
    // Saving must not commit the draft. The document stays unchanged and the edit stays pending,
    // so the user can go on typing or cancel after a save.
    EXPECT_FALSE(file.document.isChanged());
    ASSERT_TRUE(file.pendingEdit);
    EXPECT_EQ(file.pendingEdit->input, "typed");

    // Over a selection under flags: only the flagged rows of the range.
    file.pendingEdit = WorkbookPendingEdit{
        0, CellRef(5, 1), "7", {}, tavelle::FlagSet{5, 7}, {}, CellRange(5, 1, 7, 2)};
    const ByteBuffer filled = file.write(WorkbookContentType::xlsx);
    // The range is A5:B7 and the flags are 5 and 7, so those two rows are filled across both
    // columns. Row 6 lies inside the range but carries no flag and stays empty.
    EXPECT_EQ(cellText(filled, CellRef(5, 2)), "7");
    EXPECT_EQ(cellText(filled, CellRef(7, 1)), "7");
    EXPECT_EQ(cellText(filled, CellRef(6, 1)), "");

    // Rows 1 to 100001 in one column make 100,001 cells, one more than the limit in the message.
    file.pendingEdit =
        WorkbookPendingEdit{0, CellRef(1, 1), "x", {}, {}, {}, CellRange(1, 1, 100001, 1)};
    try {
        (void)file.write(WorkbookContentType::xlsx);
        FAIL() << "saved 100,001 cells";
    } catch (const WorkbookIOError &error) {
        EXPECT_EQ(error.message(), "Select up to 100,000 cells for this operation.");
    }
}

TEST(WorkbookFile, RefusesABoldPendingEditInACSVFileAndLeavesTheFile) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "tavelle-bold-pending.csv";
    const std::string original = "a,b\n1,2\n";
    {
        // The inner scope closes the stream, which puts the bytes on disk before the file is read
        // again.
        std::ofstream out(path, std::ios::binary);
        out << original;
    }
    // The document is read from the string in memory; the path serves here as its name. The file
    // on disk is there to show whether a failed save touches it.
    WorkbookFile file =
        WorkbookFile::read(ByteBuffer::copyOf(original), path.string(), WorkbookContentType::csv);
    zedaridev::TextRun bold;
    bold.text = "loud";
    // `font` is optional and needs a value before its bold flag can be set.
    bold.font = zedaridev::Font();
    bold.font->bold = true;
    file.pendingEdit = WorkbookPendingEdit{0, CellRef(1, 1), "loud", std::vector{bold}, {}, {}, {}};

    // The layer's own refusal of the same edit, as a save would meet it.
    ExcelDocument edited = file.document;
    // Works on a copy, so the engine's refusal can be provoked without touching `file`, which must
    // still hold its edit only as pending.
    edited.editRichTextCell(0, 1, 1, {bold});
    std::string layerSentence;
    try {
        (void)edited.save();
    } catch (const std::exception &error) {
        layerSentence = error.what();
    }
    // If the engine had saved the bold text, there would be no refusal to compare with, so the
    // test stops here.
    ASSERT_FALSE(layerSentence.empty()) << "the layer saved rich text as CSV";

    // What the document scene does: write the file only with the bytes of a successful save.
    try {
        // The order matters: opening the output stream empties the file on disk. `write` has to
        // return its bytes first, so that when it throws, the stream is never opened and the old
        // content survives.
        const ByteBuffer bytes = file.write(WorkbookContentType::csv);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        FAIL() << "rich text saved as CSV";
    } catch (const WorkbookIOError &error) {
        // The save must report the engine's own refusal in its localized form, not a general
        // sentence about failed saves.
        EXPECT_EQ(error.message(), tavelle::localizedDiagnostic(layerSentence));
    }
    EXPECT_EQ(zedaridev::testsupport::readFileBytes(path), original);
    std::filesystem::remove(path);
}

TEST(WorkbookFile, ConcurrentSavesWhileTheWindowEdits) {
    WorkbookFile file = readXLSXFixture();
    tavelle::EditorState state;
    state.display().setIsEditMode(true);
    const auto binding = tavelle::WorkbookBinding::to(file);
    // Copied before the first edit, so the saver keeps seeing the original 1 in A1 while the
    // window changes `file`. The thread never touches `file` itself.
    const WorkbookFile snapshot = file;
    // Both variables are shared between the two threads: `done` tells the saver to stop, `saves`
    // tells the editing loop that a save has ended.
    std::atomic<bool> done = false;
    std::atomic<int> saves = 0;
    std::thread saver([&] {
        while (!done) {
            EXPECT_EQ(cellText(snapshot.write(WorkbookContentType::xlsx), CellRef(1, 1)), "1");
            ++saves;
            // Wakes the editing loop if it is waiting for the first save. Without this call it
            // might never notice that the count has changed.
            saves.notify_all();
        }
    });
    // Halfway through, the edits wait until a save has ended, so saves and edits overlap
    // however the threads are scheduled: on a loaded machine all 40 edits could end before the
    // first write did.
    for (int index = 1; index <= 40; ++index) {
        // Row `index` gets twice its number: the first pass puts 2 in A1, the last puts 80 in A40.
        performSetCellInputs(state, binding, 0, {{CellRef(index, 1), std::to_string(index * 2)}});
        // `wait(0)` blocks only while the count is still 0. If a save has already ended, it
        // returns at once.
        if (index == 20)
            saves.wait(0);
    }
    // Has to come before `join`, since the saver loops until it sees the flag.
    done = true;
    saver.join();
    // One revision for each of the 40 edits, so none was lost or counted twice while saves were
    // running.
    EXPECT_EQ(state.history().revision().get(), 40);
    // The live file now gives 2 in A1, where the snapshot gave 1 throughout. The copy and the
    // edited file did not share their changes.
    EXPECT_EQ(cellText(file.write(WorkbookContentType::xlsx), CellRef(1, 1)), "2");
}

} // namespace

namespace {

// Insert Row on the first sheet of real workbooks that hold what the edit cannot update: the
// refusal names it in words, where a sheet holds it, and keeps the part for its details.
TEST(WorkbookFile, StructuralRefusalsNameWhatBlocksThemInWords) {
    // The fixed beginning and end of each sentence. The cases supply the middle, which names the
    // obstacle and, for some of them, the sheet that holds it.
    const std::string rows = "Rows and columns cannot be inserted or deleted because this "
                             "workbook has ";
    const std::string tail =
        ", which this editor cannot update safely. Values and formatting can still be edited.";
    // `file` is a path relative to the corpus. `details` is the text that may name a package part,
    // which `sentence` must not do.
    struct Case {
        std::string file;
        std::string sentence;
        std::string details;
    };
    const Case cases[] = {
        {"sheetjs-test_files/comments_stress_test.xlsx",
         rows + "notes on the sheet “Sheet4”" + tail, "Package part: xl/drawings/vmlDrawing4.vml."},
        {"poi/simple-monthly-budget.xlsx", rows + "custom XML data" + tail,
         "Package part: customXml/_rels/item1.xml.rels."},
        {"sheetjs-test_files/metadata_2019.xlsx", rows + "dynamic-array information" + tail,
         "Package part: xl/metadata.xml."},
        {"ClosedXML/two-data-fields.xlsx", rows + "a pivot table on the sheet “Pivot”" + tail,
         "Package part: xl/pivotTables/_rels/pivotTable1.xml.rels."},
        {"ClosedXML/external-refs.xlsx", rows + "an external link" + tail,
         "Package part: xl/externalLinks/externalLink1.xml."},
        {"PhpSpreadsheet/32readwriteLineChart5.xlsx",
         rows + "an unsupported chart extension on the sheet “Sheet1”" + tail,
         "Package part: xl/charts/chart3.xml ({CE6537A1-D6FC-4f65-9D91-7224C49458BB})."},
    };
    for (const Case &c : cases) {
        const std::filesystem::path path = zedaridev::testsupport::corpusPath() / c.file;
        const std::string bytes = zedaridev::testsupport::readFileBytes(path);
        // The first absent file skips the whole test, including the cases after it and the move
        // check at the end.
        if (bytes.empty())
            GTEST_SKIP() << "no corpus file " << path;
        const WorkbookFile file =
            WorkbookFile::read(ByteBuffer::copyOf(bytes), c.file, WorkbookContentType::xlsx);
        tavelle::EditorState state;
        state.display().setIsEditMode(true);
        // The binding needs a file it can change, so the edit runs on a copy of the constant one.
        WorkbookFile bound = file;
        // The refusal doesn't reach the test as an exception. `performEdit` leaves it in the
        // state's history, from where the sentence and the details are read below.
        tavelle::performEdit(state, tavelle::WorkbookBinding::to(bound), false,
                             [](ExcelDocument &document) { document.insertRows(0, 1, 1); });
        // With no error recorded this gives an empty string, so an edit that wrongly succeeds
        // fails the comparison.
        const std::string sentence = state.history().error().peek().value_or("");
        EXPECT_EQ(sentence, c.sentence) << c.file;
        EXPECT_EQ(state.history().errorDetails().peek().value_or(""), c.details) << c.file;
        // The user's sentence must not contain pieces of package paths. They are expected in the
        // details alone.
        for (const std::string_view path : {"xl/", "customXml", ".vml", ".xml"})
            EXPECT_EQ(sentence.find(path), std::string::npos) << c.file;
    }

    // A move of cells says so, from the same finding.
    const std::string bytes = zedaridev::testsupport::readFileBytes(
        zedaridev::testsupport::corpusPath() / "sheetjs-test_files/metadata_2019.xlsx");
    // This workbook is also in the table above, so the loop would already have skipped the test if
    // it were absent.
    ExcelDocument document = ExcelDocument::initFromPackage(ByteBuffer::copyOf(bytes));
    try {
        // Calls the engine directly, so the refusal arrives as an exception and is put into words
        // by the test and not by the editor state.
        document.moveCells(0, CellRange(1, 1, 1, 1), 0, 3, 3);
        ADD_FAILURE() << "the move was made";
    } catch (const std::exception &refusal) {
        EXPECT_EQ(tavelle::localizedErrorSentence(refusal),
                  "Cells cannot be moved because this workbook has dynamic-array information, "
                  "which this editor cannot update safely. Values and formatting can still be "
                  "edited.");
    }
}

} // namespace

namespace {

// A damaged workbook is refused at opening in plain words; the reader's own words (element
// names, byte offsets) stay in the details.
TEST(WorkbookFile, DamagedPackagesAreNamedInPlainWords) {
    // Two sheets, with the damage in the second, so the message has to find the right name and
    // can't just use the first.
    ExcelDocument made = ExcelDocument::initFromWorkbook(
        zedaridev::Workbook({zedaridev::Sheet("Budget"), zedaridev::Sheet("Notes")}));
    // The sheet needs a second cell, because the cut is made at A2.
    made.editCells(1, {{CellRef(1, 1), "kept"}, {CellRef(2, 1), "12"}});
    const ByteBuffer saved = made.save();
    const excelengine::PreservingZIP zip(saved);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string &name : zip.partNames()) {
        const ByteBuffer data = zip.read(name);
        // A copy that can be shortened. Six characters are kept from the start of the match, `<c
        // r="`, so the second sheet's part ends inside an attribute.
        std::string text(reinterpret_cast<const char *>(data.data()), data.size());
        // The second sheet's part cut in the middle of its second cell.
        if (name == "xl/worksheets/sheet2.xml")
            text = text.substr(0, text.find("<c r=\"A2\"") + 6);
        entries.emplace_back(name, std::move(text));
    }
    // The package is built anew around the shortened part, so the ZIP itself is intact and reading
    // fails only at the sheet's XML.
    const std::string cutSheet = package(entries);
    const std::string savedText(reinterpret_cast<const char *>(saved.data()), saved.size());
    struct Case {
        std::string label;
        std::string bytes;
        std::string sentence;
    };
    const std::string again = "Open the file in the program that made it and save it again.";
    // A ZIP keeps its directory at the end, so half a file has none. No part can be found in it,
    // and the message speaks of the file as a whole instead of a sheet.
    const Case cases[] = {
        {"sheet cut in a cell", cutSheet,
         "The sheet “Notes” is damaged and cannot be read. " + again},
        {"ZIP cut in half", savedText.substr(0, savedText.size() / 2),
         "The file is damaged or incomplete and cannot be opened. If it was copied or "
         "downloaded, copy it again; otherwise open it in the program that made it and save it "
         "again."},
    };
    for (const Case &c : cases) {
        try {
            (void)WorkbookFile::read(ByteBuffer::copyOf(c.bytes), "book.xlsx",
                                     WorkbookContentType::xlsx);
            ADD_FAILURE() << c.label << " opened";
        } catch (const WorkbookIOError &error) {
            EXPECT_EQ(error.message(), c.sentence) << c.label;
            // The technical reason stays for the details section.
            EXPECT_TRUE(error.details() && !error.details()->empty()) << c.label;
            // The general lookup for any error must give the same details as the error does
            // itself, since both may feed the same section of the message.
            EXPECT_EQ(tavelle::localizedErrorDetails(error), error.details()) << c.label;
            // Words that belong to the reader's technical reports. Finding one in the message
            // would mean that the text meant for the details had leaked into it.
            for (const std::string_view word : {"malformed", "end tag", "byte", "ZIP", "xl/"})
                EXPECT_EQ(error.message().find(word), std::string::npos) << c.label;
        }
    }
}

} // namespace
