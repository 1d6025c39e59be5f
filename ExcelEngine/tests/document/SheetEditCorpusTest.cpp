#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "PeerReaders.h"
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;

// Packages whose rename or delete stops on a formula the parser refuses that names the sheet:
// none in the corpus. (Refused formulas that cannot name the sheet, such as a bare [Column3] in
// a table or [0]!graph_names in a chart series, are left as written.)
const std::set<std::string> refusedFormulas = {};
// Packages with a part the verbatim tree refuses to parse.
const std::set<std::string> unparsableParts = {"poi/poc-xmlbomb.xlsx"};

bool hasUnsafeParts(const PreservingZIP &package) {
    for (const std::string &name : package.partNames())
        if (name.find("pivot") != std::string::npos || name.find("vbaProject") != std::string::npos
            || name.find("externalLink") != std::string::npos)
            return true;
    return false;
}

// Checks every entry of `before` that cannot hold a reference to `sheetName` against `after`:
// it is there with the same stored bytes and CRC. Only XML parts are rewritten, and only those
// whose text holds the name in some letter case can refer to the sheet. The parts every sheet
// edit rewrites, the calculation chain it drops and the `removed` parts are left out.
void expectUnreferencedEntriesKept(const ExcelDocument &before, const ExcelDocument &after,
                                   const std::string &sheetName,
                                   const std::set<std::string> &removed = {}) {
    const std::string folded = zedaridev::caseFolded(sheetName);
    const std::string workbook =
        detail::DocumentInternals::locateWorkbookParts(before).workbookPath;
    const std::string workbookRelationships = relsPartPath(workbook);
    for (std::size_t i = 0; i < detail::DocumentInternals::package(before)->entryCount(); ++i) {
        const PreservingZIP::Entry &entry = detail::DocumentInternals::package(before)->entry(i);
        const std::string &name = entry.name();
        if (name == workbook || name == workbookRelationships
            || name == "[Content_Types].xml" || name.find("calcChain") != std::string::npos
            || removed.contains(name))
            continue;
        if (name.ends_with(".xml")) {
            const ByteBuffer bytes = detail::DocumentInternals::package(before)->read(name);
            if (zedaridev::caseFolded(bytes.view()).find(folded) != std::string::npos)
                continue;
        }
        const auto now = detail::DocumentInternals::package(after)->entryNamed(name);
        ASSERT_TRUE(now) << name;
        EXPECT_EQ(now->crc(), entry.crc()) << name;
        EXPECT_TRUE(now->compressed().view() == entry.compressed().view()) << name;
    }
}

// Renames the first sheet and deletes it in every corpus package the gate lets through. Both
// succeed, or are refused for pivots, macros or external links exactly when the package has
// such parts, for a protected structure, or for the listed packages; entries that cannot refer
// to the sheet keep their stored bytes.
TEST(SheetEditCorpus, RenameAndDeleteKeepUnreferencedEntries) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    const bool show = std::getenv("CORVANE_SHOW_REFUSED") != nullptr;
    int renamed = 0;
    int deleted = 0;
    int unsafe = 0;
    int unparsed = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        SCOPED_TRACE(relative);
        std::optional<ExcelDocument> original;
        try {
            original = ExcelDocument::initFromPackage(ByteBuffer::copyOf(
                std::string_view(zedaridev::testsupport::readFileBytes(file.path()))));
            ExcelDocument gated = *original;
            const PackageEdit gate(gated);
        } catch (const std::exception &) {
            continue; // what the reader or the gate refuses
        }
        const std::string oldName = original->workbook().sheets[0].name;
        const bool refuses = hasUnsafeParts(*detail::DocumentInternals::package(*original));
        const auto attempt = [&](const SheetEdit &edit, int &done,
                                 const std::function<void(const ExcelDocument &)> &check) {
            ExcelDocument document = *original;
            try {
                document.applySheetEdit(edit);
            } catch (const ExcelError &error) {
                if (error.kind() == ExcelError::Kind::protectedSheet)
                    return;
                if (unparsableParts.contains(relative))
                    return;
                if (error.description().find(" cannot be read, so the sheet edit cannot update "
                                             "it.")
                    != std::string::npos) {
                    EXPECT_TRUE(refusedFormulas.contains(relative)) << error.description();
                    if (show)
                        std::printf("%s: %s\n", relative.c_str(), error.description().c_str());
                    ++unparsed;
                    return;
                }
                EXPECT_TRUE(refuses && error.description() == testsupport::unsafeReferencesSentence)
                    << error.description();
                unsafe += refuses;
                return;
            }
            EXPECT_FALSE(refuses);
            ++done;
            check(document);
        };
        attempt(SheetEdit::rename(0, "Renamed sheet"), renamed, [&](const ExcelDocument &document) {
            EXPECT_EQ(document.workbook().sheets[0].name, "Renamed sheet");
            expectUnreferencedEntriesKept(*original, document, oldName);
        });
        bool otherVisible = false;
        for (std::size_t i = 1; i < original->workbook().sheets.size(); ++i)
            otherVisible |= original->workbook().sheets[i].state == zedaridev::SheetState::visible;
        if (otherVisible)
            attempt(SheetEdit::remove({0}), deleted, [&](const ExcelDocument &document) {
                EXPECT_EQ(document.workbook().sheets.size(),
                          original->workbook().sheets.size() - 1);
                const std::set<std::string> reached = reachableParts(
                    *detail::DocumentInternals::package(*original),
                    {detail::DocumentInternals::locateWorkbookParts(*original).sheetPaths[0]});
                expectUnreferencedEntriesKept(*original, document, oldName, reached);
            });
    }
    std::printf("%d renamed, %d deleted, %d refused for pivots, macros or external links, %d "
                "stopped by a formula the parser refuses\n",
                renamed, deleted, unsafe, unparsed);
    EXPECT_GT(renamed, 150);
    EXPECT_GT(deleted, 50);
}

