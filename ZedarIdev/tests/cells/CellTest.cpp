/*
 * Checks how a cell's value, style and annotations affect each other. Entering a value may choose
 * a number format, setting a style equal to the default drops the style reference, and a hyperlink
 * can supply text for a cell that has no value. Because setters act on what the cell already
 * holds, the order of calls within a test matters. Style objects are reached through counted
 * references, so several tests compare addresses for sharing and contents for equality. The last
 * groups cover copies edited on several threads, equality with hashing, and the decision whether a
 * cell shows a date or time.
 */
#include "ZedarIdev/cells/Cell.h"

#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/styles/NumberFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

using namespace zedaridev;

// A cell value takes 16 bytes, which leaves 8 for the word shared by style and annotations.
// Another field would break this assertion.
static_assert(sizeof(Cell) == 24);
// std::vector moves its elements on reallocation only when the move cannot throw; otherwise it
// copies copyable ones, which here would touch reference counts.
static_assert(std::is_nothrow_move_constructible_v<Cell>);

namespace {

// The day is fixed, so only the time varies: with both arguments zero the value is midnight, and a
// single nanosecond already makes it a date with a time.
CellValue dateAt(std::int64_t hour, std::int64_t nanosecond = 0) {
    return CellValue::date(
        CivilDateTime{*CivilDate::fromParts(2024, 3, 5), {hour, 0, 0, nanosecond}});
}

// Starts from the default style, so a cell given the result differs from an unstyled one in number
// format and bold at most.
CellStyle styleWith(std::string_view code, bool bold = false) {
    CellStyle style = CellStyle::defaultStyle();
    style.numberFormat = std::string(code);
    style.font.bold = bold;
    return style;
}

} // namespace

TEST(CellTemporalFormat, PicksAFormatOnlyWhenTheStyleShowsNoDate) {
    struct Case {
        std::string_view name;
        std::optional<CellStyle> before; // none: no style reference
        CellValue value;
        std::string_view format;
    };
    // A temporal value replaces a format that shows no date or time, such as 0.00, but keeps mm:ss
    // or yyyy-mm-dd even when that suits another kind of value. Numbers and text leave the format
    // alone, and a formula does too, even with a date as its cached result.
    const Case cases[] = {
        {"midnight date", std::nullopt, dateAt(0), NumberFormat::date},
        {"date with a time", std::nullopt, dateAt(7), NumberFormat::dateTime},
        {"date one nanosecond past midnight", std::nullopt, dateAt(0, 1), NumberFormat::dateTime},
        {"time", std::nullopt, CellValue::time({7, 8, 9, 0}), NumberFormat::time},
        {"duration", std::nullopt, CellValue::duration(Duration::fromMilliseconds(1)),
         NumberFormat::duration},
        {"duration over 0.00", styleWith("0.00"),
         CellValue::duration(Duration::fromMilliseconds(1)), NumberFormat::duration},
        {"duration keeps mm:ss", styleWith("mm:ss"),
         CellValue::duration(Duration::fromMilliseconds(1)), "mm:ss"},
        {"time keeps a date format", styleWith("yyyy-mm-dd"), CellValue::time({1, 0, 0, 0}),
         "yyyy-mm-dd"},
        {"number", std::nullopt, CellValue::integer(5), NumberFormat::general},
        {"text", styleWith("0.00"), CellValue::text("t"), "0.00"},
        {"formula with a cached date", std::nullopt,
         CellValue::formula(FormulaExpr::missing(), dateAt(0)), NumberFormat::general},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cell for each row, because the format left by one value would influence the
        // choice for the next.
        Cell cell;
        // The style has to be in place before the value, since the format is chosen when the value
        // is set.
        if (c.before)
            cell.setStyle(*c.before);
        cell.setValue(c.value);
        EXPECT_EQ(cell.numberFormat(), c.format);
    }
}

TEST(CellTemporalFormat, SharesPredefinedStylesAndKeepsOtherComponents) {
    const Cell first = Cell::withValue(dateAt(0));
    const Cell second = Cell::withValue(dateAt(0));
    EXPECT_EQ(first.styleRef(), Cell::sharedDateStyle());
    // Comparing addresses shows that both cells point to one style object, not to two equal ones.
    EXPECT_EQ(first.styleRef().get(), second.styleRef().get());

    Cell bold;
    bold.setStyle(styleWith(NumberFormat::general, /*bold=*/true));
    // Holding this reference keeps the old style alive, so its address cannot be reused and its
    // content can still be inspected after the change.
    const auto before = bold.styleRef();
    bold.setValue(CellValue::time({1, 2, 3, 0}));
    EXPECT_NE(bold.styleRef().get(), before.get());
    EXPECT_TRUE(bold.font().bold);
    EXPECT_EQ(bold.numberFormat(), NumberFormat::time);
    EXPECT_EQ(before->style().numberFormat, NumberFormat::general); // the old object is unchanged

    // The rule runs on value changes only: a later format sticks, and so does a predefined style.
    Cell date = Cell::withValue(dateAt(0));
    // The date format already shows a date, so the time does not replace it, and neither the
    // number nor clearing the value resets it.
    date.setValue(CellValue::time({1, 0, 0, 0}));
    date.setValue(CellValue::integer(3));
    date.setValue(std::nullopt);
    EXPECT_EQ(date.styleRef(), Cell::sharedDateStyle());
    date.setNumberFormat("0.00");
    EXPECT_EQ(date.numberFormat(), "0.00");
}

