/*
 * Pins the start values, equality, hashing and text decoding of the sheet and workbook settings
 * records. The show overloads turn fields of unlike types into text so that one table can check
 * the defaults. In the same way compare and with reduce a pair of records to two flags before a
 * table stores them. Smaller tests cover the untouched header and footer, the paper sizes and the
 * sheet state texts. The tests share these helpers but no state.
 */
#include "ZedarIdev/sheet/HeaderFooter.h"
#include "ZedarIdev/sheet/PageMargins.h"
#include "ZedarIdev/sheet/PageSetup.h"
#include "ZedarIdev/sheet/PrintOptions.h"
#include "ZedarIdev/sheet/SheetFormatProperties.h"
#include "ZedarIdev/sheet/SheetProperties.h"
#include "ZedarIdev/sheet/SheetState.h"
#include "ZedarIdev/sheet/SheetView.h"
#include "ZedarIdev/sheet/SortState.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/workbook/DocumentProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

using namespace zedaridev;

namespace {

// Renders a field so that one table can hold fields of every type.
std::string show(bool value) {
    return value ? "true" : "false";
}
// Whole numbers print without a fraction and doubles with one, as in 100 against 15.0, so a row
// also catches a field that changes between the two types.
std::string show(std::int64_t value) {
    return integerText(value);
}
std::string show(double value) {
    return shortestDoubleText(value);
}
// The quotes keep a present text apart from a missing one: the text none prints inside quotes, an
// empty optional without them.
std::string show(const std::string &value) {
    return "\"" + value + "\"";
}
std::string show(SheetView::Kind kind) {
    return std::string(toString(kind));
}
std::string show(const CellRef &cell) {
    return cell.description();
}
// A fixed word is enough because the only colour in the table, tabColor, is expected to be absent;
// a present one fails the row whatever its value.
std::string show(const Color &) {
    return "a colour";
}
std::string show(const AbsoluteTime &time) {
    return show(time.secondsSince1970);
}
// The overloads for the held types must stay above this template. The call show(*value) finds them
// by ordinary lookup from here; lookup by argument type searches the namespaces of those types,
// not this unnamed one, so an overload added below would be missed.
template <typename T>
std::string show(const std::optional<T> &value) {
    return value ? show(*value) : "none";
}
// Being no template, this overload wins for an optional orientation, so a plain orientation needs
// no show of its own.
std::string show(const std::optional<PageSetup::Orientation> &value) {
    return value ? std::string(toString(*value)) : "none";
}

} // namespace

