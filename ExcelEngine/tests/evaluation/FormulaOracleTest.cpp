// Compares the evaluator with the answers two other spreadsheet programs gave to the case tables
// in tests/oracle (see the README there). Each case's workbook is built in memory from its table
// row, so the comparison needs neither the programs nor an XLSX reader.

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::CellRef;
using zedaridev::CellValue;
using Rows = std::vector<std::vector<std::string>>;

// Both the tables and the golden answers are read from the source tree when the test runs, so an
// edited .tsv file takes effect without rebuilding.
const std::filesystem::path oracleDirectory =
    zedaridev::testsupport::sourceDir() / "ExcelEngine/tests/oracle";

/// One answer: its kind (number, text, boolean, error, blank) and its text.
struct Answer {
    std::string kind;
    std::string value;
};

// Joins kind and value for the messages, as in "error #CIRC!". A blank answer has an empty value
// and ends in a space.
std::string describe(const Answer &answer) {
    return answer.kind + " " + answer.value;
}

/// An allow-list entry: for this case, cell and oracle we knowingly give `ours`.
struct AllowedDivergence {
    Answer ours;
    // Set by tableProblems once the entry's case, cell and oracle are reached with a golden
    // answer, whether or not the answers agree. An entry still false when its table ends is
    // reported.
    bool used = false;
};

/// Keyed by "table/case\tcell\toracle".
using AllowList = std::map<std::string, AllowedDivergence>;
/// The codes an oracle shows for an error we show otherwise, keyed by "oracle\tcode".
using ErrorMap = std::map<std::string, std::string>;

struct TableCase {
    std::string id;
    std::string sheet;
    zedaridev::CellRange asked;
    // True when the row's second field holds a colon. The formula is then recorded as an array
    // formula and each cell of the range is compared.
    bool array = false;
    std::string formula;
    // Relative, not absolute: the allowed difference scales with the larger of the two numbers.
    double tolerance = 1e-12;
    // A position in this list is also the sheet's index in the workbook and in the session. Sheet1
    // keeps index 0 even when the case never mentions it.
    std::vector<std::string> sheets{"Sheet1"};
    /// The programs that answer the case; a case only one of them can answer names it.
    std::vector<std::string> oracles{"gnumeric", "libreoffice"};
    struct Input {
        std::string sheet;
        CellRef cell;
        CellValue content;
    };
    std::vector<Input> inputs;
    struct Name {
        std::string scope; // empty for the workbook
        std::string name;
        std::string formula;
    };
    std::vector<Name> names;

    // Keeps the order of first mention and no duplicates. Any sheet name stored in a case has to
    // pass through here, because caseWorkbook looks up its position without checking that it was
    // found.
    void useSheet(const std::string &name) {
        if (std::find(sheets.begin(), sheets.end(), name) == sheets.end())
            sheets.push_back(name);
    }
};

/// "Sheet2!B3", "'My sheet'!B3" or "B3" (on Sheet1), "$" signs allowed.
std::optional<std::pair<std::string, CellRef>> sheetCell(std::string_view text) {
    std::string sheet = "Sheet1";
    // The last '!' separates sheet from cell, so a quoted sheet name may itself contain one:
    // 'a!b'!C1 gives the sheet a!b and the cell C1.
    if (const auto bang = text.rfind('!'); bang != std::string_view::npos) {
        std::string_view name = text.substr(0, bang);
        if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
            name = name.substr(1, name.size() - 2);
        sheet = std::string(name);
        text = text.substr(bang + 1);
    }
    std::string cell;
    for (const char c : text)
        if (c != '$')
            cell += c;
    // The '$' signs are gone by now, so $B$3 and B3 give the same reference.
    const auto ref = CellRef::parse(cell);
    if (!ref)
        return std::nullopt;
    return std::pair{sheet, *ref};
}

