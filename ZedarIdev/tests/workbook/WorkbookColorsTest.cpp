/*
 * Checks how a workbook turns theme and indexed colours into explicit eight-digit text, first one
 * colour at a time and then across a whole book. Small helpers build the books, styles, cells and
 * text runs, and the shared colour constants pair palette colours with the values the default
 * palettes should give. The whole-book tests fill sheets through modifySheet, call resolvingColors
 * and inspect the book it returns. They compare by value and also by object or storage identity,
 * since colours that need no work must not cause a copy.
 */
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/workbook/Workbook.h"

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

// The font colour is assigned even when it is empty, while an omitted fill or border leaves the
// CellStyle default alone. Only the left side gets a border, which is enough to compare border
// treatment with font treatment.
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

// Takes a reference to an existing SharedStyle instead of a style value, so that several cells can
// point at one object and the tests can later compare pointers.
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

// A missing cell is recorded as a failure without ending the test, because a fatal gtest assertion
// needs a void function. The static empty cell then gives the caller something valid to refer to.
// Otherwise the reference points into the book, which must outlive it.
const Cell &cellAt(const Workbook &book, std::size_t sheet, std::int64_t row, std::int64_t column) {
    const Cell *cell = book.sheets[sheet].primaryTable().storedCell(row, column);
    EXPECT_NE(cell, nullptr) << row << "," << column;
    static const Cell empty;
    return cell ? *cell : empty;
}

// Theme index 1 is the text colour, black in the default theme. Resolution leaves it alone in
// fonts but replaces it in borders, so many expectations below turn on where it is used.
const Color theme1 = Color::theme(1);
const Color accent1 = Color::theme(4);
const Color red = Color::indexed(2);
const Color black = Color::rgb("FF000000");
// The values that theme index 4 and palette index 2 take when a workbook brings no theme or
// palette of its own.
const Color accent1Rgb = Color::rgb("FF4472C4");
const Color redRgb = Color::rgb("FFFF0000");

} // namespace

