// One number typed into every corpus package that the edit gate lets through: the saved package
// changes only the worksheet (the new row and the dimension), the workbook part and, where a
// calculation chain went, its relationships and the content types, which are written deflated;
// openpyxl, Gnumeric and LibreOffice read the value, and the two that calculate read the formulas
// that depend on it.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "DocumentFixture.h"
#include "PeerReaders.h"
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::CellRef;
using zedaridev::CellValue;

bool holdsChain(const PreservingZIP &package) {
    for (const std::string &name : package.partNames()) {
        std::string lower = name;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.ends_with("/calcchain.xml"))
            return true;
    }
    return false;
}

// The edited worksheet with the edited row as it was (or taken out when it is new) and the
// dimension as it was.
std::string withoutTheEdit(const ByteBuffer &edited, const ByteBuffer &source, std::int64_t row) {
    PreservingXML tree(edited);
    const PreservingXML before(source);
    const auto rowIndex = [&](const XMLPiece &sheetData) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < sheetData.childCount(); ++i)
            if (sheetData.child(i).localName() == "row"
                && sheetData.child(i).attribute("r") == std::to_string(row))
                return i;
        return std::nullopt;
    };
    const std::optional<XMLPiece> oldData = before.root.firstElement("sheetData");
    const std::optional<std::size_t> oldRow = oldData ? rowIndex(*oldData) : std::nullopt;
    tree.root.editFirst("sheetData", [&](XMLPiece &sheetData) {
        const std::optional<std::size_t> at = rowIndex(sheetData);
        if (at && oldRow)
            sheetData.setChild(*at, oldData->child(*oldRow));
        else if (at)
            sheetData.removeChild(*at);
        // A self-closing sheetData was opened for the row.
        if (oldData && oldData->closing().empty()) {
            sheetData.setOpening(std::string(oldData->opening()));
            sheetData.setClosing("");
        }
    });
    if (const std::optional<XMLPiece> dimension = before.root.firstElement("dimension"))
        tree.root.editFirst("dimension", [&](XMLPiece &edit) {
            edit.setOpening(std::string(dimension->opening()));
        });
    return tree.root.written();
}

// The worksheet's text without the stored results of its formulas: every "v" element and
// every value type of a cell that holds an "f".
std::string withoutResults(const ByteBuffer &part) {
    static const std::regex value("<(\\w+:)?v( [^>]*)?>[^<]*</(\\w+:)?v>|<(\\w+:)?v( [^>]*)?/>");
    static const std::regex type(" t=\"(str|b|e|n)\"");
    return std::regex_replace(std::regex_replace(std::string(part.view()), value, ""), type, "");
}