/// An input cell's content, written as in a formula: "text", 12.5, TRUE, #N/A, =B1+1, and
/// 2024-02-29 or 2024-02-29T12:00:00 for dates.
std::optional<CellValue> literalValue(std::string_view text) {
    if (text.size() > 1 && text.front() == '=')
        return CellValue::formula(text, zedaridev::SheetFormat::xlsx);
    // The quotes decide the kind: "12" in quotes becomes text and 12 a number, and likewise "TRUE"
    // in quotes stays text.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return CellValue::text(std::string(text.substr(1, text.size() - 2)));
    if (text == "TRUE" || text == "FALSE")
        return CellValue::boolean(text == "TRUE");
    if (!text.empty() && text.front() == '#')
        return CellValue::error(std::string(text));
    // The length test comes first because it makes reading positions 4 and 10 valid. Once the text
    // has the shape of a date, a failed parse rejects it instead of trying it as a number.
    if (text.size() > 10 && text[4] == '-' && text[10] == 'T') {
        if (const auto dateTime = zedaridev::CivilDateTime::parseISO8601(text))
            return CellValue::date(*dateTime);
        return std::nullopt;
    }
    if (text.size() == 10 && text[4] == '-') {
        if (const auto date = zedaridev::CivilDate::parseISO8601(text))
            return CellValue::date(*date);
        return std::nullopt;
    }
    if (const auto number = zedaridev::Decimal::parse(text))
        return CellValue::number(*number);
    return std::nullopt;
}

/// The case of one table row, or the reason the row is malformed.
std::variant<TableCase, std::string> tableCase(const std::vector<std::string> &row) {
    // Fields are id, cell or range, and formula, followed by optional fields in any order. Callers
    // print row[0] with the returned reason, so the reason need not name the case.
    if (row.size() < 3)
        return std::string("a case needs an id, a cell and a formula");
    TableCase c;
    c.id = row[0];
    const std::string_view asked = row[1];
    const auto colon = asked.find(':');
    // Without a colon, substr(0, npos) takes the whole field, so a single cell and the first
    // corner of a range share this path.
    const auto anchor = sheetCell(asked.substr(0, colon));
    if (!anchor)
        return "'" + row[1] + "' is not a cell";
    c.sheet = anchor->first;
    c.useSheet(c.sheet);
    c.asked = zedaridev::CellRange(anchor->second);
    if (colon != std::string_view::npos) {
        // Only the cell of the second corner is used. In Sheet2!A1:B2 the text B2 parses as being
        // on Sheet1, but the sheet has already been taken from the first corner.
        const auto last = sheetCell(asked.substr(colon + 1));
        if (!last)
            return "'" + row[1] + "' is not a range";
        c.asked = zedaridev::CellRange(anchor->second, last->second);
        c.array = true;
    }
    if (row[2].size() < 2 || row[2].front() != '=')
        return std::string("the formula must start with '='");
    c.formula = row[2];
    for (std::size_t i = 3; i < row.size(); ++i) {
        const std::string_view field = row[i];
        // The first '=' splits the field, so B1==A1 puts the formula =A1 into B1.
        const auto equals = field.find('=');
        // The prefixed forms are tested before the general Cell=content form, which would
        // otherwise try to read a name field's left side as a cell.
        if (field.starts_with("tolerance:")) {
            const auto number = field.substr(10);
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), c.tolerance);
            // from_chars stops at the first character it can't use, so the end pointer must be
            // checked too: 1e-9x would otherwise pass as 1e-9.
            if (error != std::errc() || end != number.data() + number.size())
                return "'" + row[i] + "' is no tolerance";
        } else if (field.starts_with("only:")) {
            const std::string oracle(field.substr(5));
            // The search runs over the case's current list, which this branch shrinks to one
            // program. A second "only:" field is therefore accepted only if it names the same
            // program.
            if (std::find(c.oracles.begin(), c.oracles.end(), oracle) == c.oracles.end())
                return "'" + row[i] + "' names no oracle";
            c.oracles = {oracle};
        } else if (field.starts_with("name:") && equals != std::string_view::npos) {
            // For name:Sheet2!Rate=0.5 the '=' is at position 16, so this takes the 11 characters
            // Sheet2!Rate. The '!' then splits them into the scope Sheet2 and the name Rate, and
            // 0.5 becomes the formula.
            const std::string_view left = field.substr(5, equals - 5);
            const auto bang = left.rfind('!');
            TableCase::Name name{"", std::string(left), std::string(field.substr(equals + 1))};
            if (bang != std::string_view::npos) {
                name.scope = std::string(left.substr(0, bang));
                name.name = std::string(left.substr(bang + 1));
                // A sheet that appears only as a name's scope must still exist in the workbook to
                // hold the name.
                c.useSheet(name.scope);
            }
            c.names.push_back(std::move(name));
        } else if (equals != std::string_view::npos) {
            const auto cell = sheetCell(field.substr(0, equals));
            auto content = literalValue(field.substr(equals + 1));
            if (!cell || !content)
                return "'" + row[i] + "' is not Cell=content";
            c.useSheet(cell->first);
            c.inputs.push_back({cell->first, cell->second, std::move(*content)});
        } else {
            return "'" + row[i] + "' is no input, name or tolerance";
        }
    }
    return c;
}

