// Compares the document's structural edits with LibreOffice's, edit by edit, on the small
// openpyxl workbooks of tests/oracle/structural (see the README there). LibreOffice's results
// are committed as descriptions, so the test needs neither LibreOffice nor Python: each edit is
// applied here, the result saved and read again, and its description compared field by field.
// A difference must be listed in divergences.tsv with both values; a listed difference that no
// longer shows fails as well.

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/tests/document/StructuralEditKinds.h"
#include "ExcelEngine/tests/support/WorkbookDescription.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using testsupport::WorkbookDescription;
using DescriptionFields = WorkbookDescription::Fields;

const fs::path structuralOracleDirectory =
    zedaridev::testsupport::sourceDir() / "ExcelEngine/tests/oracle/structural";

// The arguments hold whatever follows the kind on the edits.tsv line, in the form the edit actions
// parse.
struct OracleEdit {
    std::string id;
    std::string kind;
    std::vector<std::string> arguments;
};

/// The edits of each fixture, by id: its own lines of edits.tsv over the lines for every
/// fixture ("*").
std::map<std::string, std::map<std::string, OracleEdit>>
oracleEdits(const std::vector<std::string> &fixtures) {
    std::map<std::string, std::map<std::string, OracleEdit>> edits;
    const auto rows = zedaridev::testsupport::readTable(structuralOracleDirectory / "edits.tsv");
    // Two passes over the same rows: shared lines first, then the fixtures' own. Where both use an
    // id, the later assignment replaces the shared edit for that fixture only.
    for (const bool shared : {true, false})
        for (const auto &row : rows) {
            // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function
            // that returns a value. A short line is reported and then skipped, so the indexes
            // below stay in range.
            EXPECT_GE(row.size(), 4u) << "edits.tsv line for " << row.front();
            if (row.size() < 4 || (row[0] == "*") != shared)
                continue;
            const OracleEdit edit{row[1], row[2], {row.begin() + 3, row.end()}};
            for (const std::string &fixture : fixtures)
                if (shared || fixture == row[0])
                    edits[fixture][edit.id] = edit;
            // Checked in the second pass only, where "*" lines are already filtered out; a
            // mistyped fixture name would otherwise drop its edits silently.
            if (!shared && std::find(fixtures.begin(), fixtures.end(), row[0]) == fixtures.end())
                ADD_FAILURE() << "edits.tsv names no fixture '" << row[0] << "'";
        }
    return edits;
}

/// LibreOffice's description of each edit of a fixture; an edit LibreOffice refused has only
/// its "result".
std::map<std::string, DescriptionFields> oracleGolden(const std::string &fixture) {
    std::map<std::string, DescriptionFields> golden;
    for (const auto &row : zedaridev::testsupport::readTable(structuralOracleDirectory / "goldens"
                                                             / (fixture + ".tsv"))) {
        EXPECT_EQ(row.size(), 3u) << "goldens/" << fixture << ".tsv: " << row.front();
        // The columns are edit id, field and escaped value.
        if (row.size() == 3)
            golden[row[0]][row[1]] = zedaridev::testsupport::unescaped(row[2]);
    }
    return golden;
}

/// What the document makes of one edit: its description, or only a "result" that says
/// "refused: " and the sentence.
DescriptionFields ourResult(const ExcelDocument &original, const OracleEdit &edit,
                            const testsupport::StructuralEditAction &action) {
    // The edit works on a copy, so each edit of a fixture starts from the same unedited workbook.
    ExcelDocument document = original;
    try {
        action(document, edit.arguments);
    } catch (const ExcelError &error) {
        // Only an ExcelError counts as a refusal. The std::invalid_argument of a badly written
        // edit line passes through and fails the test instead of looking like a refused edit.
        return {{"result", "refused: " + error.description()}};
    }
    // The description comes from the saved and reopened package, so an error in writing the file
    // shows up as well as one in the edit itself.
    DescriptionFields fields =
        WorkbookDescription::describe(ExcelDocument::initFromPackage(document.save()).workbook());
    fields["result"] = "applied";
    return fields;
}

// The two values a listed difference must still have, unescaped. The test sets seen once a
// comparison produces exactly this pair.
struct Divergence {
    std::string ours;
    std::string theirs;
    bool seen = false;
};

/// Keyed by "fixture\tedit\tfield".
std::map<std::string, Divergence> listedDivergences() {
    std::map<std::string, Divergence> listed;
    for (const auto &row :
         zedaridev::testsupport::readTable(structuralOracleDirectory / "divergences.tsv")) {
        EXPECT_EQ(row.size(), 6u) << "divergences.tsv: " << row.front();
        if (row.size() != 6)
            continue;
        // The sixth column holds the reason for the difference; an empty one is reported, but the
        // entry still counts.
        EXPECT_FALSE(row[5].empty()) << "divergences.tsv: a reason for " << row[0] << " " << row[1];
        const auto [entry, added] =
            listed.emplace(row[0] + "\t" + row[1] + "\t" + row[2],
                           Divergence{zedaridev::testsupport::unescaped(row[3]),
                                      zedaridev::testsupport::unescaped(row[4])});
        // emplace keeps the first entry when the key is already there, so a repeated line has no
        // effect beyond this failure.
        EXPECT_TRUE(added) << "divergences.tsv lists twice: " << entry->first;
    }
    return listed;
}

