/*
 * Builds small pivot tables in memory and checks how they validate, how they are made from a
 * header row, and when two of them count as equal. Most tests are tables of cases, each run under
 * its own trace so that a failure names its case. The validation and equality cases start from a
 * known good value and apply one change to it. Construction goes through initFromSource, which
 * gives nullopt for unusable headers but leaves placement and sheet limits to validate(). Errors
 * are compared as whole sentences, with "(no error)" standing for success, so any change of
 * wording shows up here.
 */
#include "ZedarIdev/features/PivotTable.h"

#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/ValueChanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace zedaridev;
using testsupport::sheetErrorSentence;

// Sheets keep their tables in vectors, which move rather than copy only when moving cannot throw.
static_assert(std::is_nothrow_move_constructible_v<PivotTable>);

namespace {

using Function = PivotDataField::Function;
using Headers = std::vector<std::optional<CellValue>>;
using Names = std::vector<std::string>;
using Indexes = std::vector<std::int64_t>;

// Every name becomes a present text cell. A test that needs an absent or numeric header has to
// write its Headers by hand.
Headers textHeaders(const Names &names) {
    Headers headers;
    for (const std::string &name : names)
        headers.emplace_back(CellValue::text(name));
    return headers;
}

// The source range is one column wide per name, so four names give A1:D10, with row, column, row,
// column as the argument order. The shared items start empty.
PivotCache cacheOf(const Names &names) {
    std::vector<PivotCacheField> fields;
    for (const std::string &name : names)
        fields.emplace_back(name, std::nullopt, std::vector<PivotItem>{});
    return PivotCache(CellRange(1, 1, 10, static_cast<std::int64_t>(names.size())), "Data",
                      std::move(fields), std::nullopt, true, std::nullopt);
}

// "Sales" over four cache fields: Region on rows, the sum of Amount as values, at B3:C5.
PivotTable salesTable() {
    // The same names feed both the table's fields and its cache, because validate() insists that
    // the two counts agree.
    const Names names = {"Region", "Amount", "Item", "Date"};
    std::vector<PivotField> fields;
    for (const std::string &name : names)
        fields.emplace_back(name, std::nullopt, false, false, true, std::vector<PivotFieldItem>{});
    // Row field 0 is Region and data field 1 is Amount, and the cases below rely on those
    // positions. The fields themselves carry no axis and no data flag although two of them are
    // placed. The "valid" case therefore also shows that validate() does not compare the flags
    // with the placement lists.
    return PivotTable("Sales", PivotLocation{CellRange(3, 2, 5, 3), 1, 2, 1}, std::move(fields),
                      cacheOf(names), {0}, {}, {}, {PivotDataField{"Sum / Amount", 1}}, "Values",
                      true, true, PivotStyleInfo::defaultStyle());
}

// Holds the sheet name, the table name and the twenty source rows fixed, so a test states only
// what it varies. The source width follows the header count, and an empty header list passes 0 as
// its last column.
std::optional<PivotTable> fromSource(const Headers &headers, std::int64_t row, std::int64_t column,
                                     const Names &rowNames, const Names &columnNames,
                                     const std::vector<PivotTable::DataFieldSpec> &specs,
                                     const Names &pageNames) {
    return PivotTable::initFromSource(
        CellRange(1, 1, 20, static_cast<std::int64_t>(headers.size())), "Data", headers, "Sales",
        row, column, rowNames, columnNames, specs, pageNames);
}

} // namespace