/// The case's workbook as a file of it would hold it: sheets in order of first mention, newer
/// functions stored with their prefixes, and an array case's formula recorded over its range.
zedaridev::Workbook caseWorkbook(const TableCase &c) {
    std::vector<zedaridev::Sheet> sheets;
    for (const std::string &name : c.sheets)
        sheets.emplace_back(name);
    // Expects a name that useSheet has added; for an unknown one it would return an index past the
    // last sheet.
    const auto sheetIndex = [&](const std::string &name) {
        return static_cast<std::size_t>(std::find(c.sheets.begin(), c.sheets.end(), name)
                                        - c.sheets.begin());
    };
    // Inputs go in before the formula, so if an input names the formula's own cell, the formula
    // replaces it.
    for (const TableCase::Input &input : c.inputs)
        sheets[sheetIndex(input.sheet)].setValue(input.content, input.cell.row, input.cell.column);
    zedaridev::Sheet &asked = sheets[sheetIndex(c.sheet)];
    asked.setValue(CellValue::formula(c.formula, zedaridev::SheetFormat::xlsx), c.asked.minRow,
                   c.asked.minColumn);
    // The formula sits in the top-left cell alone; this entry ties the whole range to it, so that
    // the other cells get their results from the array.
    if (c.array)
        asked.primaryTableForWriting().setArrayFormulas(
            {{CellRef(c.asked.minRow, c.asked.minColumn), c.asked}});
    // Sheet-scoped names have to be written while the sheets are still in this vector, since
    // building the workbook moves them out. Workbook-scoped names need the finished workbook and
    // follow below.
    for (const TableCase::Name &name : c.names)
        if (!name.scope.empty())
            sheets[sheetIndex(name.scope)].definedNames.write()[name.name] = name.formula;
    zedaridev::Workbook workbook(std::move(sheets));
    for (const TableCase::Name &name : c.names)
        if (name.scope.empty())
            workbook.definedNames.write()[name.name] = name.formula;
    return FormulaEvaluator::prefixingFutureFunctions(workbook);
}