// What other programs read after a rename and then a delete of the sheet that another sheet's
// formulas refer to. In poi/tile-range-test.xlsx Sheet2 holds SUM(Sheet1!B3:C3) in C1,
// Sheet1!A4+Sheet1!C2+A2 in A3 and SUM(Sheet1!A3:$C3) in B3. openpyxl gives the formulas as
// written; Gnumeric (and LibreOffice, when installed) calculate them.
TEST(SheetEditPeers, ReadRenamedAndDeletedReferences) {
    const fs::path source = zedaridev::testsupport::corpusPath() / "poi/tile-range-test.xlsx";
    if (!fs::exists(source))
        GTEST_SKIP() << "no corpus file " << source;
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openpyxl is not installed for /usr/bin/python3";
    ExcelDocument document = ExcelDocument::initFromPackage(
        ByteBuffer::copyOf(std::string_view(zedaridev::testsupport::readFileBytes(source))));
    struct Step {
        std::string name;
        SheetEdit edit;
        std::vector<std::string> formulas;
        std::vector<std::pair<std::string, std::string>> values;
    };
    const std::vector<Step> steps = {
        {"rename",
         SheetEdit::rename(0, "Input"),
         {"formula\tSheet2\tC1\t=SUM(Input!B3:C3)", "formula\tSheet2\tA3\t=Input!A4+Input!C2+A2",
          "formula\tSheet2\tB3\t=SUM(Input!A3:$C3)"},
         {{"C1", "3.4"}, {"A3", "24.4"}, {"B3", "3.6"}}},
        {"delete",
         SheetEdit::remove({0}),
         {"formula\tSheet2\tC1\t=SUM(#REF!)", "formula\tSheet2\tA3\t=#REF!+#REF!+A2",
          "formula\tSheet2\tB3\t=SUM(#REF!)"},
         {{"C1", "#REF!"}, {"A3", "#REF!"}, {"B3", "#REF!"}}},
    };
    const fs::path file =
        fs::temp_directory_path() / ("sheet-edit-references-" + std::to_string(::getpid()) + ".xlsx");
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        document.applySheetEdit(step.edit);
        {
            const zedaridev::ByteBuffer saved = document.save();
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char *>(saved.data()),
                       static_cast<std::streamsize>(saved.size()));
        }
        const testsupport::PeerOutput formulas =
            testsupport::runPeerScript("print-sheet-list.py --formulas", file);
        ASSERT_EQ(formulas.status, 0) << formulas.output;
        for (const std::string &line : step.formulas)
            EXPECT_NE(formulas.output.find(line + "\n"), std::string::npos)
                << line << " not in\n" << formulas.output;
        for (const std::string reader : {"ssconvert", "soffice"}) {
            const testsupport::PeerOutput read =
                testsupport::runPeerScript("interop-read-back.py " + reader, file);
            if (read.status == 77)
                continue; // not installed
            // The source file itself draws warnings (status 3) from Gnumeric: number formats
            // it does not know, and workbookProtection where it does not expect it.
            if (read.status != 0) {
                EXPECT_EQ(read.status,
                          testsupport::runPeerScript("interop-read-back.py " + reader, source).status)
                    << reader << ":\n" << read.output;
            }
            const auto cells = testsupport::parsedLines(read.output);
            for (const auto &[cell, expected] : step.values) {
                const auto found = cells.find("Sheet2\t" + cell);
                ASSERT_NE(found, cells.end()) << reader << " " << cell;
                if (expected.starts_with('#'))
                    EXPECT_EQ(found->second.value, expected) << reader << " " << cell;
                else
                    EXPECT_NEAR(std::stod(found->second.value), std::stod(expected), 1e-9)
                        << reader << " " << cell;
            }
        }
    }
    fs::remove(file);
}

} // namespace
} // namespace excelengine
