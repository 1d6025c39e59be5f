/*
 * Exercises a workbook through its public operations: sheet names and order, the active index,
 * named styles, row and column shifts, duplication, pivot tables, the summary of preserved parts
 * and the resolution of palette colours. Most set-up goes through modifySheet, which finds a sheet
 * by name or index and hands it to a closure for editing. Many tests copy the book first and
 * compare afterwards, by value to prove that a refused call changed nothing, or by shared storage
 * to prove that untouched parts were not rewritten. Several tests run as a sequence, so a later
 * expectation depends on the names, order and states left by earlier steps.
 */
#include "ZedarIdev/workbook/Workbook.h"

#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/preservation/SheetPreservation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zedaridev;

namespace {

// Names pass through the Workbook constructor, which may change blank or repeated ones, so the
// resulting sheets need not carry the exact names given.
Workbook bookOf(const std::vector<std::string> &names) {
    std::vector<Sheet> sheets;
    for (const auto &name : names)
        sheets.emplace_back(name);
    return Workbook(std::move(sheets));
}

// Yields a fixed marker when the cell, its value or its formula is absent. A failed comparison
// then prints readable text and no empty optional or null pointer is dereferenced.
std::string formulaText(const Sheet &sheet, std::int64_t row, std::int64_t column) {
    const Cell *cell = sheet.primaryTable().storedCell(row, column);
    return cell && cell->value() && cell->value()->formulaExpression()
               ? cell->value()->formulaExpression()->text(SheetFormat::xlsx)
               : "(no formula)";
}

// Passing no font colour still assigns the empty value, whereas a missing fill or border is
// skipped and keeps its default.
CellStyle styleWith(std::optional<Color> font, std::optional<Fill> fill = std::nullopt,
                    std::optional<Color> leftBorder = std::nullopt) {
    CellStyle style;
    style.font.color = std::move(font);
    if (fill)
        style.fill = std::move(*fill);
    if (leftBorder)
        style.border.left = Side{Side::Style::thin, std::move(*leftBorder)};
    return style;
}

// Storing the given reference, not a copy of the style, lets two cells share one style object,
// which the pointer comparisons below rely on.
Cell styledCell(const RcPtr<const SharedStyle> &style) {
    Cell cell = Cell::withValue(CellValue::integer(1));
    cell.setStyleRef(style);
    return cell;
}

TextRun runIn(std::string text, std::optional<Color> color) {
    Font font;
    font.color = std::move(color);
    return TextRun{std::move(text), font, std::nullopt};
}

// EXPECT_NE reports the missing cell together with its row and column and lets the test go on. The
// static empty cell keeps the returned reference valid in that case.
const Cell &cellAt(const Workbook &book, std::size_t sheet, std::int64_t row, std::int64_t column) {
    const Cell *cell = book.sheets[sheet].primaryTable().storedCell(row, column);
    EXPECT_NE(cell, nullptr) << row << "," << column;
    static const Cell empty;
    return cell ? *cell : empty;
}

const Color theme1 = Color::theme(1);
const Color accent1 = Color::theme(4);
// Index 2 is red in the default palette only. The last test replaces the palette, and the same
// index then stands for another colour.
const Color workbookRed = Color::indexed(2);
const Color black = Color::rgb("FF000000");
const Color accent1Rgb = Color::rgb("FF4472C4");
const Color redRgb = Color::rgb("FFFF0000");

} // namespace