// Reduces an evaluator result to the kinds the goldens use. Since agrees compares kinds first,
// dates, times and durations must come out as number here, holding their serial value.
Answer ourAnswer(const FormulaEvaluator::Value &value, const zedaridev::DateEpoch &epoch) {
    using Kind = CellValue::Kind;
    // An empty result is blank, which differs from a text result of length zero.
    if (!value)
        return {"blank", ""};
    switch (value->kind()) {
    case Kind::integer:
    case Kind::number:
        return {"number", value->decimalValue()->text()};
    case Kind::date:
    case Kind::time:
    case Kind::duration: {
        // The serial number depends on the workbook's epoch, hence the parameter. If there is
        // none, the answer is "?", which numberOf refuses, so it can't match a numeric golden.
        const auto serial = FormulaEvaluator::doubleValue(value, epoch);
        return {"number", serial ? CellValue::fromDouble(*serial).decimalValue()->text() : "?"};
    }
    case Kind::boolean:
        return {"boolean", *value->boolValue() ? "TRUE" : "FALSE"};
    case Kind::error:
        return {"error", std::string(value->textView())};
    default:
        return {"text", value->displayText()};
    }
}

std::optional<double> numberOf(std::string_view text) {
    double x = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
    // The entire text must be a finite number. from_chars also accepts inf and nan, and it stops
    // without error after the 12 in 12x, so both are ruled out here.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(x))
        return std::nullopt;
    return x;
}

/// Whether our answer is the oracle's: numbers within the relative tolerance, errors by code
/// after the error map, everything else by kind and exact text.
bool agrees(const Answer &ours, const Answer &theirs, const std::string &oracle, double tolerance,
            const ErrorMap &errorMap) {
    // Only the oracle's code is translated, and only for that oracle: with libreoffice's Err:522
    // mapped to #CIRC!, our #CIRC! matches it. A code without an entry is compared as it stands.
    if (theirs.kind == "error") {
        const auto mapped = errorMap.find(oracle + "\t" + theirs.value);
        const std::string &code = mapped == errorMap.end() ? theirs.value : mapped->second;
        return ours.kind == "error" && ours.value == code;
    }
    if (ours.kind != theirs.kind)
        return false;
    if (ours.kind != "number")
        return ours.value == theirs.value;
    // Both sides are parsed, so 3 and 3.0 agree although their texts differ. A value that doesn't
    // parse counts as a disagreement.
    const auto a = numberOf(ours.value);
    const auto b = numberOf(theirs.value);
    if (!a || !b)
        return false;
    // With the default tolerance, 3 against 3.0000000000001 differs by about 1e-13 and the limit
    // is about 3e-12, so they agree. Against an exact 0 a relative limit gives no slack: for any
    // tolerance below 1, a nonzero answer disagrees however small it is.
    return *a == *b || std::fabs(*a - *b) <= tolerance * std::max(std::fabs(*a), std::fabs(*b));
}