// Pins the order of the checks as well as their wording. Several cases break two rules at once,
// and the sentence that comes back shows which rule is looked at first.
TEST(PivotTableValidate, ReportsTheFirstFailingCheckInItsSentence) {
    struct Case {
        std::string_view name;
        // Runs on a fresh salesTable(), so a change may rely on one row field, one data field and
        // four fields being there.
        std::function<void(PivotTable &)> change;
        std::string expected;
    };
    // The cases about the name itself cannot use this prefix and spell out their whole sentence.
    const std::string prefix = "invalid workbook: pivot table \"Sales\" ";
    // The location cases fix the sheet limits at 1,048,576 rows and 16,384 columns. A range ending
    // exactly on both passes, one ending a row or two columns further fails, and so does one
    // starting at row 0.
    const Case cases[] = {
        {"valid", [](PivotTable &) {}, "(no error)"},
        {"no name, even with an empty cache",
         [](PivotTable &t) {
             // Both the name and the cache are broken here, so getting the name sentence proves
             // that the name is checked first.
             t.name.clear();
             t.cache.fields.clear();
         },
         "invalid workbook: a pivot table needs a name"},
        {"name inserted unchanged",
         [](PivotTable &t) {
             // The quote and the accented letter must reach the message without escaping. Dropping
             // a field is only there to raise an error that quotes the name.
             t.name = "Q\"1 \u00e9";
             t.fields.pop_back();
         },
         "invalid workbook: pivot table \"Q\"1 \u00e9\" has 3 field(s) but its cache has 4"},
        {"no cache fields, before the count", [](PivotTable &t) { t.cache.fields.clear(); },
         prefix + "has no source fields"},
        {"three fields against four", [](PivotTable &t) { t.fields.pop_back(); },
         prefix + "has 3 field(s) but its cache has 4"},
        {"values pseudo-field on rows",
         [](PivotTable &t) {
             // The value -2 stands for the values pseudo-field and is allowed on an axis, while 3
             // is the highest real index among four fields.
             t.rowFields = {-2, 3};
         },
         "(no error)"},
        {"row index -1",
         [](PivotTable &t) {
             // Index 0 is good, so the message must name the later entry. Being negative is not
             // enough to pass, as only -2 is exempt.
             t.rowFields = {0, -1};
         },
         prefix + "places a field (-1) it does not have"},
        {"row index equal to the count", [](PivotTable &t) { t.rowFields = {4}; },
         prefix + "places a field (4) it does not have"},
        {"column index -3",
         [](PivotTable &t) {
             // The pseudo-field is accepted on columns too, which leaves -3 as the entry to be
             // reported.
             t.columnFields = {-2, -3};
         },
         prefix + "places a field (-3) it does not have"},
        {"rows checked before data fields",
         [](PivotTable &t) {
             // Rows and data fields are both out of range with different numbers, so the 9 in the
             // message tells which list was read first.
             t.rowFields = {9};
             t.dataFields[0].field = 8;
         },
         prefix + "places a field (9) it does not have"},
        {"data field past the end", [](PivotTable &t) { t.dataFields[0].field = 4; },
         prefix + "summarises a field (4) it does not have"},
        {"data field -2 is no pseudo-field", [](PivotTable &t) { t.dataFields[0].field = -2; },
         prefix + "summarises a field (-2) it does not have"},
        {"page field past the end",
         [](PivotTable &t) {
             // The first page field is valid and the second is not. The sentence has to carry 7,
             // the index at fault, and not the position in the list.
             t.pageFields = {PivotPageField{2}, PivotPageField{7}};
         },
         prefix + "filters on a field (7) it does not have"},
        {"only page fields",
         [](PivotTable &t) {
             // Page fields only filter, so a table with nothing on rows, columns or values counts
             // as having no placed fields.
             t.rowFields.clear();
             t.dataFields.clear();
             t.pageFields = {PivotPageField{0}};
         },
         prefix + "places no fields at all"},
        {"a column field alone is enough",
         [](PivotTable &t) {
             // Any one of rows, columns or data fields satisfies the placement rule, and here only
             // a column is left.
             t.rowFields.clear();
             t.dataFields.clear();
             t.columnFields = {2};
         },
         "(no error)"},
        {"last row and column of the sheet",
         [](PivotTable &t) { t.location.ref = CellRange(1'048'574, 16'383, 1'048'576, 16'384); },
         "(no error)"},
        {"past the last row",
         [](PivotTable &t) { t.location.ref = CellRange(1'048'575, 1, 1'048'577, 3); },
         prefix + "does not fit on the sheet"},
        {"past the last column",
         [](PivotTable &t) { t.location.ref = CellRange(1, 16'384, 3, 16'386); },
         prefix + "does not fit on the sheet"},
        {"above the first row", [](PivotTable &t) { t.location.ref = CellRange(0, 1, 2, 3); },
         prefix + "does not fit on the sheet"},
        {"fit is checked last",
         [](PivotTable &t) {
             // The range runs past the last column and nothing is placed. The placement sentence
             // wins, so the sheet limits come after it.
             t.location.ref = CellRange(1, 16'384, 3, 16'386);
             t.rowFields.clear();
             t.dataFields.clear();
         },
         prefix + "places no fields at all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PivotTable table = salesTable();
        c.change(table);
        // Taken after the change and before validation, so the comparison below shows that
        // validate() leaves the table as it was even when it throws.
        const PivotTable before = table;
        EXPECT_EQ(sheetErrorSentence([&] { table.validate(); }), c.expected);
        EXPECT_EQ(table, before);
    }
}

// Covers the whole result of the smallest layout that needs the pseudo-field: no row or column
// names, and two summaries of one source field.
TEST(PivotTableInitFromSource, BuildsTwoDataFieldsUnderTheValuesPseudoField) {
    const std::optional<PivotTable> table =
        fromSource(textHeaders({"Region", "Amount"}), 3, 2, {}, {},
                   {{"Amount", Function::sum}, {"Amount", Function::count}}, {});
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->name, "Sales");
    // Nothing was asked for on rows, and the builder does not pick a field of its own.
    EXPECT_EQ(table->rowFields, Indexes{});
    // Two data fields need an axis to tell them apart, so the pseudo-field is put on columns
    // without being requested. With a single data field the columns stay empty, as the next test
    // shows.
    EXPECT_EQ(table->columnFields, Indexes{PivotTable::valuesFieldIndex});
    // Each caption is the function's label, " / " and the header text. Both entries point at
    // source field 1, since one field may be summarised more than once.
    const std::vector<PivotDataField> dataFields = {{"Sum / Amount", 1, Function::sum},
                                                    {"Count / Amount", 1, Function::count}};
    EXPECT_EQ(table->dataFields, dataFields);
    // The anchor is row 3, column 2. One label column and two data columns reach column 4, and two
    // further rows reach row 5, which gives B3:D5.
    EXPECT_EQ(table->location, (PivotLocation{CellRange(3, 2, 5, 4), 1, 2, 1}));
    EXPECT_EQ(table->pageFields, std::vector<PivotPageField>{});
    EXPECT_EQ(table->dataCaption, "Values");
    EXPECT_TRUE(table->showsRowGrandTotals);
    EXPECT_TRUE(table->showsColumnGrandTotals);
    // The default style is written out value by value, so a change to defaultStyle() is noticed
    // here and not hidden by comparing it with itself.
    EXPECT_EQ(table->styleInfo,
              (PivotStyleInfo{"PivotStyleLight16", true, true, false, false, true}));
    // Amount is marked as a data field but gets no axis, because being summarised is not a
    // placement on rows, columns or pages.
    const std::vector<PivotField> fields = {
        PivotField("Region", std::nullopt, false, false, true, {}),
        PivotField("Amount", std::nullopt, true, false, true, {})};
    EXPECT_EQ(table->fields, fields);
    EXPECT_TRUE(table->otherAttributes.empty());
    EXPECT_TRUE(table->fragments.empty());
    // A table made in memory belongs to no workbook part yet, so neither a path nor a relationship
    // may be invented for it.
    EXPECT_FALSE(table->partPath.has_value());
    EXPECT_FALSE(table->relationshipId.has_value());

    // The cache names the fields and asks to be rebuilt; it holds no values or records.
    PivotCache cache(
        CellRange(1, 1, 20, 2), "Data",
        {PivotCacheField("Region", std::nullopt, {}), PivotCacheField("Amount", std::nullopt, {})},
        std::nullopt, /*refreshesOnLoad=*/true, std::nullopt);
    EXPECT_EQ(table->cache, cache);
    EXPECT_FALSE(table->cache.recordsXML.has_value());
    // The built table also has to pass the checks that the first test pins down.
    EXPECT_EQ(sheetErrorSentence([&] { table->validate(); }), "(no error)");
}