TEST(WorkbookColors, ResolveColor) {
    Workbook plain;
    Workbook palette;
    // One entry lacks the alpha digits and is in lower case, the other starts with a hash. Both
    // must come out as eight upper-case digits with FF in front.
    palette.indexedColors.assign({"00ff00", "#0000FF"});
    Workbook themed;
    themed.theme = Theme({"#112233", "445566"}, std::nullopt, std::nullopt);
    Workbook colourless;
    // This theme is present but holds no colours. The lookup must then give nothing instead of
    // falling back to the default theme.
    colourless.theme = Theme();

    // Rows hold references to the books above, so those must outlive the table. The two palettes
    // differ past their end: index 2 lies beyond the two-entry indexed palette and falls back to
    // the default red, while theme index 4 beyond a two-entry theme gives no colour.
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
        {"past the workbook palette", palette, red, "FFFF0000"},
        {"explicit text", plain, Color::rgb("#ff0000"), "FFFF0000"},
        {"digits unchecked", plain, Color::rgb("xyz"), "XYZ"},
        {"automatic", plain, Color::automatic(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The member and the static form must agree on each row.
        EXPECT_EQ(c.book.resolveColor(c.color), c.expected);
        EXPECT_EQ(Workbook::resolveColor(c.book, c.color), c.expected);
        // resolvedColor has no empty answer: a colour that cannot be resolved comes back as it was
        // given.
        EXPECT_EQ(c.book.resolvedColor(c.color), c.expected ? Color::rgb(*c.expected) : c.color);
    }
}

TEST(WorkbookColors, NothingToResolveSharesEverything) {
    Workbook book = bookOf({"A", "B"});
    book.differentialStyles.assign({DifferentialStyle::fromColors(Color::rgb("FFFF0000"), theme1)});
    book.modifySheet("A", [](Sheet &sheet) {
        Table &table = sheet.primaryTableForWriting();
        table.setCell(Cell::withValue(CellValue::integer(1)), 1, 1);
        // Theme 1 without tint in a fill would resolve, but a style holding no other palette
        // colour needs no resolution, so the cell keeps it.
        Cell filled = Cell::withValue(CellValue::integer(2));
        filled.setStyle(styleWith(Color::rgb("ff00ff00"), Fill::solid(theme1)));
        table.setCell(std::move(filled), 2, 1);
        // Theme 1 in a text run counts as a font colour, so it does not force this cell to be
        // rewritten.
        table.setCell(Cell::withValue(CellValue::richText(
                          {runIn("a", theme1), runIn("b", Color::rgb("FF00FF00"))})),
                      3, 1);
        sheet.properties.tabColor = Color::rgb("ff0000");
        Shape shape(Shape::Geometry::rect(), "note");
        // An automatic colour resolves to nothing, so it must not make the sheet look changed.
        shape.fill = Color::automatic();
        sheet.shapes.assign({shape});
    });

    const Workbook resolved = book.resolvingColors();
    // Equality alone would also hold for a full copy. The identity checks after it show that
    // sheets and style lists are still the same storage.
    EXPECT_EQ(resolved, book);
    EXPECT_TRUE(resolved.sheets.sharesStorageWith(book.sheets));
    EXPECT_TRUE(resolved.namedStyles.identity(book.namedStyles));
    EXPECT_TRUE(resolved.differentialStyles.identity(book.differentialStyles));
}

TEST(WorkbookColors, ResolvingColorsMakesPaletteColoursExplicit) {
    // These shared styles are made outside the sheet so that their addresses can be compared with
    // the cells' styles after resolution.
    const auto accentStyle = SharedStyle::make(styleWith(accent1));
    const auto plainFillStyle = SharedStyle::make(styleWith(std::nullopt, Fill::solid(theme1)));
    // The default palette ends at index 65, so index 99 has no explicit value to take.
    const auto unresolvable = SharedStyle::make(styleWith(Color::indexed(99)));

    Workbook book = bookOf({"A", "B"});
    NamedStyle accent = NamedStyle::normal();
    accent.name = "Accent";
    accent.style = styleWith(std::nullopt, Fill::solid(accent1), Color::rgb("ff0000"));
    // The new style lands after Normal, which is why the checks read Normal at position 0 and this
    // one at position 1.
    book.setNamedStyle(accent);
    DifferentialStyle differential = DifferentialStyle::fromColors(std::nullopt, red);
    differential.border = Border::allSides(Side::Style::thin, theme1);
    book.differentialStyles.assign({differential});

    book.modifySheet("A", [&](Sheet &sheet) {
        Table &table = sheet.primaryTableForWriting();
        table.setCell(styledCell(accentStyle), 1, 1);
        table.setCell(styledCell(accentStyle), 1, 2);
        table.setCell(styledCell(plainFillStyle), 2, 1);
        table.setCell(styledCell(unresolvable), 2, 2);
        // The indexed fill makes this style need resolution. Only then is the theme 1 border
        // rewritten as well, while the theme 1 font stays.
        Cell mixed = Cell::withValue(CellValue::integer(3));
        mixed.setStyle(styleWith(theme1, Fill::solid(Color::indexed(3)), theme1));
        table.setCell(std::move(mixed), 3, 1);
        // The three runs cover a colour that resolves, the text colour that stays, and a run
        // without a font, which must not gain one.
        Cell rich = Cell::withValue(CellValue::richText(
            {runIn("a", Color::theme(5)), runIn("b", theme1), TextRun{"c", std::nullopt, {}}}));
        rich.setNote(CellNote("kept", "ana"));
        table.setCell(std::move(rich), 4, 1);
        table.updateRowDimension(7, [](RowDimension &row) {
            row.style = styleWith(std::nullopt, Fill::solid(accent1));
        });
        // The column style holds only an explicit colour, so it is expected back exactly as
        // written, in contrast to the row style above.
        table.updateColumnDimension(
            2, [](ColumnDimension &column) { column.style = styleWith(Color::rgb("ff0000")); });

        sheet.properties.tabColor = accent1;
        SparklineGroup group(SparklineGroup::Kind::line(),
                             {SparklineGroup::Sparkline{"A!A1:A9", CellRef(1, 5)}});
        group.color = red;
        group.axisColor = theme1;
        sheet.sparklines.assign({group});
        Shape shape(Shape::Geometry::rect(), "box");
        shape.fill = accent1;
        shape.outline = Shape::Outline{red, 1.0};
        shape.font = Font();
        shape.font->color = theme1;
        sheet.shapes.assign({shape});

        DataBar bar(red, {.minimum = ConditionalValue::min(), .maximum = ConditionalValue::max()},
                    std::nullopt, std::nullopt, true);
        bar.negativeColor = Color::indexed(3);
        // Three rules reach three separate places for colours: a differential style, a colour
        // scale and a data bar.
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
    // Serves two checks: that resolving leaves the source book untouched, and that the tables of
    // sheet B are still the same object.
    const Workbook before = book;

    const Workbook resolved = book.resolvingColors();
    EXPECT_EQ(book, before);

    EXPECT_EQ((*resolved.namedStyles)[0], NamedStyle::normal());
    const CellStyle &accentResolved = (*resolved.namedStyles)[1].style;
    EXPECT_EQ(accentResolved.fill, Fill::solid(accent1Rgb));
    EXPECT_EQ(accentResolved.border.left.color, redRgb);
    const DifferentialStyle &dxf = (*resolved.differentialStyles)[0];
    EXPECT_EQ(dxf.font->color, redRgb);
    EXPECT_EQ(dxf.border, Border::allSides(Side::Style::thin, black));

    // Cells sharing a style share its resolved object; the cell's other parts stay.
    const Cell &first = cellAt(resolved, 0, 1, 1);
    EXPECT_EQ(first.style().font.color, accent1Rgb);
    // The resolved style must be a new object, since changing the shared one in place would also
    // alter the source book.
    EXPECT_NE(first.styleRef().get(), accentStyle.get());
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
    // This must be fatal, because the next checks index into the runs.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].font->color, Color::rgb("FFED7D31"));
    EXPECT_EQ(runs[1].font->color, theme1);
    EXPECT_FALSE(runs[2].font.has_value());
    ASSERT_TRUE(rich.note().has_value());
    EXPECT_EQ(rich.note()->text, "kept");

    const Table &table = resolved.sheets[0].primaryTable();
    EXPECT_EQ(table.rowDimension(7).style->fill, Fill::solid(accent1Rgb));
    EXPECT_EQ(table.columnDimension(2).style->font.color, Color::rgb("ff0000"));

    const Sheet &sheet = resolved.sheets[0];
    EXPECT_EQ(sheet.properties.tabColor, accent1Rgb);
    EXPECT_EQ(sheet.sparklines->front().color, redRgb);
    // The axis colour keeps theme 1 although the group colour beside it was replaced, so the group
    // is not treated as one unit.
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
    // The main colour of the bar is made explicit, but its negative colour keeps the palette
    // index.
    EXPECT_EQ(rules[2].dataBar->negativeColor, Color::indexed(3));

    // A sheet without palette colours keeps its tables.
    EXPECT_TRUE(resolved.sheets[1].tables.identity(before.sheets[1].tables));
}

TEST(WorkbookColors, ResolvesAgainstTheWorkbookPalettes) {
    Workbook book = bookOf({"A"});
    // Index 4 is the last of the five entries and differs from the default accent, so using the
    // default theme by mistake would fail here.
    book.theme = Theme({"FFFFFFFF", "FF000000", "FF111111", "FF222222", "FFABCDEF"}, std::nullopt,
                       std::nullopt);
    // Index 2 picks the third entry, FF030303, where the default palette would give FFFF0000.
    book.indexedColors.assign({"FF010101", "FF020202", "FF030303"});
    book.modifySheet("A", [](Sheet &sheet) {
        Cell cell = Cell::withValue(CellValue::integer(1));
        cell.setStyle(styleWith(accent1, Fill::solid(red)));
        sheet.primaryTableForWriting().setCell(std::move(cell), 1, 1);
    });
    const Workbook resolved = book.resolvingColors();
    const CellStyle &style = cellAt(resolved, 0, 1, 1).style();
    EXPECT_EQ(style.font.color, Color::rgb("FFABCDEF"));
    EXPECT_EQ(style.fill, Fill::solid(Color::rgb("FF030303")));
}