/// Every disagreement between the evaluator, the goldens and the allow-list for one table; empty
/// when they agree. Marks the allow-list entries the table uses.
std::vector<std::string> tableProblems(const std::string &table, const Rows &tableRows,
                                       const Rows &goldenRows, AllowList &allowList,
                                       const ErrorMap &errorMap) {
    std::vector<std::string> problems;
    std::map<std::string, Answer> goldens; // "case\tcell\toracle"
    std::map<std::string, bool> goldenSeen;
    for (const auto &row : goldenRows) {
        if (row.size() < 4) {
            problems.push_back("golden line with too few fields: " + row[0]);
            continue;
        }
        const std::string key = row[0] + "\t" + row[1] + "\t" + row[2];
        // A row of four fields stands for an empty value, as a blank answer has. If a key occurs
        // twice, the later row wins.
        goldens[key] = {row[3], row.size() > 4 ? zedaridev::testsupport::unescaped(row[4]) : ""};
        goldenSeen[key] = false;
    }
    std::map<std::string, int> ids;
    for (const auto &row : tableRows) {
        auto parsed = tableCase(row);
        if (const auto *reason = std::get_if<std::string>(&parsed)) {
            // A malformed row is skipped before its goldens are looked up, so they are also
            // reported below as belonging to no case.
            problems.push_back(table + " row '" + row[0] + "': " + *reason);
            continue;
        }
        const TableCase &c = std::get<TableCase>(parsed);
        // Goldens and allow-list entries are keyed by id, so two rows with one id would share
        // them. The repeated row is reported and still evaluated.
        if (++ids[c.id] > 1)
            problems.push_back(table + "/" + c.id + ": the id is used twice");
        const zedaridev::Workbook workbook = caseWorkbook(c);
        FormulaEvaluator::Session session(workbook, zedaridev::AbsoluteTime::now(),
                                          zedaridev::TimeZone::utc());
        // caseWorkbook creates the sheets in the order of c.sheets, so the position there is the
        // index the session expects.
        const auto sheet = static_cast<std::int64_t>(
            std::find(c.sheets.begin(), c.sheets.end(), c.sheet) - c.sheets.begin());
        for (std::int64_t r = c.asked.minRow; r <= c.asked.maxRow; ++r) {
            for (std::int64_t col = c.asked.minColumn; col <= c.asked.maxColumn; ++col) {
                // This form, such as A1, is what goldens and the allow-list must use for the cell:
                // relative to the asked sheet, with no sheet name in front.
                const std::string cell = CellRef(r, col).description();
                const Answer ours = ourAnswer(session.value(r, col, sheet), workbook.epoch);
                for (const std::string &oracle : c.oracles) {
                    const std::string where = table + "/" + c.id + " " + cell + " " + oracle;
                    const std::string key = c.id + "\t" + cell + "\t" + oracle;
                    const auto golden = goldens.find(key);
                    // Skipping here leaves a matching allow-list entry unmarked, so that entry is
                    // reported as well.
                    if (golden == goldens.end()) {
                        problems.push_back(where + ": no golden answer; regenerate the goldens");
                        continue;
                    }
                    // Marked before the result is judged: a wrong golden still belongs to a case
                    // and should be reported once, as a disagreement.
                    goldenSeen[key] = true;
                    const bool same = agrees(ours, golden->second, oracle, c.tolerance, errorMap);
                    // Golden keys are local to one table, whereas the allow-list covers all tables
                    // and puts the table name in front: t/cycle against cycle.
                    const auto allowed = allowList.find(table + "/" + key);
                    if (allowed != allowList.end())
                        allowed->second.used = true;
                    // An entry is accepted silently only while we still differ from the oracle and
                    // still give the recorded answer. Agreement makes the entry stale, a
                    // difference without an entry fails, and so does a difference whose answer has
                    // changed. That last check compares exact text, without tolerance.
                    if (same && allowed != allowList.end())
                        problems.push_back(where
                                           + ": agrees with the oracle now; remove its "
                                             "allow-list entry");
                    else if (!same && allowed == allowList.end())
                        problems.push_back(where + ": we give " + describe(ours) + ", the oracle "
                                           + describe(golden->second));
                    else if (!same
                             && allowed->second.ours.kind + allowed->second.ours.value
                                    != ours.kind + ours.value)
                        problems.push_back(where + ": we give " + describe(ours)
                                           + ", the allow-list says "
                                           + describe(allowed->second.ours));
                }
            }
        }
    }
    // Runs after all rows, so these leftovers follow the case problems, in key order. The harness
    // test relies on that order.
    for (const auto &[key, seen] : goldenSeen)
        if (!seen)
            problems.push_back(table + ": golden answer for no case of the table: " + key);
    // The slash in the prefix keeps table t from claiming entries of a table named t2. Entries of
    // other tables are left for their own turn, since one list serves the whole run.
    for (const auto &[key, entry] : allowList)
        if (key.starts_with(table + "/") && !entry.used)
            problems.push_back("allow-list entry for no case of the table: " + key);
    return problems;
}

// The first field already reads table/case, so joining three fields gives the key. Rows with fewer
// than five fields are dropped without a message; NamesOnlyExistingTables is what reports them.
// The sixth field, the reason, is not kept.
AllowList readAllowList(const Rows &rows) {
    AllowList list;
    for (const auto &row : rows)
        if (row.size() >= 5)
            list[row[0] + "\t" + row[1] + "\t" + row[2]] = {{row[3], row[4]}, false};
    return list;
}