// Names are looked up in the header row and stored as zero-based indexes. A name that matches no
// header is dropped without an error, which is why "Missing", "Nope" and "Zed" leave no trace in
// the expectations.
TEST(PivotTableInitFromSource, PlacesFieldsByFirstExactHeaderMatch) {
    struct Case {
        std::string_view name;
        Names headers;
        Names rows, columns;
        std::vector<PivotTable::DataFieldSpec> data;
        Names pages;
        // These keep the order and the duplicates of the request: asking for "A" twice gives {0,
        // 0}.
        Indexes rowFields, columnFields;
        // Holds one entry per source field, in header order. A field has a single axis, so one
        // named for both rows and pages appears in both index lists but ends up on the page axis.
        std::vector<std::optional<PivotField::Axis>> axes;
        std::vector<std::int64_t> dataIndexes;
        std::vector<std::int64_t> pageIndexes;
        // All cases anchor at row 3, column 2. The last row is 5 plus the number of matched page
        // fields, so two of them give row 7. The last column is 2 plus the row fields plus the
        // data fields minus 1, counting each as at least 1: two row fields and two data fields
        // give column 5.
        PivotLocation location;
    };
    using Axis = PivotField::Axis;
    // Shortens the axis lists below, where most fields are not placed on an axis.
    const auto none = std::nullopt;
    // One case a row: inputs, then expectations.
    // clang-format off
    const Case cases[] = {
        {"one data field leaves the columns empty",
         {"Region", "Amount"}, {}, {}, {{"Amount", Function::sum}}, {},
         {}, {}, {none, none}, {1}, {}, {CellRange(3, 2, 5, 3), 1, 2, 1}},
        {"a row and page field ends on the page axis",
         {"Region", "Amount"}, {"Region"}, {}, {{"Amount", Function::sum}}, {"Region"},
         {0}, {}, {Axis::page, none}, {1}, {0}, {CellRange(3, 2, 6, 3), 1, 3, 1}},
        {"exact comparison, first match",
         {"Item", "item", "Item"}, {"item", "Missing"}, {}, {}, {},
         {1}, {}, {none, Axis::row, none}, {}, {}, {CellRange(3, 2, 5, 3), 1, 2, 1}},
        {"a name given twice yields its index twice",
         {"A", "B", "C"}, {"A", "A"}, {"B"}, {{"C", Function::max}, {"C", Function::min}}, {},
         {0, 0}, {1}, {Axis::row, Axis::column, none}, {2, 2}, {},
         {CellRange(3, 2, 5, 5), 1, 2, 2}},
        {"page fields push the data rows down",
         {"A", "B", "C"}, {}, {}, {{"Nope", Function::sum}}, {"A", "B", "Zed"},
         {}, {}, {Axis::page, Axis::page, none}, {}, {0, 1}, {CellRange(3, 2, 7, 3), 1, 4, 1}},
        {"a data field keeps its axis",
         {"A", "B"}, {"B"}, {}, {{"B", Function::sum}, {"A", Function::sum}}, {},
         {1}, {PivotTable::valuesFieldIndex}, {none, Axis::row}, {1, 0}, {},
         {CellRange(3, 2, 5, 4), 1, 2, 1}},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PivotTable> table =
            fromSource(textHeaders(c.headers), 3, 2, c.rows, c.columns, c.data, c.pages);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->rowFields, c.rowFields);
        EXPECT_EQ(table->columnFields, c.columnFields);
        // Gathered into a list so that one comparison covers the number of fields as well as each
        // axis.
        std::vector<std::optional<Axis>> axes;
        for (const PivotField &field : table->fields)
            axes.push_back(field.axis);
        EXPECT_EQ(axes, c.axes);
        std::vector<std::int64_t> dataIndexes;
        for (const PivotDataField &dataField : table->dataFields) {
            dataIndexes.push_back(dataField.field);
            // The flag must be set on the source field that the entry points to, even when that
            // field also has a row axis, as "B" does in the last case.
            EXPECT_TRUE(table->fields[static_cast<std::size_t>(dataField.field)].isDataField);
        }
        EXPECT_EQ(dataIndexes, c.dataIndexes);
        EXPECT_EQ(table->location, c.location);
        std::vector<std::int64_t> pageIndexes;
        for (const PivotPageField &pageField : table->pageFields) {
            pageIndexes.push_back(pageField.field);
            // Compared with an entry built from the index alone, so the builder must leave the
            // remaining members at their defaults.
            EXPECT_EQ(pageField, (PivotPageField{pageField.field}));
        }
        EXPECT_EQ(pageIndexes, c.pageIndexes);
    }
}