TEST(Workbook, NewWorkbooks) {
    const Workbook book = Workbook::initDefault();
    EXPECT_EQ(book.sheetNames(), std::vector<std::string>{"Sheet1"});
    ASSERT_EQ(book.namedStyles->size(), 1u);
    EXPECT_EQ((*book.namedStyles)[0].name, "Normal");
    EXPECT_EQ(book.metadata.creator, "Corvane");
    EXPECT_EQ(book.formulaCells, FormulaCellReading::formulas);
    // A repeated name gets a number appended, so the second A becomes A1.
    EXPECT_EQ(bookOf({"A", "A"}).sheetNames(), (std::vector<std::string>{"A", "A1"}));
    // An empty name is replaced by Sheet first, and the literal Sheet that follows then clashes
    // with it and becomes Sheet1.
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
    // Each row gives the value written, the value stored and the value read. With three sheets, 5
    // is stored as 5 but read as 2, the last position, while -1 is already raised to 0 when
    // stored. The row order matters, because the last one leaves index 1 stored for the checks
    // that follow.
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
    // Both calls are ignored because their targets are hidden, so the stored index is still the 1
    // left by the last table row.
    book.setActiveIndex(0);
    book.setActiveIndex(2);
    EXPECT_EQ(book.storedActiveIndex(), 1);

    // Removing, moving and hiding never touch the stored index.
    book.setActiveIndex(7);
    book.moveSheet("A", 99);
    book.removeSheet("C");
    EXPECT_EQ(book.storedActiveIndex(), 7);
    // Moving A to the end gives B, C, A, and removing C leaves B, A. The stored 7 is read as 1,
    // which is A, even though A is hidden.
    EXPECT_EQ(book.activeSheet().name, "A");

    // Both books read as index 1, yet they are unequal, so equality looks at the stored index and
    // not at the clamped one.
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
    // A position below zero is raised to 0. The name b clashes with B because uniqueness ignores
    // case, so the sheet is called b1.
    EXPECT_EQ(book.addSheet("b", -4), 0);
    // Without a position the sheet goes to the end, here index 3. The colon is not allowed in a
    // sheet name, so the default name Sheet is used.
    EXPECT_EQ(book.addSheet("x:y"), 3);
    EXPECT_EQ(book.sheetNames(), (std::vector<std::string>{"b1", "A", "B", "Sheet"}));
    EXPECT_TRUE(book.removeSheet("b1"));
    // Lookup by name respects case, unlike the uniqueness check, so a does not find A.
    EXPECT_FALSE(book.removeSheet("a"));

    // A is hidden before it is copied so that the later state check can show that a duplicate is
    // made visible.
    book.modifySheet("A", [](Sheet &sheet) { sheet.setHidden(true); });
    // Copies are appended at the end. The first is A Copy at index 3, and the second clashes with
    // it and becomes A Copy1 at index 4.
    EXPECT_EQ(book.duplicateSheet("A"), 3);
    EXPECT_EQ(book.duplicateSheet("A"), 4);
    EXPECT_EQ(book.duplicateSheet("missing"), std::nullopt);
    EXPECT_EQ(book.duplicateSheet("B", "Twin"), 5);
    EXPECT_EQ(book.sheetNames(),
              (std::vector<std::string>{"A", "B", "Sheet", "A Copy", "A Copy1", "Twin"}));
    EXPECT_EQ(book.sheets[3].state, SheetState::visible);

    // Target positions are clamped at both ends: -3 puts Twin first and 99 puts A last. The
    // unknown name is ignored without an error.
    book.moveSheet("Twin", -3);
    book.moveSheet("A", 99);
    book.moveSheet("nothing", 0);
    EXPECT_EQ(book.sheetNames(),
              (std::vector<std::string>{"Twin", "B", "Sheet", "A Copy", "A Copy1", "A"}));
}

