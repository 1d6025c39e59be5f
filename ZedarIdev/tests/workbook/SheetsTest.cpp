/*
 * Exercises the list of sheets, which keeps sheet names unique regardless of letter case and
 * formulas in step with names. Sheets meet two different paths: entering the list may renumber the
 * newcomer but leaves formulas as they are, whereas renaming a sheet already inside rewrites
 * references to its old name. Title checks and numbering are tested first on their own, then
 * through the list. Some tests keep a copy from before the change and ask whether cells or storage
 * are still shared, which shows that untouched data was not copied.
 */
#include "ZedarIdev/workbook/Sheets.h"

#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zedaridev;

namespace {

std::vector<std::string> namesOf(const Sheets &sheets) { return sheets.names(); }

// The names given are requests: the list settles clashes when it is constructed, so the result may
// hold other names, as "A", "A" becomes "A", "A1".
Sheets sheetsOf(const std::vector<std::string> &names) {
    std::vector<Sheet> sheets;
    for (const auto &name : names)
        sheets.emplace_back(name);
    return Sheets(std::move(sheets));
}

// The cached 42 has no relation to the formula. It is a marker that lets the rename test see
// whether the cached value survives a rewrite.
Cell formulaCell(std::string_view text) {
    return Cell::withValue(CellValue::formula(text, SheetFormat::xlsx, CellValue::integer(42)));
}

// Returns a fixed text when the cell, its value or its formula is absent, so a wrong position ends
// in a readable mismatch rather than a null dereference.
std::string formulaAt(const Table &table, std::int64_t row, std::int64_t column) {
    const Cell *cell = table.storedCell(row, column);
    if (!cell || !cell->value() || !cell->value()->formulaExpression())
        return "(no formula)";
    return cell->value()->formulaExpression()->text(SheetFormat::xlsx);
}

// Sheet1, Sheet2 and Sheet. Sheet2 holds, in its primary table, a formula naming Sheet1 (with
// a cached value, a style and a note), one naming 'sheet1' in another case, and one without a
// sheet; its second table holds another formula naming Sheet1. Sheet1 refers to itself by
// name. Sheet holds only plain values.
Sheets formulaWorkbookSheets() {
    Sheet first("Sheet1");
    first.primaryTableForWriting().setCell(formulaCell("Sheet1!A1*2"), 1, 1);
    Sheet second("Sheet2");
    Cell rich = formulaCell("Sheet1!B2+Sheet2!C3");
    rich.setStyle([] {
        CellStyle style;
        style.font.bold = true;
        return style;
    }());
    rich.setNote(CellNote("check", "ana"));
    Table &primary = second.primaryTableForWriting();
    primary.setCell(std::move(rich), 1, 1);
    primary.setCell(formulaCell("sheet1!A1"), 2, 1);
    primary.setCell(formulaCell("A1+1"), 3, 1);
    // The new table is the last one, hence the access through rbegin. Its formula is there to show
    // that a rename reaches beyond the primary table.
    second.addTable("Second", 1, 10);
    (*second.tables.write().rbegin()).setCell(formulaCell("SUM(Sheet1!A1:A3)"), 1, 1);
    Sheet plain("Sheet");
    plain.primaryTableForWriting().setValue(CellValue::integer(7), 1, 1);
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(first));
    sheets.push_back(std::move(second));
    sheets.push_back(std::move(plain));
    return Sheets(std::move(sheets));
}

} // namespace

