// The corpus packages whose sheets hold 2010 conditional-format records or sparklines, read and
// written again unchanged and with one bar's axis colour and one group's colour changed: the
// records are modelled and come back as the same rules, every other ext of the list comes back
// byte for byte, and the packages pass the structure checker. LibreOffice's reading of the
// changed packages is a committed table (see ExtensionListCorpus.LibreOfficeSeesTheChanges).
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/PeerLines.h"
#include "DovevADAZ/writer/ExtensionSplice.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace dovevadaz {
namespace {

namespace fs = std::filesystem;
using zedaridev::ConditionalFormatting;
using zedaridev::Sheet;
using zedaridev::Workbook;

const std::vector<std::string> &recordPackages() {
    static const std::vector<std::string> names = {
        "ClosedXML/databar.xlsx", "PhpSpreadsheet/conditionalFormattingDataBarTest.xlsx",
        "PhpSpreadsheet/conditionalFormattingIconSet.xlsx", "poi/simple-monthly-budget.xlsx"};
    return names;
}

const std::vector<std::string> &sparklinePackages() {
    static const std::vector<std::string> names = {
        "ClosedXML/SparklineThemes.xlsx", "PhpSpreadsheet/32readwriteBubbleChart1.xlsx",
        "PhpSpreadsheet/32readwriteStockChart5.xlsx",
        "PhpSpreadsheet/32readwriteSurfaceChart1.xlsx", "PhpSpreadsheet/sparklineEdgeCases.xlsx"};
    return names;
}

std::optional<Workbook> readCorpusPackage(const std::string &name) {
    const fs::path path = zedaridev::testsupport::corpusPath() / name;
    if (!fs::exists(path))
        return std::nullopt;
    return XLSXCodec::read(zedaridev::ByteBuffer::copyOf(
                               std::string_view(zedaridev::testsupport::readFileBytes(path))),
                           zedaridev::ReadOptions())
        .workbook;
}

Workbook writtenAndReadBack(const Workbook &workbook) {
    const zedaridev::WriteResult written = WorkbookWriter::write(
        workbook, zedaridev::WriteOptions(), false, WorkbookWriter::countingUUIDs());
    return XLSXCodec::read(written.data, zedaridev::ReadOptions()).workbook;
}

// The rules without their ids, which every write makes afresh, and numbered by their rank as
// the writer numbers them.
std::vector<ConditionalFormatting> rulesWithoutIDs(const Sheet &sheet) {
    std::vector<ConditionalFormatting> formats = *sheet.conditionalFormatting;
    std::vector<zedaridev::ConditionalFormattingRule *> ranked;
    for (ConditionalFormatting &format : formats)
        for (zedaridev::ConditionalFormattingRule &rule : format.rules) {
            rule.extensionID.reset();
            ranked.push_back(&rule);
        }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto *a, const auto *b) { return a->priority < b->priority; });
    for (std::size_t i = 0; i < ranked.size(); ++i)
        ranked[i]->priority = static_cast<std::int64_t>(i) + 1;
    return formats;
}

// The sheet's kept extension list without its 2010 conditional-format ext.
std::string listBesideTheRecords(const Sheet &sheet) {
    for (const zedaridev::XMLFragment &fragment : sheet.preserved->fragments)
        if (fragment.element == "extLst")
            return replaceExtensions(fragment, {"{78C0D931-6437-407d-A8EE-F0AAD7539E65}"}, {});
    return "(none)";
}

bool carriesTheExtendedLook(const zedaridev::ConditionalFormattingRule &rule) {
    return (rule.dataBar && rule.dataBar->needsExtension())
           || (rule.iconSet && rule.iconSet->customIcons);
}

struct ChangedColours {
    Workbook workbook;
    bool barChanged = false;
    bool groupChanged = false;
};