// A header need not be text: its display text becomes the field name and is also what requested
// names are matched against.
TEST(PivotTableInitFromSource, NamesFieldsByDisplayTextAndRefusesEmptyHeaders) {
    // The integer 2024 has to be found by the row name "2024", which works only if conversion to
    // text happens before the lookup.
    const std::optional<PivotTable> numbered =
        fromSource({CellValue::integer(2024), CellValue::text("Amount")}, 1, 1, {"2024"}, {},
                   {{"Amount", Function::countNums}}, {});
    ASSERT_TRUE(numbered.has_value());
    EXPECT_EQ(numbered->fields[0].name, "2024");
    EXPECT_EQ(numbered->cache.fields[0].name, "2024");
    EXPECT_EQ(numbered->rowFields, Indexes{0});
    // The label in a caption can differ from the enumerator's spelling: countNums reads "Count
    // Numbers".
    EXPECT_EQ(numbered->dataFields.at(0).name, "Count Numbers / Amount");

    struct Case {
        std::string_view name;
        Headers headers;
    };
    // One unusable header is enough to refuse the whole table, whether it comes first or last.
    const Case refused[] = {
        {"no headers", {}},
        {"an absent header last", {CellValue::text("A"), std::nullopt}},
        {"an empty text header first", {CellValue::text(""), CellValue::text("B")}},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        // No fields are requested here, but that alone would not give nullopt, as the next test
        // shows. The refusal can only come from the headers.
        EXPECT_FALSE(fromSource(c.headers, 1, 1, {}, {}, {}, {}).has_value());
    }
}

