/*
 * Runs the structural scan over each .xlsx and .xlsm file below the corpus folder and holds the
 * outcome against a committed table. scanVerdict turns one package into a short string, and the
 * test gathers these in a map keyed by the path relative to the corpus. That map is then either
 * written out as a new table or compared with the committed one. A missing corpus folder skips the
 * test, and so does writing the table, so neither run is reported as a passed comparison.
 */
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace excelengine {
namespace {

namespace fs = std::filesystem;

const char *const scanVerdictTable = "document/structural-scan-verdicts.tsv";

// The scan's verdict on one package for a row or column change: "accepted", the refusal's
// sentence, or "not editable" for a package that does not open or fails the edit gate (those
// refusals are tested elsewhere).
std::string scanVerdict(const fs::path &file) {
    std::optional<ExcelDocument> document;
    WorkbookPartPaths paths;
    try {
        document = ExcelDocument::initFromPackage(zedaridev::ByteBuffer::copyOf(
            std::string_view(zedaridev::testsupport::readFileBytes(file))));
        // Nothing is changed through this edit before the commit, so the call only brings out the
        // refusals of the edit gate. A throw here lands in the catch below and the scan is not
        // reached.
        PackageEdit(*document).commit(PackageEdit::Model::patched);
        paths = detail::DocumentInternals::locateWorkbookParts(*document);
    } catch (const std::exception &) {
        return "not editable";
    }
    // Both snapshots are taken after the commit above, so a difference found later can only come
    // from the scan.
    const std::vector<std::string> namesBefore =
        detail::DocumentInternals::package(*document)->partNames();
    const zedaridev::Workbook workbookBefore = document->workbook();
    try {
        detail::DocumentInternals::scanPackageForStructuralEdit(*document, paths, false);
        return "accepted";
    } catch (const ExcelError &error) {
        // A refusal leaves the document as it was.
        EXPECT_EQ(detail::DocumentInternals::package(*document)->partNames(), namesBefore);
        EXPECT_TRUE(document->workbook() == workbookBefore);
        // A refusal of another kind keeps a prefix, so it cannot match a table row that holds the
        // plain unsafeEdit sentence.
        return error.kind() == ExcelError::Kind::unsafeEdit ? error.description()
                                                            : "(other case) " + error.description();
    }
}

// Every corpus package keeps the verdict the committed table gives it. With
// CORVANE_STRUCTURAL_SCAN_OUT set the table is written there instead
// (scripts/make-structural-scan-table.sh).
TEST(StructuralScanCorpus, VerdictsMatchTheCommittedTable) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // The map sorts by name, so the written table has the same order whatever order the directory
    // iterator yields.
    std::map<std::string, std::string> verdicts;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        // The comparison heeds case: a file ending in .XLSX is passed over.
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        SCOPED_TRACE(relative);
        verdicts[relative] = scanVerdict(file.path());
    }
    if (const char *out = std::getenv("CORVANE_STRUCTURAL_SCAN_OUT")) {
        std::ofstream table(out);
        table << "# package\tverdict of the structural scan for a row or column change\n";
        for (const auto &[name, verdict] : verdicts)
            table << name << '\t' << verdict << '\n';
        GTEST_SKIP() << "wrote " << out;
    }
    const fs::path committed = zedaridev::testsupport::testdataPath(scanVerdictTable);
    std::map<std::string, std::string> expected;
    for (const std::vector<std::string> &row : zedaridev::testsupport::readTable(committed))
        if (row.size() == 2)
            expected[row[0]] = row[1];
    ASSERT_FALSE(expected.empty()) << committed;
    // Equal sizes together with the lookups below also rule out table rows whose package has gone
    // from the corpus.
    EXPECT_EQ(verdicts.size(), expected.size());
    for (const auto &[name, verdict] : verdicts) {
        const auto found = expected.find(name);
        // This has to be an ASSERT, because the next line dereferences the iterator.
        ASSERT_NE(found, expected.end()) << name << " is not in the table";
        EXPECT_EQ(verdict, found->second) << name;
    }
    const auto accepted = std::count_if(verdicts.begin(), verdicts.end(), [](const auto &entry) {
        return entry.second == "accepted";
    });
    // Without this, a scan that refuses every package would still pass against a table regenerated
    // from it.
    EXPECT_GT(accepted, 0);
}

} // namespace
} // namespace excelengine
