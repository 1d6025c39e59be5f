// The `cm`/`vm` texts a write gives each cell and the cell metadata part it adds: reuse of a
// kept part, a new part for a workbook that has none, removal of markers, the five failures,
// and what other programs make of a written dynamic array.
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/reader/DynamicArrayMetadata.h"
#include "DovevADAZ/tests/writer/PeerLines.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/MetadataSourceIdentity.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/crypto/SHA256.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace dovevadaz {
namespace {

using zedaridev::ByteBuffer;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::MetadataSourceIdentity;
using zedaridev::OpaquePart;
using zedaridev::SheetError;
using zedaridev::SheetFormat;
using zedaridev::Workbook;
using zedaridev::XLSXCellMetadata;
using Texts = std::map<CellRef, XLSXCellMetadata>;

// References and ranges give the row before the column: (3, 2) is B3, and the range (2, 2, 4, 2)
// is B2:B4.
const CellRef cellB2(2, 2);
const CellRef cellC3(3, 3);

// Makes the path count as occupied by a part kept from the source. A part already stored under the
// same path is replaced. The block numbers the plan works with are not taken from here:
// readWorkbook sets them by hand.
void keepPart(Workbook &workbook, const std::string &path) {
    workbook.preserved.write().parts[path] =
        OpaquePart::bytes(ByteBuffer::copyOf(std::string_view("")));
}

/// A sheet "Data" with =SEQUENCE(3) in B2 spilling over B2:B4, marked as a dynamic array.
zedaridev::Sheet sequenceSheet() {
    zedaridev::Sheet sheet("Data");
    zedaridev::Table &table = sheet.primaryTableForWriting();
    // The formula cell carries 1 as its stored result, and B3 and B4 hold the rest of the spill as
    // plain numbers.
    table.insertCell(zedaridev::Cell::withValue(CellValue::formula("SEQUENCE(3)", SheetFormat::xlsx,
                                                                   CellValue::integer(1))),
                     2, 2);
    table.insertCell(zedaridev::Cell::withValue(CellValue::integer(2)), 3, 2);
    table.insertCell(zedaridev::Cell::withValue(CellValue::integer(3)), 4, 2);
    // An origin is valid only with a formula in its cell and an array range that starts at that
    // cell, so both are in place before B2 is marked.
    table.setArrayFormulas({{cellB2, CellRange(2, 2, 4, 2)}});
    table.setDynamicArrayOrigins({cellB2});
    return sheet;
}

/// The workbook of one sequence sheet as if read from a package whose kept metadata part
/// (when `keptPart`) has dynamic blocks 3, 5 and 7, of which 3 and 5 are pure; the table's
/// texts are `texts`, read together with that part.
Workbook readWorkbook(const Texts &texts, bool keptPart = true,
                      std::set<std::int64_t> pure = {3, 5}) {
    Workbook read({sequenceSheet()});
    // The same identity goes into the store and the table below. That match ties the table's texts
    // to this workbook's metadata part; a table with another identity is planned as an import.
    const MetadataSourceIdentity identity = MetadataSourceIdentity::fresh();
    zedaridev::PreservationStore &store = read.preserved.write();
    store.sourceFormat = SheetFormat::xlsx;
    store.cellMetadataPath = "xl/metadata.xml";
    store.cellMetadataSourceID = identity;
    // Block 7 is dynamic but not pure: an origin that already has it may keep it, but it is
    // neither given to a new origin nor taken off a cell that is no longer one.
    store.dynamicArrayMetadataIndices = {3, 5, 7};
    store.pureDynamicArrayMetadataIndices = pure;
    // Without the part the store still names its path and block numbers, which is how a lost part
    // looks to the plan.
    if (keptPart)
        keepPart(read, "xl/metadata.xml");
    read.sheets.modify(0, [&](zedaridev::Sheet &sheet) {
        zedaridev::Table &table = sheet.primaryTableForWriting();
        table.xlsxCellMetadataForWriting() = texts;
        table.xlsxCellMetadataSourceID = identity;
        // The pure set is held twice, in the store and in the table. The table's copy lets its
        // markers be recognised even when it ends up in a workbook with other block numbers.
        table.xlsxPureDynamicMetadataIndicesForWriting() = pure;
    });
    return read;
}

/// The plan of a workbook whose kept parts, when it comes from a package, are its store's.
DynamicArrayMetadata::Plan planOf(const Workbook &workbook, bool sourceIsPackage) {
    // Without a package source the plan is given no kept parts, even if the store has some, so the
    // same workbook can be planned both ways. A plan that cannot be made throws SheetError.
    return DynamicArrayMetadata::planCellMetadata(
        workbook, sourceIsPackage,
        sourceIsPackage ? workbook.preserved->parts : std::map<std::string, OpaquePart>());
}

// With one argument the cell has a `cm` text and no `vm`. The `cell` member is filled in every
// result, which the failure cases rely on when they dereference it.
XLSXCellMetadata cm(std::string cell, std::optional<std::string> value = std::nullopt) {
    return {std::move(cell), std::move(value)};
}

// Edits the first sheet's table in place. Called after readWorkbook, it overrides what that
// function set, which is how the cases below turn a valid workbook into a special one.
void changeTable(Workbook &workbook, const std::function<void(zedaridev::Table &)> &change) {
    workbook.sheets.modify(
        0, [&](zedaridev::Sheet &sheet) { change(sheet.primaryTableForWriting()); });
}

// The expected texts are the whole map, so a leftover entry fails as much as a missing one. An
// entry left with neither text disappears: D4 loses its marker 3 and is gone, while C3 loses 5 but
// stays for its value metadata 2. A missing `newPart` means that the plan must add no part.
TEST(CellMetadataPlan, TextsAndNewParts) {
    struct Case {
        std::string name;
        Workbook read;
        bool sourceIsPackage;
        Texts expected;
        std::optional<std::string> newPart;
    };
    std::vector<Case> cases;
    // With no part to reuse, the plan adds one and the origin points at its block 1.
    cases.push_back({"a new workbook",
                     Workbook({sequenceSheet()}),
                     false,
                     {{cellB2, cm("1")}},
                     "xl/metadata.xml"});
    {
        // The named part is not among the kept ones, so a new part is needed, but its usual path
        // is taken by another part. The plan then tries numbered names until one is free: first
        // metadata1, then metadata2.
        Workbook occupied = readWorkbook({}, /*keptPart=*/false);
        keepPart(occupied, "xl/metadata.xml");
        occupied.preserved.write().cellMetadataPath = "xl/elsewhere.xml";
        cases.push_back(
            {"xl/metadata.xml is taken", occupied, true, {{cellB2, cm("1")}}, "xl/metadata1.xml"});
        // The case pushed above holds its own copy of the workbook. This change must not reach it,
        // or its expected path would be wrong.
        keepPart(occupied, "xl/metadata1.xml");
        cases.push_back(
            {"so is xl/metadata1.xml", occupied, true, {{cellB2, cm("1")}}, "xl/metadata2.xml"});
    }
    {
        // Without its part the source's texts index nothing: they are all dropped.
        Workbook lost = readWorkbook({{cellB2, cm("5")}, {cellC3, cm("9", "2")}}, false);
        cases.push_back(
            {"the kept part is gone", lost, true, {{cellB2, cm("1")}}, "xl/metadata.xml"});
        // The texts and the kept part are both there, but planOf passes no parts for this source,
        // so the result is the same as for a lost part.
        cases.push_back({"the source is not a package",
                         readWorkbook({{cellB2, cm("5")}, {cellC3, cm("9", "2")}}),
                         false,
                         {{cellB2, cm("1")}},
                         "xl/metadata.xml"});
    }
    // B2 is an origin without a marker. The lower of the two pure blocks is chosen, and the kept
    // part already has it, so nothing is added.
    cases.push_back({"pure blocks 3 and 5 give a new origin 3",
                     readWorkbook({}),
                     true,
                     {{cellB2, cm("3")}},
                     std::nullopt});
    // Block 7 may stay because B2 is still an origin. The 9 on C3 is not among the dynamic blocks
    // 3, 5 and 7, so it is metadata of an unknown kind and passes through untouched.
    cases.push_back({"a marked origin keeps its block and an unknown cell its texts",
                     readWorkbook({{cellB2, cm("7", "4")}, {cellC3, cm("9", "2")}}),
                     true,
                     {{cellB2, cm("7", "4")}, {cellC3, cm("9", "2")}},
                     std::nullopt});
    // Only the `cm` text is filled in, with block 3; the `vm` text 4 is independent of it and must
    // survive.
    cases.push_back({"an origin keeps its value metadata",
                     readWorkbook({{cellB2, {std::nullopt, "4"}}}),
                     true,
                     {{cellB2, cm("3", "4")}},
                     std::nullopt});
    {
        // C3's array is gone; its pure marker goes, its value metadata stays.
        cases.push_back(
            {"removing a pure marker",
             readWorkbook({{cellB2, cm("3")}, {cellC3, cm("5", "2")}, {CellRef(4, 4), cm("3")}}),
             true,
             {{cellB2, cm("3")}, {cellC3, {std::nullopt, "2"}}},
             std::nullopt});
    }
    {
        // Before the fix the texts of a table from another read were kept as they were, and
        // "1" named a block of the other workbook's part.
        Workbook imported = readWorkbook({});
        // In its own source, block 1 was pure, so the marker can be translated: B2 is given this
        // workbook's block 3. The fresh identity is what keeps 1 from being taken as a number in
        // the kept part.
        changeTable(imported, [](zedaridev::Table &table) {
            table.xlsxCellMetadataForWriting() = {{cellB2, cm("1")}};
            table.xlsxCellMetadataSourceID = MetadataSourceIdentity::fresh();
            table.xlsxPureDynamicMetadataIndicesForWriting() = {1};
        });
        cases.push_back(
            {"a table from another read", imported, true, {{cellB2, cm("3")}}, std::nullopt});
    }
    {
        // With nothing to mark, the missing part is no reason to write one. The plan still has an
        // entry for the sheet, with no texts in it.
        Workbook none = readWorkbook({}, /*keptPart=*/false);
        changeTable(none, [](zedaridev::Table &table) { table.setDynamicArrayOrigins({}); });
        cases.push_back({"no origins and no part", none, true, {}, std::nullopt});
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DynamicArrayMetadata::Plan plan = planOf(c.read, c.sourceIsPackage);
        // The next line reads the first entry, so a plan of another size has to end the test here.
        ASSERT_EQ(plan.sheets.size(), 1u);
        EXPECT_EQ(plan.sheets[0], c.expected);
        EXPECT_EQ(plan.newPartPath, c.newPart);
    }
}

// Each case starts from a workbook that can be planned and spoils one thing. Kind and full message
// are compared, so the sheet name and cell in the text are part of what is tested.
TEST(CellMetadataPlan, Failures) {
    struct Case {
        std::string name;
        Workbook read;
        SheetError::Kind kind;
        std::string message;
    };
    // Shared by the first three cases, which break the same rule in different ways: no formula, a
    // wrong top-left cell, a wrong sheet.
    const std::string notAFormula =
        "dynamic array origin Data!B2 must hold a formula at the top-left of its array range";
    std::vector<Case> cases;
    {
        Workbook number = readWorkbook({});
        changeTable(number, [](zedaridev::Table &table) {
            // B2 now holds a plain number where the origin needs a formula.
            table.storeCell(zedaridev::Cell::withValue(CellValue::integer(1)), 2, 2);
        });
        cases.push_back(
            {"the origin holds a number", number, SheetError::Kind::invalidWorkbook, notAFormula});
    }
    {
        Workbook elsewhere = readWorkbook({});
        changeTable(elsewhere, [](zedaridev::Table &table) {
            table.modifyArrayFormulas([](std::map<CellRef, CellRange> &formulas) {
                // The range is B1:B4, so it still covers B2, but its top-left cell is B1.
                formulas[cellB2] = CellRange(1, 2, 4, 2);
            });
            // The origins are set again after the edit, so that B2 is one whatever changing the
            // array formulas does to that set.
            table.setDynamicArrayOrigins({cellB2});
        });
        cases.push_back({"the array starts at another cell", elsewhere,
                         SheetError::Kind::invalidWorkbook, notAFormula});
    }
    {
        Workbook otherSheet = readWorkbook({});
        changeTable(otherSheet, [](zedaridev::Table &table) {
            table.modifyArrayFormulas([](std::map<CellRef, CellRange> &formulas) {
                // The cells are the right ones, B2:B4, but the range names sheet Other while the
                // origin is on Data.
                formulas[cellB2] = CellRange(2, 2, 4, 2, "Other");
            });
            table.setDynamicArrayOrigins({cellB2});
        });
        cases.push_back({"the array lies on another sheet", otherSheet,
                         SheetError::Kind::invalidWorkbook, notAFormula});
    }
    // C3 is not an origin, so its marker has to go. Block 7 is dynamic but not pure, and dropping
    // the reference would also drop the other records in that block, so the plan refuses. With the
    // pure block 5 the same removal succeeds in the test above.
    cases.push_back({"removing a marker that shares its block", readWorkbook({{cellC3, cm("7")}}),
                     SheetError::Kind::unsupportedFeature,
                     "cannot remove dynamic-array metadata at Data!C3: its cell metadata block "
                     "also holds unknown records in xl/metadata.xml"});
    // B2 needs a marker, but a cell has room for one `cm` text, and 9 is not a dynamic block.
    // Overwriting it would lose metadata the plan does not understand.
    cases.push_back({"an origin with unknown metadata", readWorkbook({{cellB2, cm("9")}}),
                     SheetError::Kind::unsupportedFeature,
                     "cannot replace unknown cell metadata at Data!B2 with dynamic-array "
                     "metadata"});
    // The kept part still has dynamic blocks, but with the pure set empty none of them may be
    // given to an unmarked origin.
    cases.push_back({"no pure block to reuse", readWorkbook({}, true, {}),
                     SheetError::Kind::unsupportedFeature,
                     "cannot add dynamic-array metadata at Data!B2: the existing metadata part "
                     "has no reusable pure dynamic-array block"});
    // Three ways for C3 to be impossible to import: block 2 is not in the table's pure set {1},
    // block 1 is pure but comes with value metadata, and x is no number. B2's own marker could be
    // translated, so C3 alone decides the outcome.
    for (const XLSXCellMetadata &foreign : {cm("2"), cm("1", "1"), cm("x")}) {
        Workbook imported = readWorkbook({});
        changeTable(imported, [&](zedaridev::Table &table) {
            table.xlsxCellMetadataForWriting() = {{cellB2, cm("1")}, {cellC3, foreign}};
            // A default identity also differs from the one readWorkbook made, so the table counts
            // as foreign here just as it does with a fresh one.
            table.xlsxCellMetadataSourceID = MetadataSourceIdentity();
            table.xlsxPureDynamicMetadataIndicesForWriting() = {1};
        });
        cases.push_back({"a foreign table's cm " + *foreign.cell, imported,
                         SheetError::Kind::unsupportedFeature,
                         "cannot import cell metadata at Data!C3: its unknown or value metadata "
                         "belongs to another workbook"});
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)planOf(c.read, true);
            // Reached only when the plan returns. The failure is recorded without leaving the
            // loop, so the write below and the remaining cases still run.
            ADD_FAILURE() << "planned";
        } catch (const SheetError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.detail(), c.message);
        }
        // The write ends with the same error before any byte is written.
        zedaridev::MemoryZipOutput output;
        EXPECT_THROW(WorkbookWriter::writePackage(c.read, false, output), SheetError);
        EXPECT_EQ(output.count(), 0u);
    }
}