// Fields are the oracle, the code it shows and the code we show. Shorter rows are ignored.
ErrorMap readErrorMap(const Rows &rows) {
    ErrorMap map;
    for (const auto &row : rows)
        if (row.size() >= 3)
            map[row[0] + "\t" + row[1]] = row[2];
    return map;
}

// Directory iteration has no specified order. Sorting gives stable reports, and the binary search
// in NamesOnlyExistingTables requires it.
std::vector<std::string> tableNames() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(oracleDirectory / "tables"))
        if (entry.path().extension() == ".tsv")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every table in one test, so that a table added without rebuilding is still compared.
TEST(FormulaOracle, AgreesWithTheGoldensOrTheAllowList) {
    namespace ts = zedaridev::testsupport;
    // Not const, because each call to tableProblems marks the entries it uses.
    AllowList allowList = readAllowList(ts::readTable(oracleDirectory / "allow-list.tsv"));
    const ErrorMap errorMap = readErrorMap(ts::readTable(oracleDirectory / "error-codes.tsv"));
    const auto tables = tableNames();
    // With no tables the loop would compare nothing and the test would pass.
    ASSERT_FALSE(tables.empty());
    for (const std::string &table : tables) {
        SCOPED_TRACE(table);
        const Rows tableRows = ts::readTable(oracleDirectory / "tables" / (table + ".tsv"));
        const Rows goldenRows = ts::readTable(oracleDirectory / "goldens" / (table + ".tsv"));
        // These checks don't stop the loop, so one empty table or goldens file doesn't hide the
        // problems of the tables after it.
        EXPECT_FALSE(tableRows.empty());
        EXPECT_FALSE(goldenRows.empty()) << "goldens/" << table << ".tsv is missing";
        // Each problem becomes its own failure, so one run lists all disagreements.
        for (const std::string &problem :
             tableProblems(table, tableRows, goldenRows, allowList, errorMap))
            ADD_FAILURE() << problem;
    }
}

TEST(FormulaOracleAllowList, NamesOnlyExistingTables) {
    const auto names = tableNames();
    for (const auto &row : zedaridev::testsupport::readTable(oracleDirectory / "allow-list.tsv")) {
        // The loader gets by with five fields, but an entry must also give its reason. A short row
        // ends this test at once, before its name is checked.
        ASSERT_GE(row.size(), 6u) << row[0]
                                  << ": an entry needs case, cell, oracle, kind, "
                                     "value and reason";
        // tableProblems looks only at entries of the table it is given, so an entry for a deleted
        // or misspelled table would go unnoticed without this check.
        const std::string table = row[0].substr(0, row[0].find('/'));
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), table)) << row[0];
    }
}