// One bar's axis colour and one group's colour changed, on the first sheet that has each.
ChangedColours withChangedColours(Workbook workbook) {
    ChangedColours changed{std::move(workbook)};
    for (std::size_t i = 0; i < changed.workbook.sheets.size(); ++i)
        changed.workbook.sheets.modify(i, [&](Sheet &sheet) {
            if (!changed.barChanged)
                for (ConditionalFormatting &format : sheet.conditionalFormatting.write())
                    for (zedaridev::ConditionalFormattingRule &rule : format.rules)
                        if (rule.dataBar && !changed.barChanged) {
                            rule.dataBar->axisColor = zedaridev::Color::rgb("FF123456");
                            changed.barChanged = true;
                        }
            // A group without sparklines is dropped by readers that show them (LibreOffice
            // does), so the changed group is the first that has some.
            const auto &groups = *sheet.sparklines;
            const auto shown = std::find_if(groups.begin(), groups.end(), [](const auto &group) {
                return !group.sparklines.empty();
            });
            if (!changed.groupChanged && shown != groups.end()) {
                const auto index = std::size_t(shown - groups.begin());
                sheet.sparklines.write()[index].color = zedaridev::Color::rgb("FF654321");
                changed.groupChanged = true;
            }
        });
    return changed;
}

// The package written from `source` with its colours changed, and what was changed.
std::pair<zedaridev::WriteResult, ChangedColours> changedPackage(const Workbook &source) {
    ChangedColours changed = withChangedColours(source);
    zedaridev::WriteResult written = WorkbookWriter::write(
        changed.workbook, zedaridev::WriteOptions(), false, WorkbookWriter::countingUUIDs());
    return {std::move(written), std::move(changed)};
}

// The folder of the changed packages: CORVANE_EXTENSION_LIST_PACKAGES when set (kept), else a
// temporary one.
fs::path changedPackagesFolder() {
    if (const char *kept = std::getenv("CORVANE_EXTENSION_LIST_PACKAGES"))
        return kept;
    return fs::temp_directory_path() / ("extension-list-" + std::to_string(::getpid()));
}

// Every sheet of `again` holds the rules and groups of `expected`.
void expectSameRecords(const Workbook &expected, const Workbook &again) {
    ASSERT_EQ(expected.sheets.size(), again.sheets.size());
    for (std::size_t i = 0; i < expected.sheets.size(); ++i) {
        SCOPED_TRACE(expected.sheets[i].name);
        EXPECT_EQ(rulesWithoutIDs(again.sheets[i]), rulesWithoutIDs(expected.sheets[i]));
        EXPECT_EQ(*again.sheets[i].sparklines, *expected.sheets[i].sparklines);
    }
}

TEST(ExtensionListCorpus, RecordsAreModelledAndKeptThroughARewrite) {
    for (const std::string &name : recordPackages()) {
        SCOPED_TRACE(name);
        const std::optional<Workbook> source = readCorpusPackage(name);
        if (!source)
            GTEST_SKIP() << "no corpus";
        const Sheet &sheet = source->sheets[0];
        int extended = 0;
        for (const ConditionalFormatting &format : *sheet.conditionalFormatting)
            for (const zedaridev::ConditionalFormattingRule &rule : format.rules)
                extended += carriesTheExtendedLook(rule) ? 1 : 0;
        const Workbook again = writtenAndReadBack(*source);
        const Sheet &written = again.sheets[0];
        if (name == "PhpSpreadsheet/conditionalFormattingIconSet.xlsx") {
            // Its 2010-only icon sets (3Stars, 3Triangles, 5Boxes) have no 2007 rule to carry
            // them, so the sheet keeps its blocks and records as text, and they come back; the
            // model keeps the 17 blocks it holds for display (before the fix it kept none).
            EXPECT_TRUE(sheet.hasUnmodelledConditionalFormats);
            EXPECT_EQ(sheet.conditionalFormatting->size(), 17u);
            EXPECT_EQ(rulesWithoutIDs(written), rulesWithoutIDs(sheet));
            EXPECT_EQ(sheet.preserved->unmatchedConditionalExtensions, 4);
            EXPECT_EQ(written.preserved->fragments, sheet.preserved->fragments);
            continue;
        }
        EXPECT_FALSE(sheet.hasUnmodelledConditionalFormats);
        EXPECT_EQ(sheet.preserved->unmatchedConditionalExtensions, 0);
        EXPECT_GT(extended, 0);
        EXPECT_EQ(rulesWithoutIDs(written), rulesWithoutIDs(sheet));
        EXPECT_EQ(written.preserved->unmatchedConditionalExtensions, 0);
    }
}