// Copies the entry's text, because the archive is a temporary that is gone once the function
// returns.
std::string entryOf(const ByteBuffer &package, std::string_view name) {
    return std::string(zedaridev::ZipArchive(package).read(name).view());
}

TEST(CellMetadataWrite, ANewDynamicArrayGetsTheFixedPart) {
    // This workbook was built in memory and has no kept parts, so the whole metadata part must
    // come from the writer.
    const Workbook workbook({sequenceSheet()});
    const zedaridev::WriteResult written =
        WorkbookWriter::write(workbook, zedaridev::WriteOptions(), false);
    EXPECT_EQ(entryOf(written.data, "xl/metadata.xml"),
              DynamicArrayMetadata::cellMetadataPartXML());
    // The relationship target is relative to the folder of the workbook part, hence no xl/ in it,
    // while the content type entry below uses the full part name.
    EXPECT_NE(entryOf(written.data, "xl/_rels/workbook.xml.rels")
                  .find("Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/sheetMetadata\" Target=\"metadata.xml\""),
              std::string::npos);
    EXPECT_NE(entryOf(written.data, "[Content_Types].xml")
                  .find("<Override PartName=\"/xl/metadata.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml\"/>"),
              std::string::npos);

    // Another program writes the same part for one dynamic array.
    if (const std::filesystem::path sample =
            zedaridev::testsupport::corpusPath() / "XlsxWriter/dynamic_array01.xlsx";
        std::filesystem::exists(sample)) {
        // It ends the declaration with a carriage return and a line feed; the only difference.
        std::string theirs = entryOf(
            ByteBuffer::copyOf(std::string_view(zedaridev::testsupport::readFileBytes(sample))),
            "xl/metadata.xml");
        // The match starts at the question mark, so two characters further on is the carriage
        // return. Erasing that one character leaves the declaration followed by a line feed alone.
        // A text without the pair is compared as it is.
        if (const std::size_t end = theirs.find("?>\r\n"); end != std::string::npos)
            theirs.erase(end + 2, 1);
        EXPECT_EQ(theirs, DynamicArrayMetadata::cellMetadataPartXML());
    }

    const zedaridev::ReadResult again = XLSXCodec::read(written.data, zedaridev::ReadOptions());
    const zedaridev::Table &table = again.workbook.sheets[0].primaryTable();
    EXPECT_EQ(table.dynamicArrayOrigins(), std::set<CellRef>{cellB2});
    // The parentheses around the map are needed: the comma inside its braces would otherwise split
    // the macro's arguments.
    EXPECT_EQ(table.xlsxCellMetadata(), (Texts{{cellB2, cm("1")}}));
    EXPECT_TRUE(again.warnings.empty());

    // Written again from its read, the package keeps its part, and the origin its block.
    const zedaridev::WriteResult twice =
        WorkbookWriter::write(again.workbook, zedaridev::WriteOptions(), false);
    // This time the workbook has a kept part with a usable block, so the plan takes the reuse
    // path; the text must be the same as when the part was new.
    EXPECT_EQ(entryOf(twice.data, "xl/metadata.xml"), DynamicArrayMetadata::cellMetadataPartXML());
    EXPECT_EQ(XLSXCodec::read(twice.data, zedaridev::ReadOptions())
                  .workbook.sheets[0]
                  .primaryTable()
                  .xlsxCellMetadata(),
              (Texts{{cellB2, cm("1")}}));
}