// The harness itself: a wrong golden and a stale allow-list entry must each fail.
TEST(FormulaOracleHarness, ReportsWrongGoldensAndStaleEntries) {
    // The four cases cover the default tolerance, a cycle between A1 and B1, a tolerance of its
    // own, and a case answered by one program.
    const Rows table = {{"sum", "A1", "=B1+1", "B1=2"},
                        {"cycle", "A1", "=B1", "B1==A1"},
                        {"third", "A1", "=1/3", "tolerance:1e-9"},
                        {"one", "A1", "=TRUE()", "only:libreoffice"}};
    // The third case needs its 1e-9: 0.33333333333 is off by about 3.3e-12, within the limit of
    // about 3.3e-10 but beyond the roughly 3.3e-13 of the default.
    Rows goldens = {
        {"sum", "A1", "gnumeric", "number", "3"},
        {"sum", "A1", "libreoffice", "number", "3.0000000000001"},
        {"cycle", "A1", "gnumeric", "number", "0"},
        {"cycle", "A1", "libreoffice", "error", "Err:522"},
        {"third", "A1", "gnumeric", "number", "0.33333333333"},
        {"third", "A1", "libreoffice", "number", "0.3333333333333333"},
        {"one", "A1", "libreoffice", "boolean", "TRUE"},
    };
    const ErrorMap errorMap = {{"libreoffice\tErr:522", "#CIRC!"}};
    const auto problemsWith = [&](const Rows &goldenRows, const Rows &allowRows) {
        // Built anew for each call, so that used marks from one check don't carry over to the
        // next.
        AllowList allowList = readAllowList(allowRows);
        return tableProblems("t", table, goldenRows, allowList, errorMap);
    };
    const Rows allowCycle = {{"t/cycle", "A1", "gnumeric", "error", "#CIRC!", "no cycle error"}};
    EXPECT_EQ(problemsWith(goldens, allowCycle), std::vector<std::string>{});

    using Problems = std::vector<std::string>;
    // Without the entry only gnumeric's 0 is reported, because libreoffice's Err:522 maps to our
    // #CIRC!.
    EXPECT_EQ(problemsWith(goldens, {}),
              Problems{"t/cycle A1 gnumeric: we give error #CIRC!, the oracle number 0"});
    Rows wrong = goldens;
    // Row 0 is gnumeric's answer for sum and field 4 is its value. The checks below address
    // goldens by position too, so reordering the rows above breaks them.
    wrong[0][4] = "4";
    EXPECT_EQ(problemsWith(wrong, allowCycle),
              Problems{"t/sum A1 gnumeric: we give number 3, the oracle number 4"});
    wrong = goldens;
    // #VALUE! has no entry in the error map, so it is compared unchanged. The allow-list entry for
    // this cell names gnumeric and doesn't excuse libreoffice.
    wrong[3][4] = "#VALUE!";
    EXPECT_EQ(problemsWith(wrong, allowCycle),
              Problems{"t/cycle A1 libreoffice: we give error #CIRC!, the oracle error #VALUE!"});
    // Goldens out of step with the table: a case without its answer, answers without a case
    // (including one from the program a single-program case leaves out).
    wrong = goldens;
    // Row 5 is libreoffice's answer for third.
    wrong.erase(wrong.begin() + 5);
    wrong.push_back({"gone", "A1", "gnumeric", "number", "1"});
    wrong.push_back({"one", "A1", "gnumeric", "error", "#NAME?"});
    // The extra parentheses around a list of several problems are needed because the macro would
    // otherwise split its arguments at the commas inside the braces.
    EXPECT_EQ(problemsWith(wrong, allowCycle),
              (Problems{"t/third A1 libreoffice: no golden answer; regenerate the goldens",
                        "t: golden answer for no case of the table: gone\tA1\tgnumeric",
                        "t: golden answer for no case of the table: one\tA1\tgnumeric"}));

    Rows stale = allowCycle;
    // We do give 3 here, but so does the oracle, so the entry is stale even though its recorded
    // answer is right.
    stale.push_back({"t/sum", "A1", "gnumeric", "number", "3", "once differed"});
    EXPECT_EQ(problemsWith(goldens, stale),
              Problems{"t/sum A1 gnumeric: agrees with the oracle now; remove its allow-list "
                       "entry"});
    // The first entry still matches a real difference but records an answer we no longer give; the
    // second names a case the table lacks. The leftover entry is reported last.
    stale = {{"t/cycle", "A1", "gnumeric", "error", "#REF!", "our value changed"},
             {"t/removed", "A1", "gnumeric", "number", "1", "the case is gone"}};
    EXPECT_EQ(problemsWith(goldens, stale),
              (Problems{"t/cycle A1 gnumeric: we give error #CIRC!, the allow-list says error "
                        "#REF!",
                        "allow-list entry for no case of the table: t/removed\tA1\tgnumeric"}));
}

} // namespace
} // namespace excelengine