TEST(CellStyleRule, DefaultStyleLeavesNoReference) {
    Cell cell = Cell::withValue(CellValue::integer(1));
    cell.setStyle(styleWith("0.00"));
    EXPECT_TRUE(cell.hasCustomStyle());
    // Setting a style equal to the default removes the reference instead of storing an object with
    // default content.
    cell.setStyle(CellStyle::defaultStyle());
    EXPECT_EQ(cell.styleRef(), nullptr);
    EXPECT_FALSE(cell.hasCustomStyle());

    Cell a, b;
    a.setStyle(styleWith("0.00"));
    b.setStyle(styleWith("0.00"));
    // The two styles are separate objects with equal content, so cell equality has to look through
    // the reference.
    EXPECT_NE(a.styleRef().get(), b.styleRef().get());
    EXPECT_EQ(a, b);

    // A raw reference to a style equal to the default compares and hashes like no reference.
    Cell raw = Cell::withValue(CellValue::integer(1));
    raw.setStyleRef(SharedStyle::make(CellStyle::defaultStyle()));
    const Cell plain = Cell::withValue(CellValue::integer(1));
    EXPECT_EQ(raw, plain);
    EXPECT_EQ(raw.hash(), plain.hash());
    EXPECT_FALSE(raw.hasCustomStyle());
}

TEST(CellAnnotationsRule, ExtrasOnlyWhileSomethingIsPresent) {
    Cell cell;
    cell.setNote(CellNote("n", "a"));
    ASSERT_NE(cell.extras(), nullptr);
    // A note alone makes a cell count as non-empty, although it has no value.
    EXPECT_FALSE(cell.isEmpty());
    cell.setNote(std::nullopt);
    EXPECT_EQ(cell.extras(), nullptr);
    EXPECT_TRUE(cell.isEmpty());

    Cell linked;
    linked.setHyperlink(Hyperlink{"Sheet2!A1", std::nullopt, std::nullopt, true});
    // A cell without a value takes the link target as its text. That text is then an ordinary
    // value and stays when the link is removed.
    EXPECT_EQ(*linked.value(), CellValue::text("Sheet2!A1"));
    linked.setHyperlink(std::nullopt);
    EXPECT_EQ(*linked.value(), CellValue::text("Sheet2!A1"));

    Cell five = Cell::withValue(CellValue::integer(5));
    five.setHyperlink(Hyperlink{"https://example.com", std::nullopt, std::nullopt, false});
    // An existing value is not overwritten by the link target.
    EXPECT_EQ(*five.value(), CellValue::integer(5));

    // The constructor follows the same rules as the setters: the target becomes the text and a
    // default style leaves no reference.
    const Cell built(std::nullopt, CellStyle::defaultStyle(),
                     Hyperlink{"B2", std::nullopt, std::nullopt, true});
    EXPECT_EQ(*built.value(), CellValue::text("B2"));
    EXPECT_EQ(built.styleRef(), nullptr);
}