// The values a new sheet and a new workbook start with, which writers compare against to leave
// elements out.
TEST(SettingsRecordDefaults, EveryField) {
    const SheetView view;
    const SheetProperties properties;
    const SheetFormatProperties format;
    const PageSetup setup;
    const PageMargins margins;
    // Naming one margin leaves the others at their defaults, so the onlyLeft rows expect 0.25 once
    // and the usual 0.75, 1.0 and 0.5 elsewhere.
    const PageMargins onlyLeft{.left = 0.25};
    const PrintOptions print;
    const HeaderFooter headerFooter;
    const DocumentProperties document;
    struct Case {
        std::string_view field;
        // Owns its text because show returns a temporary; a string_view here would dangle once the
        // row is built.
        std::string actual;
        std::string_view expected;
    };
    const Case cases[] = {
        {"SheetView.showsGridLines", show(view.showsGridLines), "true"},
        {"SheetView.zoomScale", show(view.zoomScale), "100"},
        {"SheetView.tabSelected", show(view.tabSelected), "false"},
        {"SheetView.activeCell", show(view.activeCell), "\"A1\""},
        {"SheetView.selectedRanges", show(view.selectedRanges), "\"A1\""},
        {"SheetView.showsRowColumnHeaders", show(view.showsRowColumnHeaders), "true"},
        {"SheetView.showsZeros", show(view.showsZeros), "true"},
        {"SheetView.rightToLeft", show(view.rightToLeft), "false"},
        {"SheetView.topLeftCell", show(view.topLeftCell), "none"},
        {"SheetView.kind", show(view.kind), "normal"},
        {"SheetProperties.tabColor", show(properties.tabColor), "none"},
        {"SheetProperties.summaryBelow", show(properties.summaryBelow), "true"},
        {"SheetProperties.summaryRight", show(properties.summaryRight), "true"},
        {"SheetProperties.fitsToPage", show(properties.fitsToPage), "none"},
        {"SheetProperties.codeName", show(properties.codeName), "none"},
        {"SheetProperties.filterMode", show(properties.filterMode), "none"},
        {"SheetFormatProperties.baseColumnWidth", show(format.baseColumnWidth), "8"},
        {"SheetFormatProperties.defaultColumnWidth", show(format.defaultColumnWidth), "none"},
        {"SheetFormatProperties.defaultRowHeight", show(format.defaultRowHeight), "15.0"},
        {"SheetFormatProperties.customHeight", show(format.customHeight), "false"},
        {"SheetFormatProperties.zeroHeight", show(format.zeroHeight), "false"},
        {"SheetState", std::string(toString(SheetState{})), "visible"},
        {"PageSetup.orientation", show(setup.orientation), "none"},
        {"PageSetup.paperSize", show(setup.paperSize), "none"},
        {"PageSetup.fitToWidth", show(setup.fitToWidth), "none"},
        {"PageSetup.fitToHeight", show(setup.fitToHeight), "none"},
        {"PageSetup.scale", show(setup.scale), "none"},
        {"PageSetup.firstPageNumber", show(setup.firstPageNumber), "none"},
        {"PageSetup.usesFirstPageNumber", show(setup.usesFirstPageNumber), "none"},
        {"PageMargins.left", show(margins.left), "0.75"},
        {"PageMargins.right", show(margins.right), "0.75"},
        {"PageMargins.top", show(margins.top), "1.0"},
        {"PageMargins.bottom", show(margins.bottom), "1.0"},
        {"PageMargins.header", show(margins.header), "0.5"},
        {"PageMargins.footer", show(margins.footer), "0.5"},
        {"PageMargins{left}.left", show(onlyLeft.left), "0.25"},
        {"PageMargins{left}.right", show(onlyLeft.right), "0.75"},
        {"PageMargins{left}.top", show(onlyLeft.top), "1.0"},
        {"PageMargins{left}.bottom", show(onlyLeft.bottom), "1.0"},
        {"PageMargins{left}.header", show(onlyLeft.header), "0.5"},
        {"PageMargins{left}.footer", show(onlyLeft.footer), "0.5"},
        {"PrintOptions.horizontalCentered", show(print.horizontalCentered), "false"},
        {"PrintOptions.verticalCentered", show(print.verticalCentered), "false"},
        {"PrintOptions.headings", show(print.headings), "false"},
        {"PrintOptions.gridLines", show(print.gridLines), "false"},
        {"HeaderFooter.oddHeader", show(headerFooter.oddHeader), "none"},
        {"HeaderFooter.oddFooter", show(headerFooter.oddFooter), "none"},
        {"HeaderFooter.evenHeader", show(headerFooter.evenHeader), "none"},
        {"HeaderFooter.evenFooter", show(headerFooter.evenFooter), "none"},
        {"HeaderFooter.firstHeader", show(headerFooter.firstHeader), "none"},
        {"HeaderFooter.firstFooter", show(headerFooter.firstFooter), "none"},
        {"HeaderFooter.differentOddEven", show(headerFooter.differentOddEven), "false"},
        {"HeaderFooter.differentFirst", show(headerFooter.differentFirst), "false"},
        {"HeaderFooter.scaleWithDoc", show(headerFooter.scaleWithDoc), "true"},
        {"HeaderFooter.alignWithMargins", show(headerFooter.alignWithMargins), "true"},
        {"DocumentProperties.creator", show(document.creator), "\"Corvane\""},
        {"DocumentProperties.lastModifiedBy", show(document.lastModifiedBy), "none"},
        {"DocumentProperties.title", show(document.title), "none"},
        {"DocumentProperties.subject", show(document.subject), "none"},
        {"DocumentProperties.description", show(document.description), "none"},
        {"DocumentProperties.keywords", show(document.keywords), "none"},
        {"DocumentProperties.category", show(document.category), "none"},
        {"DocumentProperties.contentStatus", show(document.contentStatus), "none"},
        {"DocumentProperties.identifier", show(document.identifier), "none"},
        {"DocumentProperties.language", show(document.language), "none"},
        {"DocumentProperties.version", show(document.version), "none"},
        {"DocumentProperties.revision", show(document.revision), "none"},
        {"DocumentProperties.created", show(document.created), "none"},
        {"DocumentProperties.modified", show(document.modified), "none"},
        {"DocumentProperties.lastPrinted", show(document.lastPrinted), "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.actual, c.expected);
    }
}

namespace {

// What a row demands of the two hashes. The value either drops the check, for a pair whose hashes
// may agree or differ.
enum class HashExpectation { same, different, either };

// The outcome of one pair with its type removed, so that views, margins and document properties
// fit in a single table.
struct Comparison {
    bool equal;
    bool sameHash;
};

// Works out both flags while T is still known. T needs an equality operator and a std::hash
// specialisation, so a record that loses either no longer compiles here.
template <typename T>
Comparison compare(const T &a, const T &b) {
    return {a == b, std::hash<T>{}(a) == std::hash<T>{}(b)};
}

// Starts from a default T, applies the change and returns the result, so that a table row can set
// fields within one expression.
template <typename T, typename F>
T with(F &&change) {
    T value;
    change(value);
    return value;
}

} // namespace

// Equality covers exactly the stored fields, an optional by presence and then value, and
// hashing follows it: equal values hash alike, and values that only a presence mark or a
// field's position tells apart hash differently.
TEST(SettingsRecordEquality, FieldsPresenceAndHashing) {
    // NaN differs from itself, so two margins holding it are unequal although they were built
    // alike. Their hash is left open, since hashing only makes a promise for equal values.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Kind = HashExpectation;
    struct Case {
        std::string_view name;
        Comparison result;
        bool equal;
        Kind hash;
    };
    // Several rows put one value into two different fields, or exchange two values, because a hash
    // that mixed contents without their place would treat them alike: margins 0.5 and 0.75 swapped
    // hold the same two numbers. The zero rows go the other way: 0.0 and -0.0 compare equal though
    // their bits differ, so a hash over raw bits would fail them. The quarter second row works
    // because doubles near 1.7e9 lie about 2.4e-7 apart, so 0.25 is not rounded away.
    const Case cases[] = {
        {"default views", compare(SheetView{}, SheetView{}), true, Kind::same},
        {"view with top-left A1 against none",
         compare(with<SheetView>([](auto &v) {
                     // CellRef{1, 1} is the first cell, A1. Naming it is stored as something other
                     // than naming no cell.
                     v.topLeftCell = CellRef{1, 1};
                 }),
                 SheetView{}),
         false, Kind::different},
        {"active cell kept as any text",
         compare(with<SheetView>([](auto &v) { v.activeCell = "not a cell!"; }),
                 with<SheetView>([](auto &v) { v.activeCell = "not a cell!"; })),
         true, Kind::same},
        {"selected ranges compared as text, not as ranges",
         compare(with<SheetView>([](auto &v) { v.selectedRanges = "A1 B2"; }),
                 with<SheetView>([](auto &v) { v.selectedRanges = "B2 A1"; })),
         false, Kind::different},
        {"view kind",
         compare(with<SheetView>([](auto &v) { v.kind = SheetView::Kind::pageLayout; }),
                 SheetView{}),
         false, Kind::different},
        {"fitsToPage false against absent",
         compare(with<SheetProperties>([](auto &p) { p.fitsToPage = false; }), SheetProperties{}),
         false, Kind::different},
        {"fitsToPage true against filterMode true",
         compare(with<SheetProperties>([](auto &p) { p.fitsToPage = true; }),
                 with<SheetProperties>([](auto &p) { p.filterMode = true; })),
         false, Kind::different},
        {"tab colours",
         compare(with<SheetProperties>([](auto &p) { p.tabColor = Color::fromHex("FF0000"); }),
                 with<SheetProperties>([](auto &p) { p.tabColor = Color::theme(2, 0.0); })),
         false, Kind::different},
        {"default column width 0 against absent",
         compare(with<SheetFormatProperties>([](auto &f) { f.defaultColumnWidth = 0.0; }),
                 SheetFormatProperties{}),
         false, Kind::different},
        {"orientation default against absent",
         compare(with<PageSetup>(
                     [](auto &s) { s.orientation = PageSetup::Orientation::defaultOrientation; }),
                 PageSetup{}),
         false, Kind::different},
        {"paper size 9 against scale 9",
         compare(with<PageSetup>([](auto &s) { s.paperSize = 9; }),
                 with<PageSetup>([](auto &s) { s.scale = 9; })),
         false, Kind::different},
        {"margins 0.0 and -0.0", compare(PageMargins{.top = 0.0}, PageMargins{.top = -0.0}), true,
         Kind::same},
        {"margins NaN and NaN", compare(PageMargins{.left = nan}, PageMargins{.left = nan}), false,
         Kind::either},
        {"left and right margins swapped",
         compare(PageMargins{.left = 0.5, .right = 0.75}, PageMargins{.left = 0.75, .right = 0.5}),
         false, Kind::different},
        {"print headings against grid lines",
         compare(PrintOptions{.headings = true}, PrintOptions{.gridLines = true}), false,
         Kind::different},
        {"empty odd header against absent", compare(HeaderFooter{.oddHeader = ""}, HeaderFooter{}),
         false, Kind::different},
        {"same text as odd header and as odd footer",
         compare(HeaderFooter{.oddHeader = "&P"}, HeaderFooter{.oddFooter = "&P"}), false,
         Kind::different},
        {"sort ranges differing only in sheet name",
         compare(SortState{.range = CellRange(1, 1, 9, 3)},
                 SortState{.range = CellRange(1, 1, 9, 3, "Data")}),
         false, Kind::different},
        {"sort keys in another order",
         compare(SortState{.conditions = {{CellRange(1, 1, 9, 1)}, {CellRange(1, 2, 9, 2)}}},
                 SortState{.conditions = {{CellRange(1, 2, 9, 2)}, {CellRange(1, 1, 9, 1)}}}),
         false, Kind::different},
        {"sort key direction",
         compare(SortCondition{.range = CellRange(1, 1, 9, 1), .descending = true},
                 SortCondition{.range = CellRange(1, 1, 9, 1)}),
         false, Kind::different},
        {"default document properties", compare(DocumentProperties{}, DocumentProperties{}), true,
         Kind::same},
        {"empty title against absent",
         compare(DocumentProperties{.title = ""}, DocumentProperties{}), false, Kind::different},
        {"keywords against category with the same text",
         compare(DocumentProperties{.keywords = "q3"}, DocumentProperties{.category = "q3"}), false,
         Kind::different},
        {"last printed a quarter second apart",
         compare(DocumentProperties{.lastPrinted = AbsoluteTime{1.7e9}},
                 DocumentProperties{.lastPrinted = AbsoluteTime{1.7e9 + 0.25}}),
         false, Kind::different},
        {"created at instant 0 against absent",
         compare(DocumentProperties{.created = AbsoluteTime{0.0}}, DocumentProperties{}), false,
         Kind::different},
        {"created -0.0 and 0.0 seconds",
         compare(DocumentProperties{.created = AbsoluteTime{-0.0}},
                 DocumentProperties{.created = AbsoluteTime{0.0}}),
         true, Kind::same},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.equal, c.equal);
        // A row marked either has no flag to compare with. For the others the expectation becomes
        // one: same asks for equal hashes, different for unequal ones.
        if (c.hash != Kind::either) {
            EXPECT_EQ(c.result.sameHash, c.hash == Kind::same);
        }
    }
}