// The structure checker beside the writer's tests, and openpyxl (Debian's 3.0, which keeps
// array formulas as attributes beside the text): an array formula over B2:B4 whose anchor
// carries cm 1.
TEST(CellMetadataWrite, OtherProgramsSeeTheArray) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time apart. Ids are used again over
    // time, so anything left in the directory is removed first; the checker is given the whole
    // directory and should find only this package.
    const fs::path directory =
        fs::temp_directory_path() / ("cell-metadata-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    const fs::path package = directory / "sequence.xlsx";
    testsupport::writeFile(
        package,
        WorkbookWriter::write(Workbook({sequenceSheet()}), zedaridev::WriteOptions(), false).data);

    const auto [status, output] = testsupport::run(
        "/usr/bin/python3 '"
        + (zedaridev::testsupport::sourceDir() / "DovevADAZ/tests/writer/check-written-package.py")
              .string()
        + "' '" + directory.string() + "'");
    // This does not end the test on failure, so the second program still gets its turn and the
    // directory is still removed at the end.
    EXPECT_EQ(status, 0) << output;

    // The shell takes the script in single quotes, so the Python code may use only double quotes.
    // It first prints what openpyxl makes of B2, then reads the sheet's XML itself to list the
    // cells with a `cm` attribute. Error output is joined to the normal output, so a Python
    // traceback shows up in the failure message.
    const auto [peerStatus, peer] = testsupport::run(
        "/usr/bin/python3 -c '\n"
        "import sys, zipfile, openpyxl\n"
        "from xml.etree import ElementTree\n"
        "path = sys.argv[1]\n"
        "sheet = openpyxl.load_workbook(path)[\"Data\"]\n"
        "array = getattr(sheet, \"formula_attributes\", {}).get(\"B2\", {})\n"
        "print(sheet[\"B2\"].value, array.get(\"t\"), array.get(\"ref\"))\n"
        "main = \"{http://schemas.openxmlformats.org/spreadsheetml/2006/main}\"\n"
        "sheet = ElementTree.fromstring(zipfile.ZipFile(path).read(\"xl/worksheets/sheet1.xml\"))\n"
        "for c in sheet.iter(main + \"c\"):\n"
        "    if \"cm\" in c.attrib: print(c.get(\"r\"), c.get(\"cm\"))\n"
        "' '"
        + package.string() + "' 2>&1");
    EXPECT_EQ(peerStatus, 0) << peer;
    // The sheet was given SEQUENCE(3); the prefix is how the file format stores this newer
    // function. The single second line also shows that B3 and B4, which only receive the spill,
    // carry no `cm`.
    EXPECT_EQ(peer, "=_xlfn.SEQUENCE(3) array B2:B4\nB2 1\n");
    fs::remove_all(directory);
}

