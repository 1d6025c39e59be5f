#include "ZedarIdev/workbook/Workbook.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/preservation/SheetPreservation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zedaridev;

namespace {

Workbook bookOf(const std::vector<std::string> &names) {
    std::vector<Sheet> sheets;
    for (const auto &name : names)
        sheets.emplace_back(name);
    return Workbook(std::move(sheets));
}

std::string formulaText(const Sheet &sheet, std::int64_t row, std::int64_t column) {
    const Cell *cell = sheet.primaryTable().storedCell(row, column);
    return cell && cell->value() && cell->value()->formulaExpression()
               ? cell->value()->formulaExpression()->text(SheetFormat::xlsx)
               : "(no formula)";
}

} // namespace

TEST(Workbook, NewWorkbooks) {
    const Workbook book = Workbook::initDefault();
    EXPECT_EQ(book.sheetNames(), std::vector<std::string>{"Sheet1"});
    ASSERT_EQ(book.namedStyles->size(), 1u);
    EXPECT_EQ((*book.namedStyles)[0].name, "Normal");
    EXPECT_EQ(book.metadata.creator, "Corvane");
    EXPECT_EQ(book.formulaCells, FormulaCellReading::formulas);
    EXPECT_EQ(bookOf({"A", "A"}).sheetNames(), (std::vector<std::string>{"A", "A1"}));
    EXPECT_EQ(bookOf({"", "Sheet"}).sheetNames(), (std::vector<std::string>{"Sheet", "Sheet1"}));

    // Unmodelled features accumulate as a set union.
    Workbook features;
    features.addUnmodelledODFFeatures(UnmodelledODFFeatures(UnmodelledODFFeatures::ddeLinks));
    features.addUnmodelledODFFeatures(UnmodelledODFFeatures(UnmodelledODFFeatures::ddeLinks
                                                            | UnmodelledODFFeatures::linkedSheets));
    EXPECT_EQ(features.unmodelledODFFeatures.rawValue(),
              UnmodelledODFFeatures::ddeLinks | UnmodelledODFFeatures::linkedSheets);
}

TEST(Workbook, ActiveIndexIsStoredAsWrittenAndReadClamped) {
    Workbook book = bookOf({"A", "B", "C"});
    const struct {
        std::int64_t write;
        std::int64_t stored;
        std::int64_t read;
    } cases[] = {{5, 5, 2}, {-1, 0, 0}, {1, 1, 1}};
    for (const auto &c : cases) {
        book.setActiveIndex(c.write);
        EXPECT_EQ(book.storedActiveIndex(), c.stored) << c.write;
        EXPECT_EQ(book.activeIndex(), c.read) << c.write;
    }
    // Hidden and very hidden sheets cannot be made active.
    book.modifySheet(std::size_t{0}, [](Sheet &sheet) { sheet.state = SheetState::hidden; });
    book.modifySheet(std::size_t{2}, [](Sheet &sheet) { sheet.state = SheetState::veryHidden; });
    book.setActiveIndex(0);
    book.setActiveIndex(2);
    EXPECT_EQ(book.storedActiveIndex(), 1);

    // Removing, moving and hiding never touch the stored index.
    book.setActiveIndex(7);
    book.moveSheet("A", 99);
    book.removeSheet("C");
    EXPECT_EQ(book.storedActiveIndex(), 7);
    EXPECT_EQ(book.activeSheet().name, "A");

    Workbook seven = bookOf({"A", "B"});
    Workbook nine = seven;
    seven.setActiveIndex(7);
    nine.setActiveIndex(9);
    EXPECT_EQ(seven.activeIndex(), nine.activeIndex());
    EXPECT_NE(seven, nine);
    EXPECT_EQ(Workbook().activeIndex(), 0);
}

TEST(Workbook, AddRemoveDuplicateMove) {
    Workbook book = bookOf({"A", "B"});
    EXPECT_EQ(book.addSheet("b", -4), 0);
    EXPECT_EQ(book.addSheet("x:y"), 3);
    EXPECT_EQ(book.sheetNames(), (std::vector<std::string>{"b1", "A", "B", "Sheet"}));
    EXPECT_TRUE(book.removeSheet("b1"));
    EXPECT_FALSE(book.removeSheet("a"));

    book.modifySheet("A", [](Sheet &sheet) { sheet.setHidden(true); });
    EXPECT_EQ(book.duplicateSheet("A"), 3);
    EXPECT_EQ(book.duplicateSheet("A"), 4);
    EXPECT_EQ(book.duplicateSheet("missing"), std::nullopt);
    EXPECT_EQ(book.duplicateSheet("B", "Twin"), 5);
    EXPECT_EQ(book.sheetNames(),
              (std::vector<std::string>{"A", "B", "Sheet", "A Copy", "A Copy1", "Twin"}));
    EXPECT_EQ(book.sheets[3].state, SheetState::visible);

    book.moveSheet("Twin", -3);
    book.moveSheet("A", 99);
    book.moveSheet("nothing", 0);
    EXPECT_EQ(book.sheetNames(),
              (std::vector<std::string>{"Twin", "B", "Sheet", "A Copy", "A Copy1", "A"}));
}