/// The fields whose values differ, as (field, ours, LibreOffice's); "(none)" stands for a
/// missing field. When either side refused, only the results are compared.
std::vector<std::array<std::string, 3>> descriptionDifferences(const DescriptionFields &ours,
                                                               const DescriptionFields &theirs) {
    std::vector<std::array<std::string, 3>> found;
    const auto valueOf = [](const DescriptionFields &fields, const std::string &field) {
        const auto at = fields.find(field);
        return at == fields.end() ? std::string("(none)") : at->second;
    };
    const std::string ourResult = valueOf(ours, "result");
    const std::string theirResult = valueOf(theirs, "result");
    // A missing result reads as "(none)" and lands here too, as it is not "applied".
    if (ourResult != "applied" || theirResult != "applied") {
        // Our refusal carries a sentence after the colon and LibreOffice's does not, so only the
        // fact of refusing is compared. If we apply an edit it refused, the one difference is
        // result, applied, refused.
        const bool bothRefused = ourResult.rfind("refused", 0) == 0 && theirResult == "refused";
        if (!bothRefused)
            found.push_back({"result", ourResult, theirResult});
        return found;
    }
    std::set<std::string> names;
    // The union of both sides' names, so a field that only one side has is reported against
    // "(none)".
    for (const DescriptionFields *fields : {&ours, &theirs})
        for (const auto &[field, value] : *fields)
            names.insert(field);
    for (const std::string &field : names)
        if (valueOf(ours, field) != valueOf(theirs, field))
            found.push_back({field, valueOf(ours, field), valueOf(theirs, field)});
    return found;
}

TEST(StructuralEditOracle, EditsAgreeWithLibreOfficeOrAreListed) {
    std::vector<std::string> fixtures;
    for (const auto &entry : fs::directory_iterator(structuralOracleDirectory / "fixtures"))
        if (entry.path().extension() == ".xlsx")
            fixtures.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting gives a stable list.
    std::sort(fixtures.begin(), fixtures.end());
    ASSERT_FALSE(fixtures.empty());

    const auto &kinds = testsupport::structuralEditKinds();
    std::map<std::string, Divergence> listed = listedDivergences();
    std::vector<std::string> unlisted;
    std::map<std::string, int> pending;
    int compared = 0;
    for (const auto &[fixture, edits] : oracleEdits(fixtures)) {
        SCOPED_TRACE(fixture);
        const ExcelDocument original =
            ExcelDocument::open(structuralOracleDirectory / "fixtures" / (fixture + ".xlsx"));
        std::map<std::string, DescriptionFields> golden = oracleGolden(fixture);
        for (const auto &[id, edit] : edits) {
            SCOPED_TRACE(id);
            const auto kind = kinds.find(edit.kind);
            // Stops the whole test, since an unknown kind leaves nothing to run.
            ASSERT_NE(kind, kinds.end()) << "edits.tsv: no edit kind '" << edit.kind << "'";
            const auto theirs = golden.find(id);
            if (theirs == golden.end()) {
                ADD_FAILURE() << "no golden for " << fixture << " " << id
                              << ": run structural_oracle.py " << fixture;
                continue;
            }
            const DescriptionFields theirFields = std::move(theirs->second);
            // Taken out as soon as it is matched, and before the pending check, so that what
            // remains in golden after the loop belongs to no edit.
            golden.erase(theirs);
            // An empty std::function marks a pending kind; its edits are counted for the closing
            // printout and not compared.
            if (!kind->second) {
                ++pending[edit.kind];
                continue;
            }
            ++compared;
            // The differences hold their own strings, so the temporary description from ourResult
            // may end before the loop body runs.
            for (const auto &[field, ours, lo] :
                 descriptionDifferences(ourResult(original, edit, kind->second), theirFields)) {
                const std::string key = fixture + "\t" + id + "\t" + field;
                const auto entry = listed.find(key);
                // Both values have to match, not just the key. If one has changed, the difference
                // is reported as unlisted and the old entry also fails below as no longer showing.
                if (entry != listed.end() && entry->second.ours == ours
                    && entry->second.theirs == lo) {
                    entry->second.seen = true;
                    continue;
                }
                // Escaped and tab-separated in the column order of divergences.tsv, so a line can
                // be copied there once a reason is added as the sixth column.
                unlisted.push_back(key + "\t" + WorkbookDescription::escaped(ours) + "\t"
                                   + WorkbookDescription::escaped(lo));
            }
        }
        for (const auto &[id, fields] : golden)
            ADD_FAILURE() << "goldens/" << fixture << ".tsv holds " << id
                          << ", which edits.tsv no longer has";
    }

    std::string unlistedText;
    for (const std::string &line : unlisted)
        unlistedText += line + "\n";
    EXPECT_TRUE(unlisted.empty()) << "differences from LibreOffice that divergences.tsv does "
                                     "not list (fixture, edit, field, ours, LibreOffice's):\n"
                                  << unlistedText;
    // Also catches entries whose fixture, edit or field name matches nothing that was compared.
    for (const auto &[key, entry] : listed)
        EXPECT_TRUE(entry.seen) << "divergences.tsv lists a difference that no longer shows: "
                                << key << "\t" << entry.ours << "\t" << entry.theirs;
    for (const auto &[kind, count] : pending)
        std::printf("pending: %s (%d edits): the document has no such edit yet\n", kind.c_str(),
                    count);
    std::printf("%d edits compared with LibreOffice\n", compared);
    // Guards against a run that passes because it compared nothing, for example when every kind is
    // pending.
    EXPECT_GT(compared, 0);
}

} // namespace
} // namespace excelengine