TEST(Workbook, RenameAndModifyByName) {
    Workbook book = bookOf({"Sheet1", "Sheet2"});
    // Sheet2 refers to Sheet1 so that the rename below can be seen to rewrite formulas held on
    // another sheet.
    book.modifySheet("Sheet2", [](Sheet &sheet) {
        sheet.primaryTableForWriting().setValue(CellValue::fromInputText("=Sheet1!A1"), 1, 1);
    });
    // A name that is not allowed leaves the sheet as it was, and the call returns the name still
    // in force.
    EXPECT_EQ(book.renameSheet("Sheet1", "a:b"), "Sheet1");
    // The wanted name is taken, so a 1 is appended to Sheet2. The returned name is the one in use
    // and the one formulas now carry.
    EXPECT_EQ(book.renameSheet("Sheet1", "Sheet2"), "Sheet21");
    EXPECT_EQ(formulaText(book.sheets[1], 1, 1), "Sheet21!A1");
    // No sheet is called Sheet1 any more, so there is nothing to rename and the result is empty.
    EXPECT_EQ(book.renameSheet("Sheet1", "X"), std::nullopt);
    // A try block is used so that the message can be checked too. FAIL ends the test if
    // modifySheet returns without throwing.
    try {
        book.modifySheet("Nope", [](Sheet &) {});
        FAIL() << "expected sheetNotFound";
    } catch (const SheetError &error) {
        EXPECT_STREQ(error.what(), "no sheet named Nope");
    }
    // The closure's return value is passed on to the caller of modifySheet.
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
    // Two entries after both calls means one for each name: the bold Normal is the only Normal in
    // the list, not a second one beside a plain one.
    ASSERT_EQ(book.namedStyles->size(), 2u);
    EXPECT_TRUE(book.namedStyle("Normal")->style.font.bold);
    EXPECT_TRUE(book.namedStyle("Title").has_value());
    // Style names are matched with exact case.
    EXPECT_FALSE(book.namedStyle("title").has_value());
}

TEST(Workbook, RowAndColumnShiftsReachFormulasNamingTheSheet) {
    // Builds a fresh book for each case, so that shifts do not add up. Sheet B holds one formula
    // naming Data, one without a sheet name and one naming it in lower case; sheet C holds no
    // formula.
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
    // The formula points at column C, row 5 of Data. Inserting two rows at 3 moves row 5 to 7, and
    // deleting two rows from 1 moves it to 3. Deleting row 5 itself leaves no target, hence #REF!.
    // Column changes move C to D or B, and a count of 0 changes nothing.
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
        // The copy starts out sharing its cells with the original, which gives the sharing check
        // at the end of the loop something to compare.
        Workbook book = before;
        (book.*c.operation)("Data", c.index, c.count);
        EXPECT_EQ(formulaText(book.sheets[1], 1, 1), c.expected);
        // A reference without a sheet name means the formula's own sheet, B, so shifts on Data
        // must not move it.
        EXPECT_EQ(formulaText(book.sheets[1], 2, 1), "C5");
        // The sheet name in a reference is matched with exact case, so this formula stays as it
        // was.
        EXPECT_EQ(formulaText(book.sheets[1], 3, 1), "data!C5");
        // Sheet C has no formula to adjust, and its cells must still be the same storage, not an
        // equal copy.
        EXPECT_TRUE(book.sheets[2].primaryTable().sharesCellsWith(before.sheets[2].primaryTable()));
    }
    Workbook book = make();
    const Workbook before = book;
    // An unknown sheet name is ignored without an error, unlike in modifySheet, which throws.
    book.insertRows("missing", 1, 1);
    EXPECT_EQ(book, before);
}

TEST(Workbook, DuplicateStartsWithAnEmptyPreservationRecord) {
    Workbook book = bookOf({"A"});
    book.modifySheet("A", [](Sheet &sheet) {
        // The record is reached through write because it is held in shared storage. Its part path
        // marks the source sheet, so a copied record would make both sheets name the same part.
        sheet.preserved.write().partPath = "xl/worksheets/sheet1.xml";
        sheet.setValue(CellValue::number(4), 1, 1);
    });
    ASSERT_EQ(book.duplicateSheet("A"), 1);
    // The duplicate gets a default record but keeps the cell values, and the source sheet keeps
    // its own record.
    EXPECT_EQ(*book.sheets[1].preserved, SheetPreservation());
    EXPECT_EQ(book.sheets[1].value(1, 1), CellValue::number(4));
    EXPECT_EQ(book.sheets[0].preserved->partPath, "xl/worksheets/sheet1.xml");
}

