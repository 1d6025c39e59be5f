#include "ExcelEngine/document/ExcelDocument.h"

#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using testsupport::openedDocument;
using testsupport::workbookParts;
using zedaridev::ByteBuffer;
using zedaridev::CellStyle;
using zedaridev::SheetFormat;
using zedaridev::Workbook;

const std::string csvSentence = "The source format must be preserved. CSV files are saved as CSV.";
const std::string conversionSentence =
    "The source format must be preserved. XLSM workbooks cannot be converted to XLSX.";
// A one-sheet workbook whose A1 has `style`.
Workbook workbookWithStyle(const CellStyle &style) {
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
    EXPECT_EQ(document.format, SheetFormat::xlsx);
    EXPECT_EQ(document.originalFormat, SheetFormat::xlsx);
    ASSERT_TRUE(document.package && document.originalData);
    EXPECT_TRUE(document.originalData->identity(bytes));
    EXPECT_FALSE(document.changed);
    EXPECT_FALSE(document.sourceNamespacesChecked);
    EXPECT_EQ(document.workbook.sheets.size(), 1u);
    EXPECT_EQ(document.workbook.sheets[0].value(1, 1)->integerValue(), 5);

    // An XLSM package (by its content types) opens as XLSM.
    parts["[Content_Types].xml"].replace(parts["[Content_Types].xml"].find("sheet.main+xml"), 14,
                                         "sheet.macroEnabled.main+xml");
    EXPECT_EQ(openedDocument(parts).format, SheetFormat::xlsm);
}

TEST(ExcelDocumentOpen, NonPackageBytesFailWithThePackageError) {
    EXPECT_THROW((void)ExcelDocument::initFromPackage(ByteBuffer::copyOf(std::string_view("a,b"))),
                 ExcelError);
}

TEST(ExcelDocumentOpen, NewWorkbookHasNoPackageAndOwnCache) {
    const ExcelDocument a = ExcelDocument::initFromWorkbook(Workbook::initDefault());
    const ExcelDocument b = ExcelDocument::initFromWorkbook(Workbook::initDefault());
    EXPECT_FALSE(a.package || a.originalData || a.csvLayout);
    EXPECT_EQ(a.format, SheetFormat::xlsx);
    EXPECT_FALSE(a.parsedParts.sharesStorage(b.parsedParts));
    const ExcelDocument copy = a;
    EXPECT_TRUE(copy.parsedParts.sharesStorage(a.parsedParts));
}