TEST(CellContentEditsCorpus, OneNumberEditChangesOnlyItsParts) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int edited = 0;
    int refused = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        SCOPED_TRACE(relative);
        const ByteBuffer source = ByteBuffer::copyOf(
            std::string_view(zedaridev::testsupport::readFileBytes(file.path())));
        std::optional<ExcelDocument> document;
        try {
            document = ExcelDocument::initFromPackage(source);
            ExcelDocument gated = *document;
            const PackageEdit gate(gated);
            (void)detail::DocumentInternals::locateWorkbookParts(gated);
        } catch (const std::exception &) {
            continue;
        }
        if (document->workbook().sheets.empty())
            continue;
        const zedaridev::Sheet &sheet = document->workbook().sheets[0];
        if (sheet.contentState() != zedaridev::SheetContentState::grid)
            continue;
        const std::int64_t row = sheet.maxRow() + 1;
        if (row > CellRef::rowLimit)
            continue;

        ExcelDocument copy = *document;
        try {
            copy.editCell(0, CellRef(row, 1), "12345");
        } catch (const ExcelError &error) {
            // A protected sheet or a merged area may refuse the cell; nothing changes then.
            ++refused;
            EXPECT_EQ(copy.workbook(), document->workbook()) << error.description();
            EXPECT_FALSE(copy.isChanged());
            continue;
        }
        ++edited;
        const ByteBuffer saved = copy.save();
        const PreservingZIP before(source);
        const PreservingZIP after(saved);
        const std::string workbookPath =
            detail::DocumentInternals::locateWorkbookParts(*document).workbookPath;
        const std::string sheetPath =
            detail::DocumentInternals::locateWorkbookParts(*document).sheetPaths.at(0);
        const bool chain = holdsChain(before);
        const std::vector<std::string> sheetPaths =
            detail::DocumentInternals::locateWorkbookParts(*document).sheetPaths;
        for (std::size_t i = 0; i < before.entryCount(); ++i) {
            const PreservingZIP::Entry &entry = before.entry(i);
            const std::string &name = entry.name();
            if (name == workbookPath || name == sheetPath
                || (chain && (name.ends_with(".rels") || name == "[Content_Types].xml")))
                continue;
            // Another worksheet may hold formulas that read the edited cell (through a whole
            // column, INDIRECT, ...): only their stored results may change.
            if (std::find(sheetPaths.begin(), sheetPaths.end(), name) != sheetPaths.end()
                && after.entryNamed(name) && after.entryNamed(name)->crc() != entry.crc()) {
                EXPECT_EQ(withoutResults(after.read(name)), withoutResults(before.read(name)))
                    << name;
                continue;
            }
            const std::shared_ptr<const PreservingZIP::Entry> kept = after.entryNamed(name);
            if (!kept) {
                EXPECT_TRUE(chain && name.find("alcChain") != std::string::npos) << name << " went";
                continue;
            }
            EXPECT_EQ(kept->crc(), entry.crc()) << name;
            EXPECT_TRUE(kept->compressed().view() == entry.compressed().view()) << name;
            // The central record as read: only the local header's offset and the data
            // descriptor's flag may change.
            std::string central = kept->central().toString();
            std::string was = entry.central().toString();
            for (std::string *record : {&central, &was}) {
                record->replace(42, 4, 4, '\0');
                (*record)[8] = static_cast<char>((*record)[8] & ~0x08);
            }
            EXPECT_EQ(central, was) << name;
        }
        // What the edit rewrote is written deflated.
        for (const std::string &name : {workbookPath, sheetPath}) {
            if (detail::DocumentInternals::package(copy)->entryNamed(name)->content()) {
                EXPECT_EQ(after.entryNamed(name)->method(), 8) << name;
            }
        }
        EXPECT_TRUE(detail::DocumentInternals::package(copy)->entryNamed(sheetPath)->content())
            << sheetPath;
        // The worksheet as the edit left it (a save also writes the values of dynamic arrays).
        const std::string restored = withoutTheEdit(
            detail::DocumentInternals::package(copy)->read(sheetPath), before.read(sheetPath), row);
        const std::string original(before.read(sheetPath).view());
        if (restored != original) {
            std::size_t at = 0;
            while (at < restored.size() && at < original.size() && restored[at] == original[at])
                ++at;
            ADD_FAILURE() << "the worksheet differs at byte " << at << ": "
                          << restored.substr(at > 80 ? at - 80 : 0, 200) << "\nwas\n"
                          << original.substr(at > 80 ? at - 80 : 0, 200);
        }
        const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
        // The row's or column's format stays with the new cell: a text format keeps the digits
        // as text, a date format reads them as a date.
        const std::optional<CellValue> value = reopened.workbook().sheets[0].value(row, 1);
        ASSERT_TRUE(value);
        const double read = value->isTemporal() ? *value->serialNumber(reopened.workbook().epoch)
                            : value->kind() == CellValue::Kind::text
                                ? std::stod(std::string(value->textView()))
                                : value->doubleValue().value_or(0);
        EXPECT_EQ(read, 12345.0) << value->displayText();
    }
    std::printf("%d packages edited, %d refused the cell\n", edited, refused);
    EXPECT_GT(edited, 200);
}

class CellContentEditsInterop : public testing::TestWithParam<std::string> {};

// A1 = 1 and B1 = A1*2 cached as 2; A1 becomes 21 and C1 gets =A1+B1. A reader that calculates
// on load sees 42 and 63; every reader sees 21.
TEST_P(CellContentEditsInterop, ReadersSeeTheValueAndRecalculate) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        sheet.setValue(CellValue::integer(1), 1, 1);
        sheet.setValue(
            CellValue::formula("A1*2", zedaridev::SheetFormat::xlsx, CellValue::integer(2)), 1, 2);
    });
    ExcelDocument document = ExcelDocument::initFromWorkbook(std::move(workbook));
    document.editCells(0,
                       {{CellRef(1, 1), "21"}, {CellRef(1, 3), "=A1+B1"}, {CellRef(2, 1), "a\nb"}});
    const fs::path file =
        fs::temp_directory_path()
        / ("content-edit-" + GetParam() + "-" + std::to_string(::getpid()) + ".xlsx");
    {
        const ByteBuffer bytes = document.save();
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    }
    const testsupport::PeerOutput result =
        testsupport::runPeerScript("interop-read-back.py " + GetParam(), file);
    fs::remove(file);
    if (result.status == 77)
        GTEST_SKIP() << GetParam() << " is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(result.status, 0) << result.output;
    const auto cells = testsupport::parsedLines(result.output);
    const auto value = [&](const std::string &cell) {
        const auto found = cells.find("Sheet1\t" + cell);
        return found == cells.end() ? std::string("(none)") : found->second.value;
    };
    EXPECT_TRUE(value("A1") == "21" || value("A1") == "21.0") << value("A1");
    EXPECT_EQ(value("A2"), "a\nb");
    if (GetParam() != "openpyxl") {
        EXPECT_EQ(value("B1"), "42");
        EXPECT_EQ(value("C1"), "63");
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, CellContentEditsInterop,
                         testing::Values("openpyxl", "ssconvert", "soffice"),
                         [](const auto &info) { return info.param; });

} // namespace
} // namespace excelengine