// The first forbidden character from the left is the one reported, as ] in "x]*". An absent
// message means the title is accepted; apostrophes, outer spaces and a length of 200 are.
TEST(SheetTitle, ValidationMessages) {
    const std::string longTitle(200, 'x');
    const struct {
        std::string title;
        std::optional<std::string> message;
    } cases[] = {
        {"", "Title must have at least one character"},
        {"Q1/Q2", "Invalid character / found in sheet title"},
        {"a[1]", "Invalid character [ found in sheet title"},
        {"x]*", "Invalid character ] found in sheet title"},
        {"why?", "Invalid character ? found in sheet title"},
        {"a\\b", "Invalid character \\ found in sheet title"},
        // A combining mark after a forbidden character does not hide it.
        {"Q1/\u0301Q2", "Invalid character / found in sheet title"},
        {"a:\u0308", "Invalid character : found in sheet title"},
        {"It's", std::nullopt},
        {" lead", std::nullopt},
        {"trail ", std::nullopt},
        {"'", std::nullopt},
        {"Übersicht – 2024", std::nullopt},
        {longTitle, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sheet::validateTitle(c.title), c.message) << c.title;
}

// A free name is returned as it is. A taken one gets the highest number found after the same stem,
// plus one, and keeps the candidate's own case: "sheet" against Sheet and Sheet3 gives sheet4.
// Only ASCII digits directly after the stem count, so A007 counts as 7 and leads to A8, while
// "Data x2" and "data-3" are passed over. Digits within the candidate belong to the stem, which is
// why Sheet1 turns into Sheet11, not Sheet2.
TEST(SheetTitle, UniqueNames) {
    const struct {
        std::string candidate;
        std::vector<std::string> existing;
        std::string expected;
    } cases[] = {
        {"Sheet", {}, "Sheet"},
        {"Sheet", {"Sheet"}, "Sheet1"},
        {"sheet", {"Sheet", "Sheet3"}, "sheet4"},
        {"Sheet1", {"Sheet1"}, "Sheet11"},
        {"Sheet2", {"Sheet1", "Sheet2"}, "Sheet21"},
        {"A", {"a", "A007"}, "A8"},
        {"Data", {"Data", "Data x2"}, "Data1"},
        {"Data", {"DATA", "data-3", "Data +4", "Data٣"}, "Data1"},
        {"Report", {"Report", "report2"}, "Report3"},
        // Suffixes past 64 bits are skipped.
        {"S", {"S", "S99999999999999999999", "S5"}, "S6"},
        // The largest 64-bit suffix gives the next number, and that name, when taken, is
        // numbered in turn.
        {"S", {"S", "S9223372036854775807"}, "S9223372036854775808"},
        {"S", {"s", "S9223372036854775807", "S9223372036854775808"}, "S92233720368547758081"},
        // A candidate ending in a combining mark: the suffix starts after whole characters.
        {"Cafe\u0301", {"cafe\u0301", "Cafe\u03017"}, "Cafe\u03018"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sheet::uniqueName(c.candidate, c.existing), c.expected) << c.candidate;
}

// Committed from openpyxl's create_sheet by scripts/make-duplicate-sheet-names.py.
TEST(SheetsAdmission, NumbersDuplicatesAsTheReferenceTable) {
    const auto rows = testsupport::readTable(
        testsupport::testdataPath("workbook/duplicate-sheet-names.tsv"));
    ASSERT_EQ(rows.size(), 4u);
    for (const auto &row : rows) {
        // Fields before the arrow are the titles to add, those after it the names they should end
        // up with. The arrow must be found before arrow + 1 is formed below.
        const auto arrow = std::find(row.begin(), row.end(), "->");
        ASSERT_NE(arrow, row.end());
        Sheets sheets = sheetsOf({"Sheet"});
        // Adding one by one makes each title compete with the final names of those before it, not
        // with the titles asked for.
        for (auto title = row.begin(); title != arrow; ++title)
            sheets.append(Sheet(*title));
        std::vector<std::string> expected{"Sheet"};
        expected.insert(expected.end(), arrow + 1, row.end());
        EXPECT_EQ(namesOf(sheets), expected);
    }
}

// Names are settled from left to right, and an empty or forbidden title is replaced by "Sheet":
// "a:b" takes Sheet, so the real Sheet behind it becomes Sheet1.
TEST(SheetsAdmission, NamesIncomingSheets) {
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    } cases[] = {
        {{"A", "A"}, {"A", "A1"}},
        {{"", "Sheet"}, {"Sheet", "Sheet1"}},
        {{"a:b", "Sheet"}, {"Sheet", "Sheet1"}},
        {{"Report", "REPORT2", "report"}, {"Report", "REPORT2", "report3"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(namesOf(sheetsOf(c.names)), c.expected);

    // The names of replaced sheets do not count; those of the others do.
    Sheets sheets = sheetsOf({"A", "B", "C"});
    std::vector<Sheet> incoming;
    incoming.emplace_back("A");
    incoming.emplace_back("C");
    // Positions 0 and 1 make way, so the incoming A finds its name free. C at position 2 stays,
    // which turns the incoming C into C1.
    sheets.replaceSubrange(0, 2, std::move(incoming));
    EXPECT_EQ(namesOf(sheets), (std::vector<std::string>{"A", "C1", "C"}));

    sheets.insert(1, Sheet("a"));
    sheets.appendRepeating(Sheet("X"), 2);
    EXPECT_EQ(namesOf(sheets), (std::vector<std::string>{"A", "a1", "C1", "C", "X", "X1"}));
}

// The newcomer becomes Sheet11, yet its formula keeps the text Sheet1!A1 and so names the sheet
// that already held that name.
TEST(SheetsAdmission, NeverRewritesFormulas) {
    Sheets sheets = formulaWorkbookSheets();
    Sheet incoming("Sheet1");
    incoming.primaryTableForWriting().setCell(formulaCell("Sheet1!A1"), 1, 1);
    sheets.append(std::move(incoming));
    EXPECT_EQ(sheets[3].name, "Sheet11");
    EXPECT_EQ(formulaAt(sheets[3].primaryTable(), 1, 1), "Sheet1!A1");
    EXPECT_EQ(formulaAt(sheets[1].primaryTable(), 1, 1), "Sheet1!B2+Sheet2!C3");
}

// The callback only assigns the name; the list then numbers it against the other sheets and
// rewrites the references. For "Sheet" the others are Sheet2 and Sheet, so the number is 2 + 1 and
// the result Sheet3. A forbidden or empty name is dropped in favour of the old one, unlike on
// entry, where "Sheet" replaces it.
TEST(SheetsRename, FinalNameAndRewrittenFormulas) {
    const struct {
        std::string newName;
        std::string finalName;
        std::string primaryFormula;
        std::string secondTableFormula;
    } cases[] = {
        {"SHEET1", "SHEET1", "SHEET1!B2+Sheet2!C3", "SUM(SHEET1!A1:A3)"},
        // 'Sheet2' is taken; its own suffix is empty, so the number is 0 + 1.
        {"Sheet2", "Sheet21", "Sheet21!B2+Sheet2!C3", "SUM(Sheet21!A1:A3)"},
        {"My Data", "My Data", "'My Data'!B2+Sheet2!C3", "SUM('My Data'!A1:A3)"},
        // The sheet's own old name does not count, Sheet2 does.
        {"Sheet", "Sheet3", "Sheet3!B2+Sheet2!C3", "SUM(Sheet3!A1:A3)"},
        {"a:b", "Sheet1", "Sheet1!B2+Sheet2!C3", "SUM(Sheet1!A1:A3)"},
        {"", "Sheet1", "Sheet1!B2+Sheet2!C3", "SUM(Sheet1!A1:A3)"},
    };
    // The expected formula of the renamed sheet itself reuses the prefix of the primary one:
    // cutting "'My Data'!B2+Sheet2!C3" after its first exclamation mark and adding "A1*2" gives
    // "'My Data'!A1*2".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.newName);
        const Sheets before = formulaWorkbookSheets();
        Sheets sheets = before;
        sheets.modify(0, [&](Sheet &sheet) { sheet.name = c.newName; });
        EXPECT_EQ(sheets[0].name, c.finalName);
        const Table &primary = sheets[1].primaryTable();
        EXPECT_EQ(formulaAt(primary, 1, 1), c.primaryFormula);
        EXPECT_EQ(formulaAt((*sheets[1].tables)[1], 1, 1), c.secondTableFormula);
        // The renamed sheet's own formula follows too.
        EXPECT_EQ(formulaAt(sheets[0].primaryTable(), 1, 1),
                  c.finalName == "Sheet1" ? "Sheet1!A1*2"
                                          : c.primaryFormula.substr(
                                                0, c.primaryFormula.find('!') + 1)
                                                + "A1*2");
        // Another case of the name, and references without a sheet, are left alone.
        EXPECT_EQ(formulaAt(primary, 2, 1), "sheet1!A1");
        EXPECT_EQ(formulaAt(primary, 3, 1), "A1+1");
        // The rewritten cell keeps its cached value, style and note.
        const Cell *rewritten = primary.storedCell(1, 1);
        ASSERT_NE(rewritten, nullptr);
        ASSERT_NE(rewritten->value()->cachedValue(), nullptr);
        EXPECT_EQ(*rewritten->value()->cachedValue(), CellValue::integer(42));
        EXPECT_TRUE(rewritten->style().font.bold);
        ASSERT_TRUE(rewritten->note().has_value());
        EXPECT_EQ(rewritten->note()->text, "check");
        // A sheet without formulas keeps its cells shared.
        EXPECT_TRUE(sheets[2].primaryTable().sharesCellsWith(before[2].primaryTable()));
        if (c.finalName == "Sheet1") {
            EXPECT_EQ(sheets, before);
        }
    }
}

TEST(SheetsRename, BackToTheOldNameRewritesNothing) {
    Sheets sheets = sheetsOf({"Sheet1", "Sheet"});
    sheets.modify(1, [](Sheet &sheet) {
        sheet.primaryTableForWriting().setCell(formulaCell("Sheet1!A1"), 1, 1);
    });
    const Sheets before = sheets;
    // The other sheet already has the name Sheet, so numbering gives 0 + 1 and lands on Sheet1,
    // the name this sheet had. With no change of name, the other sheet's cells must still be
    // shared with the copy.
    sheets.modify(0, [](Sheet &sheet) { sheet.name = "Sheet"; });
    EXPECT_EQ(sheets, before);
    EXPECT_TRUE(sheets[1].primaryTable().sharesCellsWith(before[1].primaryTable()));
}

TEST(SheetsRename, PositionalAndKeyedStores) {
    // A different sheet stored over 'Sheet1' takes over the formulas that named it.
    Sheets sheets = formulaWorkbookSheets();
    sheets.set(0, Sheet("New"));
    EXPECT_EQ(sheets[0].name, "New");
    EXPECT_EQ(formulaAt(sheets[1].primaryTable(), 1, 1), "'New'!B2+Sheet2!C3");

    // Keyed store over an existing sheet renames; over a missing key appends under the key.
    sheets.setSheetNamed("New", Sheet("Newer"));
    EXPECT_EQ(formulaAt(sheets[1].primaryTable(), 1, 1), "Newer!B2+Sheet2!C3");
    sheets.setSheetNamed("Extra", Sheet("ignored"));
    EXPECT_EQ(namesOf(sheets), (std::vector<std::string>{"Newer", "Sheet2", "Sheet", "Extra"}));
    sheets.setSheetNamed("Sheet", std::nullopt);
    sheets.setSheetNamed("missing", std::nullopt);
    EXPECT_EQ(namesOf(sheets), (std::vector<std::string>{"Newer", "Sheet2", "Extra"}));

    // Keyed in-place change: rename, removal, and creation from nothing.
    sheets.modifySheetNamed("Newer", [](std::optional<Sheet> &sheet) { sheet->name = "Last"; });
    EXPECT_EQ(formulaAt(sheets[1].primaryTable(), 1, 1), "Last!B2+Sheet2!C3");
    sheets.modifySheetNamed("Extra", [](std::optional<Sheet> &sheet) { sheet.reset(); });
    // Lookup by key respects letter case, so "sheet2" finds nothing and the callback gets an empty
    // optional. The sheet made there is filed under the key, not under "whatever", and since
    // uniqueness ignores case, Sheet2 forces it to sheet21.
    sheets.modifySheetNamed("sheet2", [](std::optional<Sheet> &sheet) {
        ASSERT_FALSE(sheet.has_value());
        sheet.emplace("whatever");
    });
    EXPECT_EQ(namesOf(sheets), (std::vector<std::string>{"Last", "Sheet2", "sheet21"}));
}

TEST(SheetsRename, FailedChangeLeavesTheListUnchanged) {
    const Sheets before = formulaWorkbookSheets();
    Sheets sheets = before;
    // Both the name and a cell are changed before the throw, so neither change may reach the list.
    // Shared storage afterwards shows more than equality: the list still uses the very same data
    // as the copy.
    EXPECT_THROW(sheets.modify(0,
                               [](Sheet &sheet) {
                                   sheet.name = "Renamed";
                                   sheet.primaryTableForWriting().setValue(
                                       CellValue::integer(1), 9, 9);
                                   throw std::runtime_error("stop");
                               }),
                 std::runtime_error);
    EXPECT_EQ(sheets, before);
    EXPECT_TRUE(sheets.sharesStorageWith(before));
    EXPECT_EQ(sheets.modify(2, [](Sheet &sheet) { return sheet.name.size(); }), 5u);
}

TEST(SheetsReorder, RemovalExchangeAndPartitionKeepNamesAndFormulas) {
    Sheets sheets = formulaWorkbookSheets();
    // References go by name, not by position, so moving sheets leaves formulas alone.
    sheets.swapAt(0, 1);
    EXPECT_EQ(namesOf(sheets), (std::vector<std::string>{"Sheet2", "Sheet1", "Sheet"}));
    EXPECT_EQ(formulaAt(sheets[0].primaryTable(), 1, 1), "Sheet1!B2+Sheet2!C3");

    // Sheets matching the predicate go to the end, the reverse of std::partition, and the result
    // is the position of the first of them: two do not match, so 2.
    const std::size_t split =
        sheets.partition([](const Sheet &sheet) { return sheet.name.starts_with("Sheet2"); });
    EXPECT_EQ(split, 2u);
    EXPECT_EQ(sheets[2].name, "Sheet2");
    EXPECT_EQ(formulaAt(sheets[2].primaryTable(), 1, 1), "Sheet1!B2+Sheet2!C3");

    const Sheet removed = sheets.removeAt(2);
    EXPECT_EQ(removed.name, "Sheet2");
    sheets.removeIf([](const Sheet &sheet) { return sheet.name == "Sheet"; });
    EXPECT_EQ(namesOf(sheets), (std::vector<std::string>{"Sheet1"}));
    EXPECT_EQ(formulaAt(sheets[0].primaryTable(), 1, 1), "Sheet1!A1*2");
    EXPECT_EQ(sheets.indexOfSheet("Sheet1"), 0u);
    // Finding a sheet needs the exact case, even though the list does not let two names differ in
    // case alone.
    EXPECT_EQ(sheets.indexOfSheet("sheet1"), std::nullopt);
    EXPECT_FALSE(sheets.sheetNamed("Sheet2"));
    sheets.removeAll();
    EXPECT_TRUE(sheets.empty());
}