// Each branch of save, in the order they are taken. The refusals come before any write, so a
// document without a writable model still gets them.
TEST(ExcelDocumentSave, Branches) {
    const ExcelDocument opened =
        openedDocument(workbookParts({R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}));
    testsupport::Parts macroParts = workbookParts({""});
    macroParts["[Content_Types].xml"].replace(
        macroParts["[Content_Types].xml"].find("sheet.main+xml"), 14,
        "sheet.macroEnabled.main+xml");
    const ExcelDocument macro = openedDocument(macroParts);
    struct Case {
        std::string_view name;
        std::function<void(ExcelDocument &)> change;
        const ExcelDocument *start;
        std::string sentence;
    };
    const Case cases[] = {
        {"XLSM saved as XLSX", [](ExcelDocument &d) { d.format = SheetFormat::xlsx; }, &macro,
         conversionSentence},
        {"changed XLSM saved as XLSX",
         [](ExcelDocument &d) {
             d.format = SheetFormat::xlsx;
             d.changed = true;
         },
         &macro, conversionSentence},
        {"XLSX saved as XLSM", [](ExcelDocument &d) { d.format = SheetFormat::xlsm; }, &opened,
         conversionSentence},
        {"as OpenDocument", [](ExcelDocument &d) { d.format = SheetFormat::ods; }, &opened,
         "Saving is supported only as XLSX or XLSM."},
        {"as Numbers", [](ExcelDocument &d) { d.format = SheetFormat::numbers; }, &opened,
         "Saving is supported only as XLSX or XLSM."},
        {"XLSX saved as CSV", [](ExcelDocument &d) { d.format = SheetFormat::csv; }, &opened,
         csvSentence},
        {"CSV document saved as XLSX",
         [](ExcelDocument &d) { d.originalFormat = SheetFormat::csv; }, &opened, csvSentence},
        {"CSV document without layout",
         [](ExcelDocument &d) {
             d.format = SheetFormat::csv;
             d.originalFormat = SheetFormat::csv;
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
    EXPECT_TRUE(document.save().identity(*document.originalData));

    // A changed document writes its package, with the edited part, and reads it back.
    ExcelDocument edited = document;
    PreservingXML sheet = edited.parsedPart("xl/worksheets/sheet1.xml");
    sheet.root.editFirst("v", [](XMLPiece &v) { v.setChild(0, XMLPiece::raw("42")); });
    edited.storePart("xl/worksheets/sheet1.xml", sheet);
    edited.changed = true;
    const ByteBuffer saved = edited.save();
    EXPECT_NE(saved.view(), document.originalData->view());
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    EXPECT_EQ(reopened.workbook.sheets[0].value(1, 1)->integerValue(), 42);
    // Saving left the documents as they were.
    EXPECT_EQ(document.workbook.sheets[0].value(1, 1)->integerValue(), 1);
    EXPECT_TRUE(edited.changed);
}

TEST(ExcelDocumentSave, ReadBackRefusesSheetCountMismatchAndDamagedEntries) {
    const ByteBuffer twoSheets = testsupport::packed(workbookParts({"", ""}));
    EXPECT_NO_THROW(ExcelDocument::validateSavedPackage(twoSheets, 2));
    EXPECT_EQ(excelErrorSentence([&] { ExcelDocument::validateSavedPackage(twoSheets, 3); },
                                 ExcelError::Kind::invalidPackage),
              "Saved worksheet count failed validation.");

    // An entry whose stored CRC is wrong fails the read-back even though the model reads.
    zedaridev::testsupport::TestArchive archive;
    for (const auto &[name, data] : workbookParts({""})) {
        zedaridev::testsupport::TestEntry entry;
        entry.name = name;
        entry.data = data;
        if (name == "xl/styles.xml")
            entry.crc = 0x12345678;
        archive.entries.push_back(entry);
    }
    const ByteBuffer damaged = ByteBuffer::copyOf(std::string_view(archive.build()));
    EXPECT_THROW(ExcelDocument::validateSavedPackage(damaged, 1), ExcelError);
}

TEST(ExcelDocumentSave, NewWorkbookValidatesStylesBeforeWriting) {
    CellStyle style;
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
    for (int i = 0; i < 127; ++i)
        astral += "\xF0\x9F\x98\x80";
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
        EXPECT_EQ(
            excelErrorSentence([&] { document.validateStyles(); }, ExcelError::Kind::invalidInput),
            c.sentence);
    }
}

// Rows, columns and named styles are visited too; cells come first, row by row, so with
// several faults the sentence is always that of the first cell.
TEST(ExcelDocumentValidateStyles, VisitsEveryStyleInOrder) {
    CellStyle badFont;
    badFont.font.size = 500;
    CellStyle badRotation;
    badRotation.alignment.textRotation = 200;

    Workbook rows = Workbook::initDefault();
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
    style.style = badRotation;
    named.setNamedStyle(style);
    Workbook ordered = Workbook::initDefault();
    ordered.addSheet("Second");
    ordered.modifySheet(std::size_t(0), [&](zedaridev::Sheet &sheet) {
        sheet.setCell(zedaridev::Cell(zedaridev::CellValue::fromInputText("x"), badFont), 2, 1);
        sheet.setCell(zedaridev::Cell(zedaridev::CellValue::fromInputText("x"), badRotation), 1, 5);
    });
    ordered.modifySheet(std::size_t(1), [&](zedaridev::Sheet &sheet) {
        sheet.setCell(zedaridev::Cell(zedaridev::CellValue::fromInputText("x"), badFont), 1, 1);
    });

    EXPECT_EQ(excelErrorSentence([&] { ExcelDocument::initFromWorkbook(rows).validateStyles(); },
                                 ExcelError::Kind::invalidInput),
              testsupport::rotationSentence);
    EXPECT_EQ(excelErrorSentence([&] { ExcelDocument::initFromWorkbook(columns).validateStyles(); },
                                 ExcelError::Kind::invalidInput),
              testsupport::styleSentence);
    EXPECT_EQ(excelErrorSentence([&] { ExcelDocument::initFromWorkbook(named).validateStyles(); },
                                 ExcelError::Kind::invalidInput),
              testsupport::rotationSentence);
    EXPECT_EQ(excelErrorSentence([&] { ExcelDocument::initFromWorkbook(ordered).validateStyles(); },
                                 ExcelError::Kind::invalidInput),
              testsupport::rotationSentence);
}

TEST(ExcelDocumentConvert, NonCSVDocumentComesBackUnchanged) {
    const ExcelDocument document = openedDocument(workbookParts({""}));
    const ExcelDocument converted = document.convertedToXLSX();
    EXPECT_FALSE(converted.changed);
    ASSERT_TRUE(converted.originalData);
    EXPECT_TRUE(converted.originalData->identity(*document.originalData));
    EXPECT_EQ(converted.format, SheetFormat::xlsx);
}

TEST(ExcelDocumentConvert, CSVDocumentWithPackageBecomesXLSX) {
    ExcelDocument document = openedDocument(workbookParts({""}));
    document.format = SheetFormat::csv;
    document.originalFormat = SheetFormat::csv;
    const ExcelDocument converted = document.convertedToXLSX();
    EXPECT_EQ(converted.format, SheetFormat::xlsx);
    EXPECT_EQ(converted.originalFormat, SheetFormat::xlsx);
    EXPECT_FALSE(converted.originalData || converted.csvLayout);
    EXPECT_TRUE(converted.changed);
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
        sheet.setValue(zedaridev::CellValue::integer(7), 2, 3);
    });
    const ExcelDocument document = ExcelDocument::initFromWorkbook(workbook);
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    EXPECT_EQ(reopened.workbook.sheetNames(), (std::vector<std::string>{"Sheet1", "Second"}));
    EXPECT_EQ(reopened.workbook.sheets[1].value(2, 3)->integerValue(), 7);

    ExcelDocument edited = document;
    edited.ensureEditablePackage();
    ASSERT_TRUE(edited.package);
    EXPECT_FALSE(edited.originalData);
    EXPECT_TRUE(edited.sourceNamespacesChecked);
    EXPECT_EQ(edited.locateWorkbookParts().sheetPaths.size(), 2u);

    ExcelDocument csv = document;
    csv.format = zedaridev::SheetFormat::csv;
    csv.originalFormat = zedaridev::SheetFormat::csv;
    csv.ensureEditablePackage();
    ASSERT_TRUE(csv.package);
    EXPECT_EQ(csv.format, zedaridev::SheetFormat::csv);
    EXPECT_EQ(csv.originalFormat, zedaridev::SheetFormat::csv);
    EXPECT_EQ(ExcelDocument::initFromPackage(csv.package->write()).format,
              zedaridev::SheetFormat::xlsx);
}

} // namespace
} // namespace excelengine