// isDefault goes by the values and not by whether a field was named, so spelling out the start
// values keeps it true. An empty odd header is already a stored text and counts as a change. The
// false rows alter one field apiece and between them flip all four flags, two of which start as
// true and two as false.
TEST(HeaderFooterIsDefault, OnlyTheUntouchedValue) {
    struct Case {
        std::string_view name;
        HeaderFooter value;
        bool isDefault;
    };
    const Case cases[] = {
        {"built with no arguments", HeaderFooter{}, true},
        {"defaults spelled out",
         HeaderFooter{.differentOddEven = false, .scaleWithDoc = true, .alignWithMargins = true},
         true},
        {"empty odd header", HeaderFooter{.oddHeader = ""}, false},
        {"first footer", HeaderFooter{.firstFooter = "&D"}, false},
        {"does not scale with the document", HeaderFooter{.scaleWithDoc = false}, false},
        {"does not align with margins", HeaderFooter{.alignWithMargins = false}, false},
        {"different first page", HeaderFooter{.differentFirst = true}, false},
        {"different odd and even pages", HeaderFooter{.differentOddEven = true}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.isDefault(), c.isDefault);
    }
}

// Looks codes up in the shared table and checks both hits and misses. The misses lie close to the
// known codes: 10 falls in the gap between 9 and 11, 66 is above the highest, and -9 would be a
// hit if its sign were lost.
TEST(PageSetupPaperSizes, SevenKnownCodesOnly) {
    struct Case {
        std::int64_t code;
        std::optional<std::pair<double, double>> size;
    };
    const Case cases[] = {
        {1, {{21.59, 27.94}}}, {5, {{21.59, 35.56}}}, {8, {{29.7, 42.0}}},  {9, {{21.0, 29.7}}},
        {11, {{14.8, 21.0}}},  {12, {{25.0, 35.3}}},  {13, {{17.6, 25.0}}}, {2, std::nullopt},
        {0, std::nullopt},     {-9, std::nullopt},    {10, std::nullopt},   {66, std::nullopt},
    };
    const auto &sizes = PageSetup::paperSizes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const auto found = sizes.find(c.code);
        // This has to end the test on failure, because a missing entry would make the next check
        // read through the end iterator.
        ASSERT_EQ(found != sizes.end(), c.size.has_value());
        if (c.size) {
            // The doubles are compared exactly, so a size worked out by conversion could miss the
            // literal by a rounding step.
            EXPECT_EQ(found->second, *c.size);
        }
    }
    // Seven rows above carry a size, so this total rules out a further code that no row asks
    // about.
    EXPECT_EQ(sizes.size(), 7u);
    // Equal addresses show that both calls return the same table and not a fresh copy.
    EXPECT_EQ(&sizes, &PageSetup::paperSizes());
}