TEST(ExtensionListCorpus, RewritesKeepEveryOtherExtAndReadBackEqual) {
    const fs::path directory = changedPackagesFolder();
    std::vector<std::string> names = recordPackages();
    names.insert(names.end(), sparklinePackages().begin(), sparklinePackages().end());
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::optional<Workbook> source = readCorpusPackage(name);
        if (!source)
            GTEST_SKIP() << "no corpus";
        const Workbook again = writtenAndReadBack(*source);
        expectSameRecords(*source, again);
        for (std::size_t i = 0; i < source->sheets.size(); ++i)
            EXPECT_EQ(listBesideTheRecords(again.sheets[i]),
                      listBesideTheRecords(source->sheets[i]))
                << source->sheets[i].name;

        const auto [written, changed] = changedPackage(*source);
        testsupport::writeFile(directory / name, written.data);
        expectSameRecords(changed.workbook,
                          XLSXCodec::read(written.data, zedaridev::ReadOptions()).workbook);
    }
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const auto [status, output] = testsupport::run(
        "/usr/bin/python3 '"
        + (zedaridev::testsupport::sourceDir() / "DovevADAZ/tests/writer/check-written-package.py")
              .string()
        + "' '" + directory.string() + "' '" + zedaridev::testsupport::corpusPath().string() + "'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find(std::to_string(names.size()) + " packages checked, 0 with problems"),
              std::string::npos)
        << output;
    if (!std::getenv("CORVANE_EXTENSION_LIST_PACKAGES"))
        fs::remove_all(directory);
}

// LibreOffice is not installed where the tests run; its conversion of the changed packages was
// made by hand and committed with the packages' digests:
//   CORVANE_EXTENSION_LIST_PACKAGES=/tmp/extension-list
//   build/dev/DovevADAZ/DovevADAZTests --gtest_filter='ExtensionListCorpus.*'
//   /usr/bin/python3 scripts/extension-list-soffice.py convert /tmp/extension-list
//   > DovevADAZ/tests/testdata/writer/extension-list-soffice.tsv
// Each converted package shows its sparkline groups and the changed colours.
TEST(ExtensionListCorpus, LibreOfficeSeesTheChanges) {
    const fs::path table =
        zedaridev::testsupport::testdataPath("writer/extension-list-soffice.tsv");
    if (!fs::exists(table))
        GTEST_SKIP() << "no committed LibreOffice conversion";
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const fs::path directory =
        fs::temp_directory_path() / ("extension-list-soffice-" + std::to_string(::getpid()));
    std::vector<std::string> names = recordPackages();
    names.insert(names.end(), sparklinePackages().begin(), sparklinePackages().end());
    std::map<std::string, ChangedColours> changes;
    for (const std::string &name : names) {
        const std::optional<Workbook> source = readCorpusPackage(name);
        if (!source)
            GTEST_SKIP() << "no corpus";
        auto [written, changed] = changedPackage(*source);
        testsupport::writeFile(directory / name, written.data);
        changes.emplace(name, std::move(changed));
    }
    const auto [status, output] = testsupport::run(
        "/usr/bin/python3 '"
        + (zedaridev::testsupport::sourceDir() / "scripts/extension-list-soffice.py").string()
        + "' check '" + directory.string() + "' '" + table.string() + "'");
    fs::remove_all(directory);
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::size_t seen = 0;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        fields.resize(4);
        SCOPED_TRACE(line);
        const auto it = changes.find(fields[0]);
        ASSERT_NE(it, changes.end());
        ++seen;
        EXPECT_EQ(fields[1], "same") << "the package changed since LibreOffice's conversion; "
                                        "convert again as the comment above says";
        if (it->second.groupChanged) {
            EXPECT_NE(fields[2], "0");
            EXPECT_NE(fields[3].find("#654321"), std::string::npos);
        }
        if (it->second.barChanged) {
            EXPECT_NE(fields[3].find("#123456"), std::string::npos);
        }
    }
    EXPECT_EQ(seen, names.size());
}

} // namespace
} // namespace dovevadaz