// A table with only page fields is still returned, so a caller must run validate() before relying
// on it.
TEST(PivotTableInitFromSource, LeavesUnplacedTablesToValidation) {
    const std::optional<PivotTable> pagesOnly =
        fromSource(textHeaders({"Region", "Amount"}), 1, 1, {}, {}, {}, {"Region"});
    ASSERT_TRUE(pagesOnly.has_value());
    EXPECT_EQ(pagesOnly->pageFields, std::vector<PivotPageField>{PivotPageField{0}});
    EXPECT_EQ(sheetErrorSentence([&] { pagesOnly->validate(); }),
              "invalid workbook: pivot table \"Sales\" places no fields at all");
}

// Positions off the sheet do not make initFromSource fail. It returns a table with an ordered
// range, and validate() is what rejects it.
TEST(PivotTableInitFromSource, RefusesATableThatWouldNotFitOnTheSheet) {
    // The largest anchor makes any unguarded addition of a width or height overflow, which is
    // undefined behaviour for signed integers.
    constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string_view name;
        std::int64_t row, column;
        std::string expected;
    };
    // Every off-sheet position must give this one sentence, including those whose range cannot be
    // computed by plain addition.
    const std::string tooBig = "invalid workbook: pivot table \"Sales\" does not fit on the sheet";
    // The layout is three rows by three columns. From column 16,384 it would reach 16,386, and
    // from row 1,048,575 it would reach 1,048,577, so both just miss, while B3 ends at D5.
    const Case cases[] = {
        {"B3", 3, 2, "(no error)"},
        {"XFD1", 1, 16'384, tooBig},
        {"A1048575", 1'048'575, 1, tooBig},
        {"row 2^63 - 1", maxInt, 1, tooBig},
        {"column 2^63 - 1", 1, maxInt, tooBig},
        {"row 0", 0, 1, tooBig},
        {"column -2^63", 1, std::numeric_limits<std::int64_t>::min(), tooBig},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PivotTable> table =
            fromSource(textHeaders({"Region", "Amount"}), c.row, c.column, {}, {},
                       {{"Amount", Function::sum}, {"Amount", Function::count}}, {});
        ASSERT_TRUE(table.has_value());
        // A wrapped sum would put the end of the range before its start, so the order of the
        // bounds is checked as well as the message.
        EXPECT_LE(table->location.ref.minRow, table->location.ref.maxRow);
        EXPECT_LE(table->location.ref.minColumn, table->location.ref.maxColumn);
        EXPECT_EQ(sheetErrorSentence([&] { table->validate(); }), c.expected);
    }
}