// The style and the annotations share one word, so every change to one of them must keep the
// other, and copies must keep both.
TEST(CellAnnotationsRule, StyleAndAnnotationsKeepEachOther) {
    Cell cell = Cell::withValue(CellValue::integer(7));
    cell.setStyle(styleWith("0.00", /*bold=*/true));
    const RcPtr<const SharedStyle> style = cell.styleRef();
    cell.setNote(CellNote("n", "a"));
    EXPECT_EQ(cell.styleRef(), style);
    EXPECT_EQ(cell.note()->text, "n");

    // Taken before the next edits, so the copy must keep the bold font and stay without a link.
    Cell copy = cell;
    cell.setHyperlink(Hyperlink{"B2", std::nullopt, std::nullopt, true});
    // Only the font returns to the default. The style reference must survive, because the number
    // format still differs.
    cell.setFont(Font::defaultFont());
    EXPECT_FALSE(cell.font().bold);
    EXPECT_EQ(cell.numberFormat(), "0.00");
    EXPECT_EQ(cell.note()->text, "n");
    EXPECT_EQ(cell.hyperlink()->target, "B2");
    EXPECT_TRUE(copy.font().bold);
    EXPECT_FALSE(copy.hyperlink());
    EXPECT_EQ(copy.styleRef(), style);

    // Moves out of the copy, refills it, then overwrites the other holder. The refilled cell must
    // still own its style and note afterwards.
    Cell moved = std::move(copy);
    copy = moved;
    moved = cell;
    EXPECT_EQ(moved, cell);
    EXPECT_EQ(copy.styleRef(), style);
    EXPECT_EQ(copy.note()->text, "n");

    cell.setNote(std::nullopt);
    cell.setHyperlink(std::nullopt);
    EXPECT_EQ(cell.extras(), nullptr);
    EXPECT_EQ(cell.numberFormat(), "0.00");
    cell.setStyle(CellStyle::defaultStyle());
    EXPECT_TRUE(Cell(cell).styleRef() == nullptr);
    EXPECT_EQ(*cell.value(), CellValue::integer(7));
    // A date entered into an annotated cell without a style still gets its date format.
    moved.setStyleRef(nullptr);
    moved.setValue(dateAt(0));
    EXPECT_EQ(moved.styleRef(), Cell::sharedDateStyle());
    EXPECT_EQ(moved.hyperlink()->target, "B2");
}

// The editor copies a document for undo on one thread while another saves it: copies of one
// annotated cell made, edited and dropped on several threads at once must leave the shared box
// of style and annotations counted right and the original unchanged.
TEST(CellConcurrent, AnnotatedCopiesEditedOnSeveralThreads) {
    Cell original = Cell::withValue(CellValue::integer(3));
    original.setStyle(styleWith("0.0", /*bold=*/true));
    original.setNote(CellNote("n", "a"));
    const RcPtr<const SharedStyle> style = original.styleRef();
    // The threads read the original through a const reference, and nothing modifies it until they
    // have been joined.
    const Cell &shared = original;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2'000; ++i) {
                Cell copy = shared;
                // Even rounds change the annotations and odd rounds the style, so both halves of
                // the shared box are replaced while other threads copy it.
                if (i % 2 == 0)
                    copy.setHyperlink(Hyperlink{"B2", std::nullopt, std::nullopt, true});
                else
                    copy.setFont(Font::defaultFont());
                // The second copy keeps the edited state alive while the first drops it and
                // returns to the original.
                Cell kept = copy;
                copy = shared;
                // Each edit changes something visible, a new link or a lost bold, so a kept copy
                // equal to the original means an edit was lost or leaked.
                if (copy != shared || kept == shared || kept.note()->text != "n"
                    || shared.styleRef() != style)
                    ++mismatches;
            }
        });
    // Joining comes before the checks: the threads use locals by reference, and destroying a
    // joinable std::thread ends the program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(original.note()->text, "n");
    // Held here and by the original's box only: no box of a copy was leaked.
    EXPECT_EQ(style->referenceCount(), 2u);
}

TEST(CellEquality, ByValueAnnotationsAndEffectiveStyle) {
    Cell a = Cell::withValue(CellValue::integer(1));
    Cell b = Cell::withValue(CellValue::integer(1));
    a.setNote(CellNote("x", "y"));
    EXPECT_NE(a, b);
    b.setNote(CellNote("x", "y"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.setValue(std::nullopt);
    EXPECT_NE(a, b);
    // Having no value is different from holding an empty text.
    EXPECT_NE(Cell(), Cell::withValue(CellValue::text("")));
    a.setFont([] {
        Font font = Font::defaultFont();
        font.italic = true;
        return font;
    }());
    // Restores the value, so the italic font is the only remaining difference.
    b.setValue(CellValue::integer(1));
    EXPECT_NE(a, b);
}

TEST(CellIsDateOrTime, FollowsValueKindThenFormat) {
    Cell number = Cell::withValue(CellValue::integer(100));
    number.setNumberFormat("yyyy-mm-dd");
    EXPECT_TRUE(number.isDateOrTime());
    number.setNumberFormat("0.00");
    EXPECT_FALSE(number.isDateOrTime());
    // For a formula the date format is not enough, whereas it decides for a number and for the
    // empty cell below.
    Cell formula = Cell::withValue(CellValue::formula(FormulaExpr::missing()));
    formula.setNumberFormat("yyyy-mm-dd");
    EXPECT_FALSE(formula.isDateOrTime());
    EXPECT_TRUE(Cell::withValue(dateAt(0)).isDateOrTime());
    Cell empty;
    empty.setNumberFormat("h:mm");
    EXPECT_TRUE(empty.isDateOrTime());
}