// LibreOffice, recalculating on loading, shows the spill of the written package; the
// conversion is made by hand (scripts/libreoffice-dynamic-array.py) and committed with the
// digest of the package it read, which must still be what the writer makes.
TEST(CellMetadataWrite, LibreOfficeShowsTheSpill) {
    // The digest comparison below needs the writer to produce the same bytes for this workbook on
    // every run, so nothing that varies, such as the current time, may enter the package.
    const ByteBuffer package =
        WorkbookWriter::write(Workbook({sequenceSheet()}), zedaridev::WriteOptions(), false).data;
    // With the variable set, the test only produces the input for the conversion and stops before
    // comparing, since the committed result may belong to an older package.
    if (const char *target = std::getenv("CORVANE_DYNAMIC_ARRAY_PACKAGE")) {
        testsupport::writeFile(target, package);
        GTEST_SKIP() << "written for LibreOffice to " << target;
    }
    const std::filesystem::path golden =
        zedaridev::testsupport::testdataPath("writer/dynamic-array-libreoffice.tsv");
    if (!std::filesystem::exists(golden))
        GTEST_SKIP() << "no LibreOffice conversion committed";
    // Each line is split at its first tab into key and value, so B2, a tab and 1 become the field
    // B2 with value 1. Lines without a tab are ignored, and a repeated key keeps its last value.
    std::map<std::string, std::string> fields;
    std::istringstream lines(zedaridev::testsupport::readFileBytes(golden));
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t tab = line.find('\t'); tab != std::string::npos)
            fields[line.substr(0, tab)] = line.substr(tab + 1);

    std::string digest;
    // Two lower-case digits per byte, high half first: 0xaf gives 10 and 15, hence a and f. The
    // committed digest must be lower case too, as the texts are compared exactly.
    for (const std::uint8_t byte : zedaridev::SHA256::hash(package.span())) {
        constexpr std::string_view hex = "0123456789abcdef";
        digest += hex[byte >> 4];
        digest += hex[byte & 15];
    }
    // A mismatch means that the three values below were read from a different package and say
    // nothing about the present one. A key missing from the file also ends up as a mismatch.
    EXPECT_EQ(fields["package-sha256"], digest)
        << "the writer's package changed since LibreOffice read it: run "
           "scripts/libreoffice-dynamic-array.py again";
    // Compared as text, just as the conversion wrote them. They are the three results of
    // SEQUENCE(3), one for each cell of B2:B4.
    EXPECT_EQ(fields["B2"], "1");
    EXPECT_EQ(fields["B3"], "2");
    EXPECT_EQ(fields["B4"], "3");
}

} // namespace
} // namespace dovevadaz