TEST(Workbook, RenameAndModifyByName) {
    Workbook book = bookOf({"Sheet1", "Sheet2"});
    book.modifySheet("Sheet2", [](Sheet &sheet) {
        sheet.primaryTableForWriting().setValue(CellValue::fromInputText("=Sheet1!A1"), 1, 1);
    });
    EXPECT_EQ(book.renameSheet("Sheet1", "a:b"), "Sheet1");
    EXPECT_EQ(book.renameSheet("Sheet1", "Sheet2"), "Sheet21");
    EXPECT_EQ(formulaText(book.sheets[1], 1, 1), "Sheet21!A1");
    EXPECT_EQ(book.renameSheet("Sheet1", "X"), std::nullopt);
    try {
        book.modifySheet("Nope", [](Sheet &) {});
        FAIL() << "expected sheetNotFound";
    } catch (const SheetError &error) {
        EXPECT_STREQ(error.what(), "no sheet named Nope");
    }
    EXPECT_EQ(book.modifySheet("Sheet2", [](Sheet &sheet) { return sheet.name; }), "Sheet2");
}

TEST(Workbook, NamedStyles) {
    Workbook book;
    NamedStyle title = NamedStyle::normal();
    title.name = "Title";
    book.setNamedStyle(title);
    NamedStyle normal = NamedStyle::normal();
    normal.style.font.bold = true;
    book.setNamedStyle(normal);
    ASSERT_EQ(book.namedStyles->size(), 2u);
    EXPECT_TRUE(book.namedStyle("Normal")->style.font.bold);
    EXPECT_TRUE(book.namedStyle("Title").has_value());
    EXPECT_FALSE(book.namedStyle("title").has_value());
}

