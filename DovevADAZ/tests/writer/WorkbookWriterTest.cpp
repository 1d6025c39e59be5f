// The whole-package write: entry order, part names and ids, the package-level warnings, and
// failures of the output or the task at every entry.
#include "DovevADAZ/writer/WorkbookWriter.h"

#include "DovevADAZ/XLSXCodec.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/cells/TimeOfDay.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellValue;
using zedaridev::ConversionWarning;
using zedaridev::OpaquePart;
using zedaridev::Relationship;
using zedaridev::Sheet;
using zedaridev::SheetFormat;
using zedaridev::Workbook;

Sheet sheetNamed(std::string name) {
    return Sheet(std::move(name));
}

// The tests compare this list position by position, so it has to carry the order of the archive
// rather than a sorted one.
std::vector<std::string> entryNames(const ByteBuffer &package) {
    return zedaridev::ZipArchive(package).names();
}

// Copies the entry into a string of its own, because the archive it is read from is a temporary
// that ends with the statement.
std::string entryText(const ByteBuffer &package, std::string_view name) {
    return std::string(zedaridev::ZipArchive(package).read(name).view());
}

/// Relationship id by target in a relationships part.
std::map<std::string, std::string> idsByTarget(const std::string &rels) {
    // Takes the raw text of a .rels part and returns the ids keyed by target. Targets are left as
    // written, entities included, so look-ups use the written form.
    std::map<std::string, std::string> ids;
    // The pattern expects Id, Type and Target in this order with single spaces; a relationship
    // written otherwise is left out of the map, and a later at() on its target throws. The re
    // delimiter is needed because the pattern itself contains a parenthesis followed by a quote.
    const std::regex element(R"re(<Relationship Id="([^"]*)" Type="[^"]*" Target="([^"]*)")re");
    // If two relationships shared a target, the id of the later one would stay in the map.
    for (auto it = std::sregex_iterator(rels.begin(), rels.end(), element);
         it != std::sregex_iterator(); ++it)
        ids[(*it)[2]] = (*it)[1];
    return ids;
}

// Reduces warnings to their texts so that a whole list can be compared, or printed in a failure
// message, in one go.
std::vector<std::string> messages(const std::vector<ConversionWarning> &warnings) {
    std::vector<std::string> out;
    for (const ConversionWarning &warning : warnings)
        out.push_back(warning.message);
    return out;
}

// Writes with default options; the flag alone decides between a plain and a macro-enabled package,
// whatever format the workbook came from.
zedaridev::WriteResult writeXLSX(const Workbook &workbook, bool macroEnabled = false) {
    return WorkbookWriter::write(workbook, zedaridev::WriteOptions(), macroEnabled);
}

TEST(WorkbookWriter, AWorkbookWithoutSheetsIsRefused) {
    EXPECT_THROW(writeXLSX(Workbook()), zedaridev::SheetError);
    // EXPECT_THROW checks only the type, so the write is repeated to compare the error itself.
    // Without the check above, this block would pass silently if nothing were thrown.
    try {
        writeXLSX(Workbook());
    } catch (const zedaridev::SheetError &error) {
        EXPECT_EQ(error,
                  zedaridev::SheetError::invalidWorkbook("a workbook needs at least one sheet"));
    }
}

// A new workbook: the fixed entry order, shared strings only when text is stored, and the
// values read back.
TEST(WorkbookWriter, NewWorkbooksWriteTheirEntriesInOrder) {
    Workbook numbers({sheetNamed("One")});
    // A lone integer needs no shared string, so this workbook shows the package without its
    // optional parts.
    numbers.sheets.modify(0, [](Sheet &sheet) { sheet.setValue(CellValue::integer(7), 1, 1); });
    const zedaridev::WriteResult plain = writeXLSX(numbers);
    // Neither xl/sharedStrings.xml nor docProps/custom.xml may appear here, since the workbook
    // holds no text cell and no custom property.
    EXPECT_EQ(entryNames(plain.data),
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                                        "docProps/core.xml", "xl/workbook.xml",
                                        "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                        "xl/theme/theme1.xml", "xl/styles.xml"}));
    EXPECT_TRUE(plain.warnings.empty());
    // The relationship has to be missing along with the part; otherwise the workbook would point
    // at an entry that is not in the package.
    EXPECT_EQ(entryText(plain.data, "xl/_rels/workbook.xml.rels").find("sharedStrings"),
              std::string::npos);

    Workbook texts({sheetNamed("One"), sheetNamed("Two")});
    // The text sits in the second sheet while the first stays empty: one text cell anywhere in the
    // workbook is enough to bring in the shared strings part.
    texts.sheets.modify(1, [](Sheet &sheet) { sheet.setValue(CellValue::text("hello"), 2, 3); });
    texts.customProperties.set("Reviewed", zedaridev::CustomDocumentProperty::Bool{true});
    const zedaridev::WriteResult written = writeXLSX(texts);
    // The two optional parts have fixed places: custom.xml directly after the content types, and
    // sharedStrings.xml between the theme and the styles.
    EXPECT_EQ(entryNames(written.data),
              (std::vector<std::string>{"[Content_Types].xml", "docProps/custom.xml", "_rels/.rels",
                                        "docProps/app.xml", "docProps/core.xml", "xl/workbook.xml",
                                        "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                        "xl/worksheets/sheet2.xml", "xl/theme/theme1.xml",
                                        "xl/sharedStrings.xml", "xl/styles.xml"}));
    const zedaridev::ReadResult again = XLSXCodec::read(written.data, zedaridev::ReadOptions());
    EXPECT_EQ(again.workbook.sheetNames(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(again.workbook.sheets[1].value(2, 3), CellValue::text("hello"));
    EXPECT_EQ(again.workbook.customProperties, texts.customProperties);
    // Writing the same workbook a second time must give identical bytes, which rules out content
    // that differs from one call to the next.
    EXPECT_EQ(writeXLSX(texts).data, written.data);
}

// The property parts the writer makes read back through the package reader's property parsers.
TEST(WorkbookWriter, DocumentPropertiesReadBackEqual) {
    using Property = zedaridev::CustomDocumentProperty;
    Workbook workbook({sheetNamed("Data")});
    zedaridev::DocumentProperties &metadata = workbook.metadata;
    // The strings below hold an ampersand, angle brackets and a line feed, which come back equal
    // only if the writer escapes them and the reader undoes exactly that.
    metadata.creator = "Ann O'Neil & Co";
    metadata.lastModifiedBy = "Bob";
    metadata.title = "Quarterly <numbers>";
    // An empty string is a case of its own and has to compare equal after the trip as well.
    metadata.subject = "";
    metadata.keywords = "sales; 2026";
    metadata.category = "Finance";
    metadata.description = "line one\nline two";
    // The times have no fractional part, so the equality checks do not depend on how fractions of
    // a second are written.
    metadata.created = zedaridev::AbsoluteTime{1'700'000'000.0};
    metadata.modified = zedaridev::AbsoluteTime{1'767'225'601.0};
    workbook.customProperties.set("Text", Property::Text{"a < b"});
    workbook.customProperties.set("Small", Property::Integer{-42});
    // 5,000,000,000 is above 2,147,483,647, the largest signed 32-bit value, so it needs a wider
    // integer than the -42 above.
    workbook.customProperties.set("Large", Property::Integer{5'000'000'000});
    // 0.125 is 1/8 and exact in binary, so the comparison is free of rounding.
    workbook.customProperties.set("Ratio", Property::Number{0.125});
    workbook.customProperties.set("Done", Property::Bool{true});
    workbook.customProperties.set("Due", Property::Date{zedaridev::AbsoluteTime{1'750'000'000.0}});
    const zedaridev::ReadResult again =
        XLSXCodec::read(writeXLSX(workbook).data, zedaridev::ReadOptions());
    EXPECT_EQ(again.workbook.metadata, workbook.metadata);
    EXPECT_EQ(again.workbook.customProperties, workbook.customProperties);
}

// Every kind of cell value, a phonetic guide and array formulas of one and of several cells,
// written into a package and read back through the package reader, in both date systems.
TEST(WorkbookWriter, EveryValueCaseReadsBackEqualInBothDateSystems) {
    using zedaridev::CellRange;
    using zedaridev::CellRef;
    using zedaridev::CivilDate;
    using zedaridev::CivilDateTime;
    using zedaridev::DateEpoch;
    using zedaridev::Duration;
    using zedaridev::PhoneticText;
    using zedaridev::TimeOfDay;
    // The case at index i goes to row i + 1 of column 1. The order matters: "negative number" is
    // at index 8 and so in A9, which both array formulas below refer to. As day fractions, noon is
    // 0.5 and 36 hours are 1.5; 1904-01-02 is serial 1 in the 1904 system and 1463 in the 1900
    // system, so a mixed-up origin shows.
    const std::vector<std::pair<std::string, CellValue>> cases = {
        {"midnight", CellValue::time(TimeOfDay{0, 0, 0, 0})},
        {"noon", CellValue::time(TimeOfDay{12, 0, 0, 0})},
        {"one second after midnight", CellValue::time(TimeOfDay{0, 0, 1, 0})},
        {"leap day", CellValue::date(CivilDate::fromFields(2024, 2, 29))},
        {"date and time",
         CellValue::date(CivilDateTime{CivilDate::fromFields(2026, 12, 13), TimeOfDay{6, 30, 15, 0}})},
        {"second day of 1904", CellValue::date(CivilDate::fromFields(1904, 1, 2))},
        {"duration over a day", CellValue::duration(Duration::fromMilliseconds(36 * 3'600'000))},
        {"whole days", CellValue::duration(Duration::fromMilliseconds(2 * 86'400'000))},
        {"negative number", CellValue::integer(-7)},
        {"error", CellValue::error("#N/A")},
        {"text", CellValue::text(" edge spaces ")},
    };
    // The second argument is the same two characters as the text of the cell that later carries
    // the guide.
    const PhoneticText guide = PhoneticText::fromText(
        "\u304B\u3093\u3058", "\u6F22\u5B57", PhoneticText::Kind::hiragana,
        PhoneticText::Alignment::left, std::nullopt);
    // With the 11 cases above, the guide goes to row 12 and the arrays start in row 13. Both rows
    // are derived from the list, so adding a case at its end moves them along without a clash.
    const std::int64_t guideRow = static_cast<std::int64_t>(cases.size()) + 1;
    const std::int64_t arrayRow = guideRow + 1;

    // The sheet is built anew for each date system, so that nothing set in the first round reaches
    // the second.
    for (const DateEpoch epoch : {DateEpoch::system1900(), DateEpoch::system1904()}) {
        SCOPED_TRACE(epoch == DateEpoch::system1904() ? "1904" : "1900");
        Sheet sheet = sheetNamed("Values");
        for (std::size_t index = 0; index < cases.size(); ++index)
            sheet.setValue(cases[index].second, static_cast<std::int64_t>(index) + 1, 1);
        // The reference points into the local sheet. It is used to fill the cells here and again
        // at the end as the expected side of the comparison.
        zedaridev::Table &table = sheet.primaryTableForWriting();
        table.insertCell(zedaridev::Cell(CellValue::text("\u6F22\u5B57"), zedaridev::CellStyle(),
                                         std::nullopt, std::nullopt, std::nullopt, guide),
                         guideRow, 1);
        // One array formula over three cells, one over a single cell.
        table.insertCell(zedaridev::Cell::withValue(CellValue::formula(
                             "A9:A11*2", SheetFormat::xlsx, CellValue::integer(-14))),
                         arrayRow, 2);
        // Only the first cell of the array holds the formula. The other two cells of its range,
        // B14 and B15, are stored as plain zeros. The cached result of the first cell is -14,
        // which is A9 (-7) times 2.
        table.insertCell(zedaridev::Cell::withValue(CellValue::integer(0)), arrayRow + 1, 2);
        table.insertCell(zedaridev::Cell::withValue(CellValue::integer(0)), arrayRow + 2, 2);
        table.insertCell(zedaridev::Cell::withValue(CellValue::formula(
                             "SUM(A9:A9)", SheetFormat::xlsx, CellValue::integer(-7))),
                         arrayRow, 4);
        // Each key is the top left cell of its range: B13 covers B13:B15, and D13 covers just
        // itself. The single-cell entry checks that an array formula is not turned into an
        // ordinary one because its range is small.
        const std::map<CellRef, CellRange> arrays = {
            {CellRef(arrayRow, 2), CellRange(arrayRow, 2, arrayRow + 2, 2)},
            {CellRef(arrayRow, 4), CellRange(arrayRow, 4, arrayRow, 4)}};
        table.setArrayFormulas(arrays);
        // The workbook gets a copy of the sheet, so the table reference still belongs to the
        // original and keeps the values as they were set.
        Workbook workbook({sheet});
        workbook.epoch = epoch;

        const zedaridev::WriteResult written = writeXLSX(workbook);
        // None of these values may cost a warning; if one does, the texts are printed so that the
        // cause is visible.
        EXPECT_TRUE(written.warnings.empty()) << ::testing::PrintToString(messages(written.warnings));
        const zedaridev::ReadResult again = XLSXCodec::read(written.data, zedaridev::ReadOptions());
        EXPECT_EQ(again.workbook.epoch, epoch);
        const zedaridev::Table &read = again.workbook.sheets[0].primaryTable();
        for (std::size_t index = 0; index < cases.size(); ++index) {
            const auto value = read.value(static_cast<std::int64_t>(index) + 1, 1);
            // The assertion ends the test before an empty result is dereferenced, and the case
            // name tells which row was lost.
            ASSERT_TRUE(value) << cases[index].first;
            EXPECT_EQ(*value, cases[index].second) << cases[index].first;
        }
        // The stored cell is needed here, since the phonetic guide hangs on the cell and not on
        // its value.
        const zedaridev::Cell *guided = read.storedCell(guideRow, 1);
        ASSERT_NE(guided, nullptr);
        ASSERT_TRUE(guided->phonetic());
        // The guide is compared field by field, so a failure tells whether the runs, the kind or
        // the alignment changed.
        EXPECT_EQ(guided->phonetic()->runs, guide.runs);
        EXPECT_EQ(guided->phonetic()->kind, guide.kind);
        EXPECT_EQ(guided->phonetic()->alignment, guide.alignment);
        EXPECT_EQ(read.arrayFormulas(), arrays);
        // Checks the formula and its cached result at the first cell of each array; the ranges
        // themselves were compared just above.
        for (const auto &[anchor, range] : arrays)
            EXPECT_EQ(read.value(anchor.row, anchor.column),
                      table.value(anchor.row, anchor.column));
    }
}

/// A workbook as read from an XLSX package whose workbook relationships rId1 to rId3 point at
/// parts the reader did not model.
Workbook keptSourceWorkbook() {
    // Builds by hand the state that reading a package would leave behind, so the tests can choose
    // ids and part names with gaps in them.
    Workbook workbook;
    zedaridev::PreservationStore &store = workbook.preserved.write();
    store.sourceFormat = SheetFormat::xlsx;
    // Each part holds its own letter as content, so swapped bytes between two parts would be
    // noticed.
    for (const char *name : {"a", "b", "c"})
        store.parts[std::string("xl/kept/") + name + ".bin"] =
            OpaquePart::bytes(ByteBuffer::copyOf(std::string_view(name)));
    // Targets are relative to the folder of the workbook part: kept/a.bin stands for
    // xl/kept/a.bin, the key used in the parts map.
    store.relationships["xl/workbook.xml"] = {
        {"rId1", "http://example.com/relationships/kept", "kept/a.bin", std::nullopt},
        {"rId2", "http://example.com/relationships/kept", "kept/b.bin", std::nullopt},
        {"rId3", "http://example.com/relationships/kept", "kept/c.bin", std::nullopt}};
    // Gives a sheet the three marks of its origin: the part path, the relationship id and the
    // sheet id. A sheet without them counts as new when it is written.
    const auto kept = [](std::string name, std::string path, std::string id, std::int64_t sheetId) {
        Sheet sheet = sheetNamed(std::move(name));
        zedaridev::SheetPreservation &preserved = sheet.preserved.write();
        preserved.partPath = std::move(path);
        preserved.relationshipId = std::move(id);
        preserved.sheetId = sheetId;
        return sheet;
    };
    // The numbers match neither the positions of the sheets nor each other (sheet4 and id 3,
    // sheet9 and id 8), so a writer that renumbered by position would fail the tests.
    workbook.sheets.append(kept("First", "xl/worksheets/sheet4.xml", "rId4", 3));
    workbook.sheets.append(kept("Second", "xl/worksheets/sheet9.xml", "rId5", 8));
    return workbook;
}

TEST(WorkbookWriter, KeptSheetsKeepTheirNamesAndIdsAndNewOnesTakeTheNextFree) {
    // One row of the table: whether a new sheet goes between the kept ones, and the names and ids
    // expected after the write.
    struct Case {
        std::string name;
        bool insertNewSheet;
        // Per sheet in order: part path, relationship id, sheet id.
        std::vector<std::tuple<std::string, std::string, std::int64_t>> sheets;
        std::string stylesId;
        std::string themeId;
    };
    // In the first case rId1 to rId5 are taken, so the styles get rId6 and the theme rId7. In the
    // second, the added sheet takes sheet1.xml, which is unused, then rId6 and sheet id 9, one
    // above the highest kept id 8 even though 1 is free. That moves the styles to rId7 and the
    // theme to rId8.
    const std::vector<Case> cases = {
        {"ids are skipped while used",
         false,
         {{"xl/worksheets/sheet4.xml", "rId4", 3}, {"xl/worksheets/sheet9.xml", "rId5", 8}},
         "rId6",
         "rId7"},
        {"a sheet added between them",
         true,
         {{"xl/worksheets/sheet4.xml", "rId4", 3},
          {"xl/worksheets/sheet1.xml", "rId6", 9},
          {"xl/worksheets/sheet9.xml", "rId5", 8}},
         "rId7",
         "rId8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook workbook = keptSourceWorkbook();
        if (c.insertNewSheet)
            workbook.sheets.insert(1, sheetNamed("Added"));
        const zedaridev::WriteResult written = writeXLSX(workbook);
        const zedaridev::ReadResult again = XLSXCodec::read(written.data, zedaridev::ReadOptions());
        // Has to hold before the loop, which indexes the sheets that were read by the length of
        // the expected list.
        ASSERT_EQ(again.workbook.sheets.size(), c.sheets.size());
        for (std::size_t i = 0; i < c.sheets.size(); ++i) {
            const zedaridev::SheetPreservation &read = again.workbook.sheets[i].preserved.read();
            EXPECT_EQ(read.partPath, std::get<0>(c.sheets[i]));
            EXPECT_EQ(read.relationshipId, std::get<1>(c.sheets[i]));
            EXPECT_EQ(read.sheetId, std::get<2>(c.sheets[i]));
        }
        // The ids of the styles and the theme are looked up in the written part itself, as the
        // sheets checked above do not carry them.
        const auto ids = idsByTarget(entryText(written.data, "xl/_rels/workbook.xml.rels"));
        EXPECT_EQ(ids.at("styles.xml"), c.stylesId);
        EXPECT_EQ(ids.at("theme/theme1.xml"), c.themeId);
        EXPECT_EQ(ids.at("kept/a.bin"), "rId1");
        EXPECT_EQ(ids.at("kept/c.bin"), "rId3");
        // Kept parts come last, by path, with their bytes.
        const std::vector<std::string> names = entryNames(written.data);
        // The sheets hold no text, so there is no shared strings part and the styles are the last
        // entry ahead of the three kept parts.
        EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
                  (std::vector<std::string>{"xl/styles.xml", "xl/kept/a.bin", "xl/kept/b.bin",
                                            "xl/kept/c.bin"}));
        EXPECT_EQ(entryText(written.data, "xl/kept/b.bin"), "b");
    }
}

/// An XLSM source with its macro project, signature and data parts.
Workbook macroWorkbook() {
    // Only the project has a relationship from the workbook. The signature and data parts are in
    // the store without one, so the writer has to treat them by more than the workbook's
    // relationships.
    Workbook workbook({sheetNamed("Sheet1")});
    zedaridev::PreservationStore &store = workbook.preserved.write();
    store.sourceFormat = SheetFormat::xlsm;
    for (const char *path : {"xl/vbaProject.bin", "xl/vbaProjectSignature.bin", "xl/vbaData.xml"})
        store.parts[path] = OpaquePart::bytes(ByteBuffer::copyOf(std::string_view("vba")));
    store.relationships["xl/workbook.xml"] = {
        {"rId9", "http://schemas.microsoft.com/office/2006/relationships/vbaProject",
         "vbaProject.bin", std::nullopt}};
    return workbook;
}

TEST(WorkbookWriter, MacrosAreKeptOnlyInMacroEnabledPackages) {
    // Three parts are left out, yet exactly one warning is expected for the project as a whole.
    const zedaridev::WriteResult asXLSX = writeXLSX(macroWorkbook(), false);
    EXPECT_EQ(messages(asXLSX.warnings),
              (std::vector<std::string>{"VBA project dropped: macros cannot be kept in .xlsx "
                                        "(write .xlsm to keep them)"}));
    EXPECT_EQ(asXLSX.warnings[0].subject, ConversionWarning::Subject::macros);
    // Searching each entry name for "vba" covers the project, the signature and the data part in
    // one check.
    for (const std::string &name : entryNames(asXLSX.data))
        EXPECT_EQ(name.find("vba"), std::string::npos) << name;
    EXPECT_EQ(entryText(asXLSX.data, "xl/_rels/workbook.xml.rels").find("vbaProject"),
              std::string::npos);
    // The suggestion is optional, so it is asserted before its format is read. It points to the
    // format that would have kept the macros.
    ASSERT_TRUE(asXLSX.suggestion);
    EXPECT_EQ(asXLSX.suggestion->format, SheetFormat::xlsm);

    const zedaridev::WriteResult asXLSM = writeXLSX(macroWorkbook(), true);
    EXPECT_TRUE(asXLSM.warnings.empty());
    const zedaridev::ZipArchive package(asXLSM.data);
    for (const char *path : {"xl/vbaProject.bin", "xl/vbaProjectSignature.bin", "xl/vbaData.xml"})
        EXPECT_TRUE(package.contains(path)) << path;
    EXPECT_NE(entryText(asXLSM.data, "xl/_rels/workbook.xml.rels").find("vbaProject.bin"),
              std::string::npos);
    // Reading back through the macro-enabled codec checks that the package declares itself as
    // .xlsm and does not merely contain the parts.
    const zedaridev::ReadResult again = XLSMCodec::read(asXLSM.data, zedaridev::ReadOptions());
    EXPECT_EQ(again.workbook.sourceInfo->format, SheetFormat::xlsm);
}

TEST(WorkbookWriter, PackageWarningsNameWhatWasLost) {
    using Kind = ConversionWarning::Kind;
    using Subject = ConversionWarning::Subject;
    // A case changes a fresh workbook with the single sheet "Data" and lists the warnings expected
    // from writing it. An empty sheet name in the tuple means that the warning concerns the whole
    // package.
    struct Case {
        std::string name;
        std::function<void(Workbook &)> change;
        std::vector<std::tuple<Kind, Subject, std::optional<std::string>, std::string>> expected;
    };
    // Builds a sheet that the model keeps as raw bytes. The cases capture this lambda by
    // reference, so it has to be declared ahead of them and outlive their calls.
    const auto foreign = [](std::string root) {
        zedaridev::ForeignSheet sheet;
        sheet.root = std::move(root);
        sheet.contentType = std::string(zedaridev::ForeignSheet::worksheetContentType);
        sheet.body = ByteBuffer::copyOf(std::string_view("<chartsheet/>"));
        return sheet;
    };
    const std::vector<Case> cases = {
        {"a new workbook", [](Workbook &) {}, {}},
        {"parts from another format",
         [](Workbook &w) {
             zedaridev::PreservationStore &store = w.preserved.write();
             store.sourceFormat = SheetFormat::ods;
             store.parts["settings.xml"] =
                 OpaquePart::bytes(ByteBuffer::copyOf(std::string_view("s")));
         },
         {{Kind::dropped, Subject::objects, std::nullopt,
           "1 part(s) preserved from the ods file cannot be carried into XLSX; what they "
           "hold: other 1"}}},
        {"an unread sheet",
         [](Workbook &w) {
             w.sheets.modify(0, [](Sheet &s) { s.preserved.write().isUnread = true; });
         },
         {{Kind::dropped, Subject::sheets, "Data",
           "the sheet was never read (ReadOptions.sheets left it out) and is written empty"}}},
        {"cell controls",
         [](Workbook &w) {
             w.sheets.modify(0, [](Sheet &s) {
                 // Two cells in separate rows carry a control, and they are expected to be counted
                 // in one warning rather than reported one by one.
                 for (std::int64_t row : {1, 4}) {
                     zedaridev::Cell cell = zedaridev::Cell::withValue(CellValue::boolean(true));
                     cell.setControl(zedaridev::CellControl::checkbox());
                     s.setCell(std::move(cell), row, 1);
                 }
             });
         },
         {{Kind::dropped, Subject::other, "Data",
           "2 cell control(s) (checkbox, stepper, slider, rating) dropped: Excel has no cell "
           "controls \u2014 the value is kept (write .numbers to keep the control)"}}},
        {"a kept sheet without a kept source",
         [&](Workbook &w) {
             // No source format is set here, so the kept sheet has no package it belongs to and is
             // replaced by an empty worksheet.
             w.sheets.modify(
                 0, [&](Sheet &s) { s.preserved.write().foreignSheet = foreign("chartsheet"); });
         },
         {{Kind::dropped, Subject::objects, "Data",
           "a chart sheet cannot be rebuilt from the model; the sheet is written as an empty "
           "worksheet"}}},
        {"cells written into a kept chart sheet",
         [&](Workbook &w) {
             // With an XLSX source the chart sheet itself goes back unchanged. What gets lost are
             // the two cells set below, hence the count of 2 in the message.
             w.preserved.write().sourceFormat = SheetFormat::xlsx;
             w.sheets.modify(0, [&](Sheet &s) {
                 s.preserved.write().foreignSheet = foreign("chartsheet");
                 s.setValue(CellValue::integer(1), 1, 1);
                 s.setValue(CellValue::integer(2), 2, 1);
             });
         },
         {{Kind::dropped, Subject::objects, "Data",
           "2 cell(s) written into a chart sheet are not saved: it has no grid, and the sheet is "
           "written back as it arrived"}}},
        {"an unusual date origin",
         [](Workbook &w) {
             // 1900-01-01 is neither of the two origins that Excel knows. The dates survive by
             // being written in the 1900 system, so the warning is of the degraded kind and not
             // dropped.
             w.epoch = zedaridev::DateEpoch(zedaridev::CivilDate::fromFields(1900, 1, 1));
         },
         {{Kind::degraded, Subject::formatting, std::nullopt,
           "the date origin 1900-01-01 is written as the 1900 system: Excel knows only "
           "1899-12-30 and 1904-01-01 (dates keep their day; a raw serial formatted as a date "
           "shifts)"}}},
        {"the 1904 origin", [](Workbook &w) { w.epoch = zedaridev::DateEpoch::system1904(); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook workbook({sheetNamed("Data")});
        c.change(workbook);
        const zedaridev::WriteResult written = writeXLSX(workbook);
        std::vector<std::tuple<Kind, Subject, std::optional<std::string>, std::string>> seen;
        for (const ConversionWarning &warning : written.warnings) {
            // These warnings speak of a sheet or of the package, so none of them may carry a cell
            // location.
            EXPECT_FALSE(warning.location);
            seen.emplace_back(warning.kind, warning.subject, warning.sheet, warning.message);
        }
        EXPECT_EQ(seen, c.expected);
        // Every package still reads.
        EXPECT_NO_THROW(XLSXCodec::read(written.data, zedaridev::ReadOptions()));
    }
}

/// An output that fails, or cancels the running task, on its n-th write.
class FailingOutput final : public zedaridev::ZipOutput {
public:
    // failAt counts write calls from 1, so 0 never matches and gives an output that just counts. A
    // null cancel makes the chosen write throw; otherwise that write requests a stop. The stop
    // source is not owned and has to outlive the output.
    FailingOutput(std::size_t failAt, std::stop_source *cancel)
        : m_failAt(failAt)
        , m_cancel(cancel) {}
    std::uint64_t count() const override { return m_inner.count(); }
    void write(std::span<const std::uint8_t> bytes) override {
        if (++m_writes == m_failAt) {
            if (!m_cancel)
                throw std::runtime_error("disk full");
            // After the request the bytes are still written as usual. The output reports no error,
            // so the writer has to notice the stop by itself.
            m_cancel->request_stop();
        }
        // P, K, 1, 2 is the signature of a central directory header in a ZIP file. The number of
        // the first write that starts with it is kept, which marks where the entries end.
        if (bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 1
            && bytes[3] == 2 && !m_directoryAt)
            m_directoryAt = m_writes;
        m_inner.write(bytes);
    }
    // Patches are passed on without being counted, so n refers to write calls alone.
    void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        m_inner.patch(offset, bytes);
    }
    std::size_t writes() const { return m_writes; }
    std::size_t directoryAt() const { return m_directoryAt; }

private:
    zedaridev::MemoryZipOutput m_inner;
    std::size_t m_failAt;
    std::stop_source *m_cancel;
    std::size_t m_writes = 0;
    // Stays 0 until a central directory header has been seen; write numbers start at 1, so the two
    // cannot be confused.
    std::size_t m_directoryAt = 0;
};

// Two sheets with 2000 texts each and a custom property, so that the package contains the optional
// shared strings and custom property parts too and the loops reach them.
Workbook failureSample() {
    Workbook workbook({sheetNamed("A"), sheetNamed("B")});
    for (std::size_t i = 0; i < 2; ++i)
        workbook.sheets.modify(i, [](Sheet &sheet) {
            for (std::int64_t row = 1; row <= 2000; ++row)
                sheet.setValue(CellValue::text("row " + std::to_string(row)), row, 1);
        });
    workbook.customProperties.set("Owner", zedaridev::CustomDocumentProperty::Text{"me"});
    return workbook;
}

TEST(WorkbookWriter, AFailingOutputOrACancelledTaskEndsTheWriteAtEveryEntry) {
    const Workbook workbook = failureSample();
    // A first run without a failure measures how many writes there are and where the directory
    // starts. The loops below rely on later runs making the same writes.
    FailingOutput clean(0, nullptr);
    WorkbookWriter::writePackage(workbook, false, clean);
    // If no directory header had been recognised, this would be 0 and the cancellation loop would
    // pass without a single round.
    ASSERT_GT(clean.directoryAt(), 10U);
    // Runs through the very last write, so failures inside the central directory and at the end of
    // the archive are covered as well.
    for (std::size_t n = 1; n <= clean.writes(); ++n) {
        SCOPED_TRACE(n);
        FailingOutput failing(n, nullptr);
        EXPECT_THROW(WorkbookWriter::writePackage(workbook, false, failing), std::runtime_error);
    }
    // A cancellation noticed before the central directory ends the write.
    for (std::size_t n = 1; n < clean.directoryAt(); ++n) {
        SCOPED_TRACE(n);
        // A stop request cannot be taken back, so each round needs a new source.
        std::stop_source stop;
        // The token is not an argument of the calls below; the binding is what hands it over, so
        // it has to stay alive until run returns.
        zedaridev::OperationCancellation::Binding binding(stop.get_token());
        FailingOutput cancelling(n, &stop);
        EXPECT_THROW(zedaridev::OperationCancellation::run(
                         [&] { return WorkbookWriter::writePackage(workbook, false, cancelling); }),
                     zedaridev::OperationCancelled);
    }
}

} // namespace
} // namespace dovevadaz