// Two ways of reading a state must refuse the same texts: decodeSheetState reports an error whose
// sentence quotes the text, while sheetStateFromString returns no value. Each bad text goes
// through both.
TEST(SheetStateDecoding, ExactRawTextOrCorruptionError) {
    for (const SheetState state : {SheetState::visible, SheetState::hidden, SheetState::veryHidden})
        EXPECT_EQ(decodeSheetState(toString(state)), state);

    struct Case {
        std::string_view text;
        std::string_view sentence;
    };
    // The refused text appears unchanged between the quotes, so the empty text leaves two quotes
    // side by side and the trailing blank of the last row stays visible.
    const Case cases[] = {
        {"Hidden", "corrupted container: the sheet state \"Hidden\" is not visible, hidden or "
                   "veryHidden"},
        {"", "corrupted container: the sheet state \"\" is not visible, hidden or veryHidden"},
        {"veryhidden", "corrupted container: the sheet state \"veryhidden\" is not visible, "
                       "hidden or veryHidden"},
        {"visible ", "corrupted container: the sheet state \"visible \" is not visible, hidden "
                     "or veryHidden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The lambda delays the call so that the helper can run it and hand back the sentence of
        // the error. The result itself is not wanted, hence the cast to void.
        EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)decodeSheetState(c.text); }),
                  c.sentence);
        EXPECT_EQ(sheetStateFromString(c.text), std::nullopt);
    }
}

// A growing vector moves its elements if their move cannot throw, and otherwise copies them where
// it can. These checks stop the build when a new member takes that guarantee away.
static_assert(std::is_nothrow_move_constructible_v<SheetView>);
static_assert(std::is_nothrow_move_constructible_v<DocumentProperties>);