// The words are those stored in the file, and reading them back tolerates neither another case nor
// a shortened form.
TEST(PivotFieldAxis, ReadsOnlyTheExactFileWords) {
    // Going through allAxes checks that toString and axisFromString are inverses for each listed
    // axis.
    for (const PivotField::Axis axis : PivotField::allAxes)
        EXPECT_EQ(PivotField::axisFromString(toString(axis)), axis);
    // The round trip alone would pass with any consistent spelling, so one word is fixed
    // literally.
    EXPECT_EQ(PivotField::axisFromString("axisCol"), PivotField::Axis::column);
    EXPECT_FALSE(PivotField::axisFromString("axisrow").has_value());
    EXPECT_FALSE(PivotField::axisFromString("row").has_value());
    EXPECT_EQ(PivotFieldItem::defaultSubtotal(), (PivotFieldItem{std::nullopt, "default", false}));
}

// An item is its kind together with its value, and equal items must have equal hashes to work as
// keys in unordered containers.
TEST(PivotItemEquality, ComparesCaseAndPayload) {
    const std::hash<PivotItem> hash;
    // The two zeros compare equal as doubles but differ in their sign bit, so a hash taken over
    // the raw bytes would break the next line.
    EXPECT_EQ(PivotItem::number(0.0), PivotItem::number(-0.0));
    EXPECT_EQ(hash(PivotItem::number(0.0)), hash(PivotItem::number(-0.0)));
    // NaN is unequal to itself under IEEE rules, and wrapping it in an item keeps that.
    EXPECT_NE(PivotItem::number(std::nan("")), PivotItem::number(std::nan("")));
    // Text that looks like an error code stays distinct from the error, and the hash is expected
    // to mix in the kind too.
    EXPECT_NE(PivotItem::text("#N/A"), PivotItem::error("#N/A"));
    EXPECT_NE(hash(PivotItem::text("#N/A")), hash(PivotItem::error("#N/A")));
    EXPECT_NE(PivotItem::text("1"), PivotItem::number(1));
    EXPECT_NE(PivotItem::boolean(false), PivotItem::missing());
    EXPECT_EQ(PivotItem::missing(), PivotItem::missing());
}

// Each case changes one member, so a member left out of the comparison makes its own case fail.
TEST(PivotCacheEquality, CoversEveryFieldTheRecordsBytesIncluded) {
    PivotCache base = cacheOf({"Region", "Amount"});
    // Records must be present in the base, because one case reads them back through recordsXML->
    // and another removes them.
    base.recordsXML = ByteBuffer::copyOf(std::string_view("<pivotCacheRecords/>"));
    // The text item lets a case swap in an error with the same spelling, and the positive zero
    // lets another flip only the sign.
    base.fields[0].sharedItems = {PivotItem::text("North"), PivotItem::number(0.0)};
    using Change = testsupport::ValueChange<PivotCache>;
    // The last value of each entry says whether the changed cache must still equal the base.
    // Records copied into a new buffer stay equal, so they are compared by content and not by
    // address.
    const Change changes[] = {
        {"records copied, same bytes",
         [](PivotCache &c) { c.recordsXML = ByteBuffer::copyOf(c.recordsXML->view()); }, true},
        {"shared zero of the other sign",
         [](PivotCache &c) { c.fields[0].sharedItems[1] = PivotItem::number(-0.0); }, true},
        {"records bytes",
         [](PivotCache &c) { c.recordsXML = ByteBuffer::copyOf(std::string_view("<x/>")); }, false},
        {"no records", [](PivotCache &c) { c.recordsXML.reset(); }, false},
        {"sourceRef", [](PivotCache &c) { c.sourceRef = CellRange(1, 1, 9, 2); }, false},
        {"sourceSheet", [](PivotCache &c) { c.sourceSheet = "Other"; }, false},
        {"sourceName", [](PivotCache &c) { c.sourceName = "Named"; }, false},
        {"field name", [](PivotCache &c) { c.fields[1].name = "Total"; }, false},
        {"field number format", [](PivotCache &c) { c.fields[1].numberFormatID = 4; }, false},
        {"shared item",
         [](PivotCache &c) { c.fields[0].sharedItems[0] = PivotItem::error("North"); }, false},
        {"shared item attributes",
         [](PivotCache &c) { c.fields[0].sharedItemAttributes["count"] = "2"; }, false},
        {"refreshesOnLoad", [](PivotCache &c) { c.refreshesOnLoad = false; }, false},
        {"recordCount", [](PivotCache &c) { c.recordCount = 0; }, false},
        {"refreshedBy", [](PivotCache &c) { c.refreshedBy = "me"; }, false},
        {"otherAttributes", [](PivotCache &c) { c.otherAttributes["x"] = "1"; }, false},
        {"fragments",
         [](PivotCache &c) {
             c.fragments.push_back({"extLst", "<extLst/>"});
         },
         false},
        {"definitionPath", [](PivotCache &c) { c.definitionPath = "xl/p.xml"; }, false},
        {"recordsPath", [](PivotCache &c) { c.recordsPath = "xl/r.xml"; }, false},
        {"relationshipId", [](PivotCache &c) { c.relationshipId = "rId1"; }, false},
        {"cacheId", [](PivotCache &c) { c.cacheId = 3; }, false},
    };
    testsupport::expectChangesCompareAndHash<PivotCache>(base, changes);
}