TEST(Workbook, RowAndColumnShiftsReachFormulasNamingTheSheet) {
    const auto make = [] {
        Workbook book = bookOf({"Data", "B", "C"});
        book.modifySheet("B", [](Sheet &sheet) {
            Table &table = sheet.primaryTableForWriting();
            table.setValue(CellValue::fromInputText("=Data!C5"), 1, 1);
            table.setValue(CellValue::fromInputText("=C5"), 2, 1);
            table.setValue(CellValue::fromInputText("=data!C5"), 3, 1);
        });
        book.modifySheet("C", [](Sheet &sheet) {
            sheet.primaryTableForWriting().setValue(CellValue::integer(1), 1, 1);
        });
        return book;
    };
    const struct {
        void (Workbook::*operation)(std::string_view, std::int64_t, std::int64_t);
        std::int64_t index;
        std::int64_t count;
        std::string expected;
    } cases[] = {
        {&Workbook::insertRows, 3, 2, "Data!C7"},
        {&Workbook::deleteRows, 1, 2, "Data!C3"},
        {&Workbook::deleteRows, 5, 1, "#REF!"},
        {&Workbook::insertColumns, 2, 1, "Data!D5"},
        {&Workbook::deleteColumns, 1, 1, "Data!B5"},
        {&Workbook::insertRows, 3, 0, "Data!C5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        const Workbook before = make();
        Workbook book = before;
        (book.*c.operation)("Data", c.index, c.count);
        EXPECT_EQ(formulaText(book.sheets[1], 1, 1), c.expected);
        EXPECT_EQ(formulaText(book.sheets[1], 2, 1), "C5");
        EXPECT_EQ(formulaText(book.sheets[1], 3, 1), "data!C5");
        EXPECT_TRUE(book.sheets[2].primaryTable().sharesCellsWith(before.sheets[2].primaryTable()));
    }
    Workbook book = make();
    const Workbook before = book;
    book.insertRows("missing", 1, 1);
    EXPECT_EQ(book, before);
}

TEST(Workbook, DuplicateStartsWithAnEmptyPreservationRecord) {
    Workbook book = bookOf({"A"});
    book.modifySheet("A", [](Sheet &sheet) {
        sheet.preserved.write().partPath = "xl/worksheets/sheet1.xml";
        sheet.setValue(CellValue::number(4), 1, 1);
    });
    ASSERT_EQ(book.duplicateSheet("A"), 1);
    EXPECT_EQ(*book.sheets[1].preserved, SheetPreservation());
    EXPECT_EQ(book.sheets[1].value(1, 1), CellValue::number(4));
    EXPECT_EQ(book.sheets[0].preserved->partPath, "xl/worksheets/sheet1.xml");
}

TEST(Workbook, AddPivotTableReadsHeadersFromTheSourceSheet) {
    const std::vector<PivotTable::DataFieldSpec> sumOfAmount = {
        {"Amount", PivotDataField::Function::sum}};
    const auto source = [] {
        Workbook book = bookOf({"Data", "Report"});
        book.modifySheet("Data", [](Sheet &sheet) {
            sheet.setValue(CellValue::text("Region"), 2, 1);
            sheet.setValue(CellValue::text("Amount"), 2, 2);
        });
        return book;
    };
    struct Case {
        std::string_view name;
        std::string target;
        std::string sourceSheet;
        CellRange range;
        bool added;
    };
    const std::vector<Case> cases = {
        {"headers in the first row of the range", "Report", "Data", CellRange(2, 1, 20, 2), true},
        {"onto the source sheet itself", "Data", "Data", CellRange(2, 1, 20, 2), true},
        {"unknown target", "report", "Data", CellRange(2, 1, 20, 2), false},
        {"unknown source", "Report", "Missing", CellRange(2, 1, 20, 2), false},
        {"first row holds no headers", "Report", "Data", CellRange(1, 1, 20, 2), false},
        {"source sheet without cells", "Report", "Report", CellRange(2, 1, 20, 2), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook book = source();
        const Workbook before = book;
        const bool added = book.addPivotTable("Pivot", c.target, CellRef(3, 5), c.range,
                                              c.sourceSheet, {"Region"}, {}, {}, sumOfAmount);
        EXPECT_EQ(added, c.added);
        if (!c.added) {
            EXPECT_EQ(book, before);
            continue;
        }
        const auto expected = PivotTable::initFromSource(
            c.range, c.sourceSheet, {CellValue::text("Region"), CellValue::text("Amount")},
            "Pivot", 3, 5, {"Region"}, {}, sumOfAmount, {});
        ASSERT_TRUE(expected);
        const std::optional<Sheet> target = book.sheets.sheetNamed(c.target);
        ASSERT_TRUE(target);
        ASSERT_EQ(target->pivotTables->size(), 1U);
        EXPECT_EQ(target->pivotTables->front(), *expected);
    }

    // Anchored in the last column, the table's second column would lie past XFD: it fails
    // validation, so the workbook answers false and keeps the target sheet as it was.
    Workbook book = source();
    const Workbook before = book;
    EXPECT_FALSE(book.addPivotTable("Pivot", "Report", CellRef(3, CellRef::columnLimit),
                                    CellRange(2, 1, 20, 2), "Data", {"Region"}, {}, {},
                                    sumOfAmount));
    EXPECT_EQ(book, before);
}

TEST(Workbook, PreservationSummaryCoversStoreSheetsAndTheme) {
    Workbook book = bookOf({"A", "B"});
    PreservationStore &store = book.preserved.write();
    store.sourceFormat = SheetFormat::xlsm;
    for (const std::string path : {"xl/vbaProject.bin", "xl/theme/theme1.xml", "xl/custom.bin"})
        store.parts.emplace(path, OpaquePart::bytes(ByteBuffer::copyOf(path)));
    book.modifySheet("B", [](Sheet &sheet) {
        sheet.preserved.write().drawingUnmodelled = {"a group of shapes"};
    });

    const PreservationSummary summary = book.preservationSummary();
    EXPECT_EQ(summary.sourceFormat, SheetFormat::xlsm);
    EXPECT_EQ(summary.opaquePartCount, 3);
    EXPECT_TRUE(summary.hasVBAProject);
    EXPECT_EQ(summary.parts.at(PreservedPartKind::shapeGroup()), 1);
    EXPECT_EQ(summary.parts.at(PreservedPartKind::theme()), 1);

    book.theme = Theme();
    EXPECT_FALSE(book.preservationSummary().parts.contains(PreservedPartKind::theme()));
    EXPECT_FALSE(Workbook::initDefault().preservationSummary().hasVBAProject);
    EXPECT_EQ(Workbook::initDefault().preservationSummary().opaquePartCount, 0);
}