TEST(Workbook, AddPivotTableReadsHeadersFromTheSourceSheet) {
    const std::vector<PivotTable::DataFieldSpec> sumOfAmount = {
        {"Amount", PivotDataField::Function::sum}};
    // The headers stand in row 2, leaving row 1 blank, so a range that starts one row too high
    // finds no headers.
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
    // Sheet names are matched with exact case, which is why report is an unknown target. The last
    // row reads from Report, which has no cells and so no header row.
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
            // A refused call must leave the whole book as it was, not just the target sheet.
            EXPECT_EQ(book, before);
            continue;
        }
        // The expected table is built from header values written out here, which shows that
        // addPivotTable read them from the first row of the range. The argument order differs: the
        // data fields come last in addPivotTable but before the final list here.
        const auto expected = PivotTable::initFromSource(
            c.range, c.sourceSheet, {CellValue::text("Region"), CellValue::text("Amount")},
            "Pivot", 3, 5, {"Region"}, {}, sumOfAmount, {});
        ASSERT_TRUE(expected);
        const std::optional<Sheet> target = book.sheets.sheetNamed(c.target);
        ASSERT_TRUE(target);
        // Must be fatal, because front on an empty list is not allowed.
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
    // The store reference comes from write, which gives access for changes. The parts added
    // through it are then seen by preservationSummary.
    PreservationStore &store = book.preserved.write();
    store.sourceFormat = SheetFormat::xlsm;
    // Each part simply holds its own path as content, so no real macro project or theme is needed.
    for (const std::string path : {"xl/vbaProject.bin", "xl/theme/theme1.xml", "xl/custom.bin"})
        store.parts.emplace(path, OpaquePart::bytes(ByteBuffer::copyOf(path)));
    // This note sits in the record of a sheet, not in the workbook's store, so finding it in the
    // summary shows that sheets are visited too.
    book.modifySheet("B", [](Sheet &sheet) {
        sheet.preserved.write().drawingUnmodelled = {"a group of shapes"};
    });

    const PreservationSummary summary = book.preservationSummary();
    EXPECT_EQ(summary.sourceFormat, SheetFormat::xlsm);
    // All three stored parts count as opaque, including the theme and the VBA project. The note on
    // sheet B is not a stored part and does not add to the number.
    EXPECT_EQ(summary.opaquePartCount, 3);
    EXPECT_TRUE(summary.hasVBAProject);
    EXPECT_EQ(summary.parts.at(PreservedPartKind::shapeGroup()), 1);
    EXPECT_EQ(summary.parts.at(PreservedPartKind::theme()), 1);

    // Once the workbook has a theme of its own, even one without colours, the stored theme part is
    // no longer listed in the summary.
    book.theme = Theme();
    EXPECT_FALSE(book.preservationSummary().parts.contains(PreservedPartKind::theme()));
    EXPECT_FALSE(Workbook::initDefault().preservationSummary().hasVBAProject);
    EXPECT_EQ(Workbook::initDefault().preservationSummary().opaquePartCount, 0);
}