// Does the same for the table, down to nested fields, data fields, style and cache. A new member
// needs a case of its own here.
TEST(PivotTableEquality, CoversEveryField) {
    // The style cases depend on this base carrying a style with row stripes off: one sets a member
    // through styleInfo->, the other removes the style.
    PivotTable base = salesTable();
    using Change = testsupport::ValueChange<PivotTable>;
    // Only the untouched copy is expected to stay equal.
    const Change changes[] = {
        {"copy", [](PivotTable &) {}, true},
        {"name", [](PivotTable &t) { t.name = "Other"; }, false},
        {"location", [](PivotTable &t) { t.location.rowPageCount = 1; }, false},
        {"field axis", [](PivotTable &t) { t.fields[0].axis = PivotField::Axis::row; }, false},
        {"field item",
         [](PivotTable &t) { t.fields[0].items.push_back(PivotFieldItem::defaultSubtotal()); },
         false},
        {"field attributes", [](PivotTable &t) { t.fields[2].otherAttributes["a"] = "b"; }, false},
        {"row field moved to columns",
         [](PivotTable &t) {
             // The index stays 0 and only changes lists, so a comparison that pooled all placed
             // fields would miss it.
             t.rowFields.clear();
             t.columnFields = {0};
         },
         false},
        {"page field",
         [](PivotTable &t) {
             t.pageFields.push_back({2, 1, "P"});
         },
         false},
        {"data field function", [](PivotTable &t) { t.dataFields[0].function = Function::average; },
         false},
        {"data field showDataAs",
         [](PivotTable &t) { t.dataFields[0].showDataAs = "percentOfTotal"; }, false},
        {"dataCaption", [](PivotTable &t) { t.dataCaption = "Data"; }, false},
        {"row grand totals", [](PivotTable &t) { t.showsRowGrandTotals = false; }, false},
        {"column grand totals", [](PivotTable &t) { t.showsColumnGrandTotals = false; }, false},
        {"style", [](PivotTable &t) { t.styleInfo->showsRowStripes = true; }, false},
        {"no style", [](PivotTable &t) { t.styleInfo.reset(); }, false},
        {"cache", [](PivotTable &t) { t.cache.cacheId = 7; }, false},
        {"otherAttributes", [](PivotTable &t) { t.otherAttributes["x"] = ""; }, false},
        {"fragments",
         [](PivotTable &t) {
             t.fragments.push_back({"a", "<a/>"});
         },
         false},
        {"partPath", [](PivotTable &t) { t.partPath = "xl/pivotTables/pivotTable1.xml"; }, false},
        {"relationshipId", [](PivotTable &t) { t.relationshipId = "rId2"; }, false},
    };
    testsupport::expectChangesCompareAndHash<PivotTable>(base, changes);
}