TEST(WorkbookColors, ResolveColor) {
    Workbook plain;
    Workbook palette;
    // The palette replaces only the first two indexes. Index 2 is therefore still answered by the
    // default palette, as one of the rows below expects.
    palette.indexedColors.assign({"00ff00", "#0000FF"});
    Workbook themed;
    themed.theme = Theme({"#112233", "445566"}, std::nullopt, std::nullopt);
    Workbook colourless;
    colourless.theme = Theme();

    // Full tint of 1.0 turns the accent into white. Explicit text is only brought into shape, not
    // checked for hex digits, so xyz becomes XYZ. Indexes 64 and 65 are the last that the default
    // palette answers.
    const struct {
        std::string_view name;
        const Workbook &book;
        Color color;
        std::optional<std::string> expected;
    } cases[] = {
        {"text colour of the default theme", plain, theme1, "FF000000"},
        {"accent of the default theme", plain, accent1, "FF4472C4"},
        {"lightened accent", plain, Color::theme(4, 1.0), "FFFFFFFF"},
        {"past the default theme", plain, Color::theme(12), std::nullopt},
        {"negative theme index", plain, Color::theme(-1), std::nullopt},
        {"workbook theme, normalised", themed, Color::theme(0), "FF112233"},
        {"past a short workbook theme", themed, Color::theme(4), std::nullopt},
        {"theme without colours", colourless, theme1, std::nullopt},
        {"default indexed black", plain, Color::indexed(64), "FF000000"},
        {"default indexed white", plain, Color::indexed(65), "FFFFFFFF"},
        {"past the default palette", plain, Color::indexed(66), std::nullopt},
        {"negative index", plain, Color::indexed(-1), std::nullopt},
        {"workbook palette", palette, Color::indexed(0), "FF00FF00"},
        {"workbook palette, hash stripped", palette, Color::indexed(1), "FF0000FF"},
        {"past the workbook palette", palette, workbookRed, "FFFF0000"},
        {"explicit text", plain, Color::rgb("#ff0000"), "FFFF0000"},
        {"digits unchecked", plain, Color::rgb("xyz"), "XYZ"},
        {"automatic", plain, Color::automatic(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.book.resolveColor(c.color), c.expected);
        EXPECT_EQ(Workbook::resolveColor(c.book, c.color), c.expected);
        // Where no explicit value exists, the colour given must come back unchanged, so callers do
        // not lose it.
        EXPECT_EQ(c.book.resolvedColor(c.color), c.expected ? Color::rgb(*c.expected) : c.color);
    }
}

TEST(WorkbookColors, NothingToResolveSharesEverything) {
    Workbook book = bookOf({"A", "B"});
    // Theme 1 is the font colour here, and fonts keep it, so the list of differential styles has
    // nothing to resolve.
    book.differentialStyles.assign({DifferentialStyle::fromColors(Color::rgb("FFFF0000"), theme1)});
    book.modifySheet("A", [](Sheet &sheet) {
        Table &table = sheet.primaryTableForWriting();
        table.setCell(Cell::withValue(CellValue::integer(1)), 1, 1);
        // Theme 1 without tint in a fill would resolve, but a style holding no other palette
        // colour needs no resolution, so the cell keeps it.
        Cell filled = Cell::withValue(CellValue::integer(2));
        filled.setStyle(styleWith(Color::rgb("ff00ff00"), Fill::solid(theme1)));
        table.setCell(std::move(filled), 2, 1);
        table.setCell(Cell::withValue(CellValue::richText(
                          {runIn("a", theme1), runIn("b", Color::rgb("FF00FF00"))})),
                      3, 1);
        sheet.properties.tabColor = Color::rgb("ff0000");
        Shape shape(Shape::Geometry::rect(), "note");
        shape.fill = Color::automatic();
        sheet.shapes.assign({shape});
    });

    const Workbook resolved = book.resolvingColors();
    EXPECT_EQ(resolved, book);
    // These checks are stricter than equality: an equal but rebuilt sheet list or style list would
    // fail them.
    EXPECT_TRUE(resolved.sheets.sharesStorageWith(book.sheets));
    EXPECT_TRUE(resolved.namedStyles.identity(book.namedStyles));
    EXPECT_TRUE(resolved.differentialStyles.identity(book.differentialStyles));
}

TEST(WorkbookColors, ResolvingColorsMakesPaletteColoursExplicit) {
    const auto accentStyle = SharedStyle::make(styleWith(accent1));
    const auto plainFillStyle = SharedStyle::make(styleWith(std::nullopt, Fill::solid(theme1)));
    // Lies past the end of the default palette, so this style asks for resolution but cannot get
    // it.
    const auto unresolvable = SharedStyle::make(styleWith(Color::indexed(99)));

    Workbook book = bookOf({"A", "B"});
    NamedStyle accent = NamedStyle::normal();
    accent.name = "Accent";
    accent.style = styleWith(std::nullopt, Fill::solid(accent1), Color::rgb("ff0000"));
    book.setNamedStyle(accent);
    DifferentialStyle differential = DifferentialStyle::fromColors(std::nullopt, workbookRed);
    differential.border = Border::allSides(Side::Style::thin, theme1);
    book.differentialStyles.assign({differential});

    // Captures by reference because the cells need the shared styles declared above.
    book.modifySheet("A", [&](Sheet &sheet) {
        Table &table = sheet.primaryTableForWriting();
        table.setCell(styledCell(accentStyle), 1, 1);
        table.setCell(styledCell(accentStyle), 1, 2);
        table.setCell(styledCell(plainFillStyle), 2, 1);
        table.setCell(styledCell(unresolvable), 2, 2);
        Cell mixed = Cell::withValue(CellValue::integer(3));
        // Theme 1 is used in both font and border of one style, next to an indexed fill that
        // forces the style to be resolved. This lets the two treatments be compared in a single
        // cell.
        mixed.setStyle(styleWith(theme1, Fill::solid(Color::indexed(3)), theme1));
        table.setCell(std::move(mixed), 3, 1);
        Cell rich = Cell::withValue(CellValue::richText(
            {runIn("a", Color::theme(5)), runIn("b", theme1), TextRun{"c", std::nullopt, {}}}));
        rich.setNote(CellNote("kept", "ana"));
        table.setCell(std::move(rich), 4, 1);
        table.updateRowDimension(7, [](RowDimension &row) {
            row.style = styleWith(std::nullopt, Fill::solid(accent1));
        });
        // A column style with only explicit text needs no resolution and should come back as
        // written.
        table.updateColumnDimension(
            2, [](ColumnDimension &column) { column.style = styleWith(Color::rgb("ff0000")); });

        sheet.properties.tabColor = accent1;
        SparklineGroup group(SparklineGroup::Kind::line(),
                             {SparklineGroup::Sparkline{"A!A1:A9", CellRef(1, 5)}});
        group.color = workbookRed;
        group.axisColor = theme1;
        sheet.sparklines.assign({group});
        Shape shape(Shape::Geometry::rect(), "box");
        shape.fill = accent1;
        shape.outline = Shape::Outline{workbookRed, 1.0};
        shape.font = Font();
        shape.font->color = theme1;
        sheet.shapes.assign({shape});

        DataBar bar(workbookRed,
                    {.minimum = ConditionalValue::min(), .maximum = ConditionalValue::max()},
                    std::nullopt, std::nullopt, true);
        // Set apart from the main colour because the two are treated differently: the main one is
        // resolved and this one keeps its index.
        bar.negativeColor = Color::indexed(3);
        sheet.conditionalFormatting.assign({ConditionalFormatting(
            *MultiCellRange::parse("A1:A9"),
            {ConditionalFormattingRule::expression(
                 "A1>1", DifferentialStyle::fromColors(Color::rgb("ff0000"), accent1), 1),
             ConditionalFormattingRule::colorScaleRule(
                 {ConditionalValue::min(), ConditionalValue::max()},
                 {accent1, Color::rgb("00ff00")}, 2),
             ConditionalFormattingRule::dataBarRule(bar, 3)},
            false)});
    });
    book.modifySheet("B", [](Sheet &sheet) {
        sheet.primaryTableForWriting().setValue(CellValue::integer(5), 1, 1);
    });
    // Taken before resolving, so it can show that resolvingColors works on a copy and leaves its
    // own book alone.
    const Workbook before = book;

    const Workbook resolved = book.resolvingColors();
    EXPECT_EQ(book, before);

    EXPECT_EQ((*resolved.namedStyles)[0], NamedStyle::normal());
    const CellStyle &accentResolved = (*resolved.namedStyles)[1].style;
    EXPECT_EQ(accentResolved.fill, Fill::solid(accent1Rgb));
    // This style is rewritten because of its accent fill, and the short explicit border colour is
    // then expected in its eight-digit form.
    EXPECT_EQ(accentResolved.border.left.color, redRgb);
    const DifferentialStyle &dxf = (*resolved.differentialStyles)[0];
    EXPECT_EQ(dxf.font->color, redRgb);
    EXPECT_EQ(dxf.border, Border::allSides(Side::Style::thin, black));

    // Cells sharing a style share its resolved object; the cell's other parts stay.
    const Cell &first = cellAt(resolved, 0, 1, 1);
    EXPECT_EQ(first.style().font.color, accent1Rgb);
    EXPECT_NE(first.styleRef().get(), accentStyle.get());
    // Two cells that shared a style must share the new one too, so a style used by many cells is
    // not multiplied by resolution.
    EXPECT_EQ(first.styleRef().get(), cellAt(resolved, 0, 1, 2).styleRef().get());
    EXPECT_EQ(*first.value(), CellValue::integer(1));
    // Needing no resolution, or not resolving, keeps the very style object.
    EXPECT_EQ(cellAt(resolved, 0, 2, 1).styleRef().get(), plainFillStyle.get());
    EXPECT_EQ(cellAt(resolved, 0, 2, 2).styleRef().get(), unresolvable.get());
    // The text colour stays in a font but is made explicit in a border.
    const CellStyle &mixed = cellAt(resolved, 0, 3, 1).style();
    EXPECT_EQ(mixed.font.color, theme1);
    EXPECT_EQ(mixed.border.left.color, black);
    EXPECT_EQ(mixed.fill, Fill::solid(Color::rgb("FF00FF00")));

    const Cell &rich = cellAt(resolved, 0, 4, 1);
    const auto runs = rich.value()->runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].font->color, Color::rgb("FFED7D31"));
    EXPECT_EQ(runs[1].font->color, theme1);
    // A run without a font must stay that way, because adding one would change how its text is
    // described.
    EXPECT_FALSE(runs[2].font.has_value());
    ASSERT_TRUE(rich.note().has_value());
    EXPECT_EQ(rich.note()->text, "kept");

    const Table &table = resolved.sheets[0].primaryTable();
    EXPECT_EQ(table.rowDimension(7).style->fill, Fill::solid(accent1Rgb));
    EXPECT_EQ(table.columnDimension(2).style->font.color, Color::rgb("ff0000"));

    const Sheet &sheet = resolved.sheets[0];
    EXPECT_EQ(sheet.properties.tabColor, accent1Rgb);
    EXPECT_EQ(sheet.sparklines->front().color, redRgb);
    EXPECT_EQ(sheet.sparklines->front().axisColor, theme1);
    const Shape &shape = sheet.shapes->front();
    EXPECT_EQ(shape.fill, accent1Rgb);
    EXPECT_EQ(shape.outline->color, redRgb);
    EXPECT_EQ(shape.font->color, theme1);

    const auto &rules = sheet.conditionalFormatting->front().rules;
    EXPECT_EQ(*rules[0].style, DifferentialStyle::fromColors(redRgb, accent1Rgb));
    EXPECT_EQ(rules[1].colorScale->colors,
              (std::vector<Color>{accent1Rgb, Color::rgb("FF00FF00")}));
    EXPECT_EQ(rules[2].dataBar->color, redRgb);
    // Still the palette index, although the main colour of the same bar is now explicit.
    EXPECT_EQ(rules[2].dataBar->negativeColor, Color::indexed(3));

    // A sheet without palette colours keeps its tables.
    EXPECT_TRUE(resolved.sheets[1].tables.identity(before.sheets[1].tables));
}

TEST(WorkbookColors, ResolvesAgainstTheWorkbookPalettes) {
    Workbook book = bookOf({"A"});
    // Five entries are needed for index 4 to be found, since a workbook theme that is too short
    // gives no colour instead of the default one.
    book.theme = Theme({"FFFFFFFF", "FF000000", "FF111111", "FF222222", "FFABCDEF"}, std::nullopt,
                       std::nullopt);
    book.indexedColors.assign({"FF010101", "FF020202", "FF030303"});
    book.modifySheet("A", [](Sheet &sheet) {
        Cell cell = Cell::withValue(CellValue::integer(1));
        cell.setStyle(styleWith(accent1, Fill::solid(workbookRed)));
        sheet.primaryTableForWriting().setCell(std::move(cell), 1, 1);
    });
    const Workbook resolved = book.resolvingColors();
    const CellStyle &style = cellAt(resolved, 0, 1, 1).style();
    // Both results differ from the default accent and the default red, so they prove that the
    // workbook's own theme and palette were used.
    EXPECT_EQ(style.font.color, Color::rgb("FFABCDEF"));
    EXPECT_EQ(style.fill, Fill::solid(Color::rgb("FF030303")));
}
