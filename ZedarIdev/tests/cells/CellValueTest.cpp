/*
 * Pins down what a cell value shows, compares equal to, converts to and shares. Values are built
 * through the factories, often by the small helpers below, and run through tables whose rows sit
 * on the edges of a rule. Integers and decimal numbers are separate kinds, and a formula carries
 * an expression with an optional cached result that only some accessors look through. Later groups
 * cover serial day numbers in the 1900 and 1904 systems, ISO 8601 text and typed input. The
 * sharing tests rely on copies using one box, which may be changed in place only while it has a
 * single owner.
 */
#include "ZedarIdev/cells/CellValue.h"

#include "ZedarIdev/formula/FormulaExpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <type_traits>

using namespace zedaridev;

// The cell's own size assertion of 24 bytes builds on this one, so a larger value also enlarges
// each cell.
static_assert(sizeof(CellValue) == 16);
static_assert(std::is_nothrow_move_constructible_v<CellValue>);

namespace {

// Dereferences the result of fromParts without a check, so callers must pass a real calendar day.
// Leaving out the time gives midnight.
CivilDateTime dateTime(std::int64_t year, std::int64_t month, std::int64_t day,
                       TimeOfDay time = {}) {
    return {*CivilDate::fromParts(year, month, day), time};
}

// Goes through decimal text, so "1" becomes a number and not an integer, and digits beyond the
// precision of a double survive.
CellValue number(std::string_view text) {
    return CellValue::number(*Decimal::parse(text));
}

// The second argument counts units of 10^-18 s, so 500'000'000'000'000'000 stands for half a
// second.
CellValue seconds(std::int64_t whole, std::int64_t attoseconds = 0) {
    return CellValue::duration(*Duration::fromComponents(whole, attoseconds));
}

} // namespace

TEST(CellValueDisplayText, EveryCase) {
    struct Case {
        std::string_view name;
        CellValue value;
        std::string_view text;
    };
    // A whole decimal number shows ".0" to set it apart from an integer, and from 1e16 on the
    // exponent form takes over. Dates drop the fraction of a second, while durations show six
    // digits of it. Negative durations round the days down: -1 s is -1 days plus 23:59:59, that is
    // -86400 + 86399.
    const Case cases[] = {
        {"integer", CellValue::integer(1), "1"},
        {"negative integer", CellValue::integer(-7), "-7"},
        {"integral number", number("1"), "1.0"},
        {"negative integral number", number("-3"), "-3.0"},
        {"1e15", number("1e15"), "1000000000000000.0"},
        {"1e16", number("1e16"), "1e+16"},
        {"fraction", number("2.5"), "2.5"},
        {"tenth", number("0.1"), "0.1"},
        {"small", number("0.00001"), "1e-05"},
        {"true", CellValue::boolean(true), "True"},
        {"false", CellValue::boolean(false), "False"},
        {"midnight", CellValue::date(*CivilDate::fromParts(2024, 3, 5)), "2024-03-05 00:00:00"},
        {"date and time", CellValue::date(dateTime(2024, 3, 5, {7, 8, 9, 500'000'000})),
         "2024-03-05 07:08:09"},
        {"time", CellValue::time({7, 8, 9, 0}), "07:08:09"},
        {"90 s", seconds(90), "0:01:30"},
        {"1.5 s", seconds(1, 500'000'000'000'000'000), "0:00:01.500000"},
        {"one day", seconds(86'400), "1 day, 0:00:00"},
        {"two days", seconds(2 * 86'400 + 3 * 3600 + 4 * 60 + 5), "2 days, 3:04:05"},
        {"minus one second", seconds(-1), "-1 days, 23:59:59"},
        {"text", CellValue::text("  as typed "), "  as typed "},
        {"error", CellValue::error("#DIV/0!"), "#DIV/0!"},
        {"rich text",
         CellValue::richText(
             {{"ab", std::nullopt, std::nullopt}, {"cd", std::nullopt, std::nullopt}}),
         "abcd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.displayText(), c.text);
    }
}

// The text a person edits differs from the plain text only for numbers and Booleans.
TEST(CellValueEditText, WholeNumbersWithoutFractionAndUpperCaseBooleans) {
    struct Case {
        std::string_view name;
        CellValue value;
        std::string_view text;
    };
    // Whole decimals lose the ".0" that the display text adds, but the switch to an exponent stays
    // at 1e16. The text "3.0" is left as it is, because only numbers are shortened.
    const Case cases[] = {
        {"integer", CellValue::integer(3), "3"},
        {"integral number", number("3"), "3"},
        {"negative integral number", number("-12"), "-12"},
        {"1e15", number("1e15"), "1000000000000000"},
        {"1e16", number("1e16"), "1e+16"},
        {"fraction", number("2.5"), "2.5"},
        {"small", number("0.00001"), "1e-05"},
        {"true", CellValue::boolean(true), "TRUE"},
        {"false", CellValue::boolean(false), "FALSE"},
        {"date", CellValue::date(*CivilDate::fromParts(2024, 3, 5)), "2024-03-05 00:00:00"},
        {"text", CellValue::text("3.0"), "3.0"},
        {"error", CellValue::error("#N/A"), "#N/A"},
        {"formula", CellValue::formula("SUM(A1:A3)", SheetFormat::xlsx), "=SUM(A1:A3)"},
        // A file stores newer functions with prefixes that nobody types.
        {"stored prefix", CellValue::formula("_xlfn.CONCAT(A1,\"x\")", SheetFormat::xlsx),
         "=CONCAT(A1,\"x\")"},
        {"nested prefixes",
         CellValue::formula("_xlfn._xlws.SORT(_xlfn.UNIQUE(B1:B9))+_xlfn.ANCHORARRAY(C1)",
                            SheetFormat::xlsx),
         "=SORT(UNIQUE(B1:B9))+C1#"},
        {"typed spill", CellValue::formula("SUM(Data!$A$1#)", SheetFormat::xlsx),
         "=SUM(Data!$A$1#)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.editText(), c.text);
    }
}

TEST(CellValueEquality, ByCaseAndValueWithMatchingHashes) {
    const auto hashOf = [](const CellValue &value) { return std::hash<CellValue>{}(value); };
    // Trailing zeros do not count: 1.50 equals 1.5, and the 30-digit number ends in a zero that
    // its exponent form leaves out. Equal values must also hash alike, or hashed containers would
    // miss them.
    const std::pair<CellValue, CellValue> equal[] = {
        {number("1.5"), number("1.50")},
        {number("123456789012345678901234567890"), number("1.2345678901234567890123456789e29")},
        {CellValue::text("x"), CellValue::text("x")},
        {CellValue::text(""), CellValue()},
        {CellValue::date(dateTime(2024, 3, 5)), CellValue::date(*CivilDate::fromParts(2024, 3, 5))},
        // Years past 32 bits and out-of-range fields are boxed; they still compare by value.
        {CellValue::date(dateTime(10'000'000'000, 1, 1)),
         CellValue::date(dateTime(10'000'000'000, 1, 1))},
        {CellValue::time({25, 0, 0, 0}), CellValue::time({25, 0, 0, 0})},
        {seconds(5), seconds(5)},
    };
    for (const auto &[a, b] : equal) {
        SCOPED_TRACE(a.displayText());
        EXPECT_EQ(a, b);
        EXPECT_EQ(hashOf(a), hashOf(b));
    }
    // The kind is compared as well as the content, so the integer 1, the number 1 and true all
    // differ. For dates and durations the smallest unit counts, one nanosecond or one attosecond.
    const std::pair<CellValue, CellValue> different[] = {
        {CellValue::integer(1), number("1")},
        {CellValue::text("ab"), CellValue::richText({{"ab", std::nullopt, std::nullopt}})},
        {CellValue::text("#N/A"), CellValue::error("#N/A")},
        {number("1.5"), number("-1.5")},
        {CellValue::date(dateTime(2024, 3, 5)),
         CellValue::date(dateTime(2024, 3, 5, {0, 0, 0, 1}))},
        {CellValue::time({1, 2, 3, 0}), CellValue::time({1, 2, 4, 0})},
        {seconds(1), seconds(1, 1)},
        {CellValue::boolean(true), CellValue::integer(1)},
    };
    for (const auto &[a, b] : different) {
        SCOPED_TRACE(a.displayText() + " vs " + b.displayText());
        EXPECT_NE(a, b);
    }
    // Reads the fields back, because two values cut down in the same way would still compare equal
    // above. The year exceeds 2^32, about 4.29 billion.
    EXPECT_EQ(CellValue::date(dateTime(10'000'000'000, 1, 1)).dateTimeValue()->date.year(),
              10'000'000'000);
    // The hour 25 is kept as given, neither rejected nor wrapped to 1.
    EXPECT_EQ(CellValue::time({25, 0, 0, 0}).timeValue()->hour, 25);
}

TEST(CellValueFormula, ComparesExpressionAndCachedValue) {
    const auto a1 = FormulaExpr::ref(*CellRef::parse("A1"));
    const auto formula = CellValue::formula(a1, CellValue::integer(4));
    EXPECT_EQ(formula, CellValue::formula(a1, CellValue::integer(4)));
    EXPECT_EQ(formula.hash(), CellValue::formula(a1, CellValue::integer(4)).hash());
    // A formula without a cached result differs from the same formula with one.
    EXPECT_NE(formula, CellValue::formula(a1));
    EXPECT_NE(formula, CellValue::formula(a1, CellValue::integer(5)));
    EXPECT_NE(formula,
              CellValue::formula(FormulaExpr::ref(*CellRef::parse("A2")), CellValue::integer(4)));
    EXPECT_EQ(*formula.formulaExpression(), a1);
    EXPECT_EQ(*formula.cachedValue(), CellValue::integer(4));
    // A missing cached result is reported as a null pointer, so callers must test it before
    // dereferencing.
    EXPECT_EQ(CellValue::formula(a1).cachedValue(), nullptr);

    // Where a formula came from rides along with every copy but is no part of the value.
    const auto read = CellValue::formula(a1, std::nullopt, CellValue::FormulaOrigin::file);
    EXPECT_EQ(read, CellValue::formula(a1));
    EXPECT_EQ(read.hash(), CellValue::formula(a1).hash());
    // Asks a copy, not the original, to show that the origin is carried along even though equality
    // and hash ignore it.
    EXPECT_EQ(CellValue(read).formulaOrigin(), CellValue::FormulaOrigin::file);
    EXPECT_EQ(CellValue::formula(a1).formulaOrigin(), CellValue::FormulaOrigin::entered);
}

TEST(CellValueViews, AnswerOnlyForTheirCases) {
    const auto a1 = FormulaExpr::ref(*CellRef::parse("A1"));
    const auto midnight = dateTime(2024, 3, 5);
    const CellValue cachedInteger = CellValue::formula(a1, CellValue::integer(4));
    const CellValue cachedDate = CellValue::formula(a1, CellValue::date(midnight));
    const CellValue cachedTime = CellValue::formula(a1, CellValue::time({1, 0, 0, 0}));
    const CellValue noCache = CellValue::formula(a1);

    // The numeric views look through a formula to its cached result, and without one they give
    // nothing.
    EXPECT_EQ(cachedInteger.doubleValue(), 4.0);
    EXPECT_EQ(cachedInteger.integerValue(), 4);
    EXPECT_EQ(cachedInteger.decimalValue(), Decimal(4));
    EXPECT_FALSE(noCache.doubleValue().has_value());
    // Booleans and dates are not turned into numbers here, although a date does have a serial
    // number through a separate call.
    EXPECT_FALSE(CellValue::boolean(true).doubleValue().has_value());
    EXPECT_FALSE(CellValue::date(midnight).doubleValue().has_value());
    EXPECT_EQ(number("0.1").doubleValue(), 0.1);
    EXPECT_EQ(number("100").integerValue(), 100);
    // A fraction or a value past 64 bits gives no integer instead of a rounded or clamped one:
    // 1e20 is above the maximum of about 9.22e18.
    EXPECT_FALSE(number("2.50").integerValue().has_value());
    EXPECT_FALSE(number("1e20").integerValue().has_value());
    // The smallest 64-bit integer has no positive counterpart in that type, so a conversion that
    // simply negated it would overflow.
    EXPECT_EQ(CellValue::integer(std::numeric_limits<std::int64_t>::min()).decimalValue()->text(),
              "-9223372036854775808");

    EXPECT_EQ(cachedDate.dateTimeValue(), midnight);
    // Not all views read the cache: a cached date or Boolean is returned, but a cached time or
    // error is not.
    EXPECT_FALSE(cachedTime.timeValue().has_value());
    EXPECT_EQ(CellValue::time({1, 0, 0, 0}).timeValue(), (TimeOfDay{1, 0, 0, 0}));
    EXPECT_EQ(CellValue::formula(a1, CellValue::boolean(false)).boolValue(), false);
    EXPECT_FALSE(CellValue::formula(a1, CellValue::error("#N/A")).errorCode().has_value());
    EXPECT_EQ(CellValue::error("#N/A").errorCode(), "#N/A");
    EXPECT_EQ(seconds(3).durationValue(), Duration::fromMilliseconds(3000));

    // The result of a formula is its cached value, or nothing, while another value such as a text
    // is its own result.
    EXPECT_FALSE(noCache.resultValue().has_value());
    EXPECT_EQ(cachedInteger.resultValue(), CellValue::integer(4));
    EXPECT_EQ(CellValue::text("t").resultValue(), CellValue::text("t"));
    EXPECT_EQ(
        CellValue::richText({{"a", std::nullopt, std::nullopt}, {"b", std::nullopt, std::nullopt}})
            .plainText(),
        "ab");
    // Rich text joins its runs into plain text, but an error code does not count as text.
    EXPECT_FALSE(CellValue::error("#N/A").plainText().has_value());

    EXPECT_TRUE(seconds(1).isTemporal());
    // The kind tests look at the value itself, so a formula is neither temporal nor numeric,
    // whatever its cache holds.
    EXPECT_FALSE(cachedDate.isTemporal());
    EXPECT_TRUE(number("1").isNumeric());
    EXPECT_FALSE(cachedInteger.isNumeric());
}

// The integer a comparison reads without a decimal is the one `integerValue` gives, at the ends
// of 64 bits and past them, for inline and boxed numbers alike.
TEST(CellValueViews, ExactIntegerIsTheIntegerValue) {
    // The rows straddle the 64-bit limits: 9223372036854775807 and -9223372036854775808 still fit,
    // and one step further does not. 92233720368547758e2 is 9223372036854775800, which fits only
    // if the exponent is applied without a false overflow.
    const CellValue values[] = {
        CellValue::integer(std::numeric_limits<std::int64_t>::min()),
        CellValue::integer(std::numeric_limits<std::int64_t>::max()),
        CellValue::integer(0),
        number("0"),
        number("-5e3"),
        number("2.5"),
        number("1e18"),
        number("-1e18"),
        number("1e19"),
        number("9223372036854775807"),
        number("9223372036854775808"),
        number("-9223372036854775808"),
        number("-9223372036854775809"),
        number("92233720368547758e2"),
        number("123456789012345678901"),
        CellValue::boolean(true),
        CellValue::text("7"),
        seconds(3),
    };
    for (const CellValue &value : values) {
        SCOPED_TRACE(value.displayText());
        EXPECT_EQ(value.exactInteger(), value.integerValue());
    }
    // The loop only proves that both views agree, and they could agree on nothing, so two results
    // are fixed here.
    EXPECT_EQ(number("-9223372036854775808").exactInteger(),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(number("1e18").exactInteger(), 1'000'000'000'000'000'000);
    const CellValue cached =
        CellValue::formula(FormulaExpr::ref(*CellRef::parse("A1")), CellValue::integer(4));
    // Here the two views part: integerValue would return the cached 4, but exactInteger does not
    // look into a formula.
    EXPECT_FALSE(cached.exactInteger().has_value());
}

// A number's double is the decimal's own conversion, whether the value holds its digits inline
// or in a box, at the edges of exact arithmetic and past them.
TEST(CellValueViews, NumberDoubleIsTheDecimalsConversion) {
    // 1e22 is the largest power of ten that a double holds exactly, and 9007199254740993 is 2^53 +
    // 1, the first whole number it cannot hold. The rows on either side of such limits separate
    // exact conversion from rounding.
    const char *const texts[] = {
        "0",     "-0",  "1",    "-1",   "45355",  "-100000", "0.1",   "-2.5",
        "1e22",  "-1e22", "1e23", "3e-22", "3e-23", "1.5e-30", "9007199254740991",
        "9007199254740993", "-9007199254740993", "90071992547409930", "123456789012345678901",
        "1e300", "1e-300", "0.30000000000000004"};
    for (const char *text : texts) {
        const Decimal decimal = *Decimal::parse(text);
        const auto value = CellValue::number(decimal).doubleValue();
        ASSERT_TRUE(value.has_value()) << text;
        // Exact comparison on purpose: a tolerance would hide a result rounded to the neighbouring
        // double.
        EXPECT_EQ(*value, decimal.toDouble()) << text;
        // Negative zero compares equal to zero, so its sign needs a check of its own.
        EXPECT_EQ(std::signbit(*value), std::signbit(decimal.toDouble())) << text;
    }
}

TEST(CellValueFromDouble, KeepsShortestTextAndRefusesNonFinite) {
    // The decimal takes the shortest digits that lead back to the same double, not the long binary
    // expansion of 0.1.
    EXPECT_EQ(CellValue::fromDouble(0.1).decimalValue()->text(), "0.1");
    EXPECT_EQ(CellValue::fromDouble(2.0), number("2"));
    // A double stays a decimal number even when it is whole, unlike an int passed to the
    // constructor below.
    EXPECT_NE(CellValue::fromDouble(2.0), CellValue::integer(2));
    // Infinity and NaN have no decimal form, so they become an error value and not a missing one.
    EXPECT_EQ(CellValue::fromDouble(std::numeric_limits<double>::infinity()),
              CellValue::error("#NUM!"));
    EXPECT_EQ(CellValue::fromDouble(std::nan("")), CellValue::error("#NUM!"));
    EXPECT_EQ(CellValue(2.5), number("2.5"));
    EXPECT_EQ(CellValue(3), CellValue::integer(3));
    EXPECT_EQ(CellValue(true), CellValue::boolean(true));
}

TEST(CellValueCopies, ShareBoxesAndSurviveMoves) {
    CellValue original = CellValue::text("shared text");
    CellValue copy = original;
    EXPECT_EQ(copy, original);
    CellValue moved = std::move(copy);
    EXPECT_EQ(moved, original);
    EXPECT_EQ(copy, CellValue()); // NOLINT(bugprone-use-after-move): moved-from is the empty text
    // A moved-from value can be assigned again, and overwriting the other holder must not take the
    // shared text with it.
    copy = moved;
    moved = CellValue::integer(1);
    EXPECT_EQ(copy.displayText(), "shared text");
}

TEST(CellValueCopies, OnlyAnUnsharedTextChangesInPlace) {
    const auto append = [](std::string &text) { text += "!"; };
    CellValue alone = CellValue::text("alone");
    // The address of the box, kept to tell an edit in place from a replacement by a new box.
    const void *box = alone.sharedIdentity();
    EXPECT_TRUE(alone.modifyUnsharedText(append));
    EXPECT_EQ(alone, CellValue::text("alone!"));
    EXPECT_EQ(alone.sharedIdentity(), box);

    // A copy shares the box, so neither may change it.
    CellValue shared = CellValue::text("shared");
    const CellValue copy = shared;
    // The refusal is reported by the return value and the callback leaves no trace, so a caller
    // can fall back to building a new text.
    EXPECT_FALSE(shared.modifyUnsharedText(append));
    EXPECT_EQ(copy, CellValue::text("shared"));
    EXPECT_EQ(shared, CellValue::text("shared"));

    // Emptied in place, a text is the one empty text, equal and hashed as any other.
    CellValue emptied = CellValue::text("x");
    EXPECT_TRUE(emptied.modifyUnsharedText([](std::string &text) { text.clear(); }));
    EXPECT_EQ(emptied, CellValue::text(""));
    EXPECT_EQ(emptied.hash(), CellValue::text("").hash());
    // Empty text has no box, so the identity is null once the last character is gone.
    EXPECT_EQ(emptied.sharedIdentity(), nullptr);

    // Other values hold no text box of their own to change, even when nothing shares them.
    std::vector<CellValue> others;
    others.push_back(CellValue::text(""));
    others.push_back(CellValue::error("#N/A"));
    others.push_back(CellValue::richText({TextRun{"run", {}, {}}}));
    for (CellValue &other : others)
        EXPECT_FALSE(other.modifyUnsharedText(append));
    // The refused edits must have left the values untouched, with no "!" appended.
    EXPECT_EQ(others[0], CellValue::text(""));
    EXPECT_EQ(others[1], CellValue::error("#N/A"));
    EXPECT_EQ(others[2].plainText(), "run");
}

TEST(ContainsControlCharacters, OnlyBelowSpaceExceptTabAndLineBreaks) {
    struct Case {
        std::string_view text;
        bool expected;
    };
    // The length is given for the row with a NUL, because a view built from the literal alone
    // would stop there. DEL and the bytes of U+0085 do not count, so bytes from 0x80 up must not
    // be compared as negative chars.
    const Case cases[] = {
        {"", false},     {std::string_view("a\0b", 3), true},
        {"a\x1b", true}, {"a\tb\nc\rd", false},
        {"\x7f", false}, {"\xc2\x85", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(containsControlCharacters(c.text), c.expected);
    }
}

TEST(CellValueSerial, ReadsThe1900And1904Systems) {
    const auto s1900 = DateEpoch::system1900();
    const auto s1904 = DateEpoch::system1904();
    struct Case {
        double serial;
        DateEpoch epoch;
        CellValue expected;
    };
    // In the 1900 system serial 60 is 29 February 1900, a day the calendar lacks, so it is built
    // with fromFields. In the 1904 system day 0 is 1 January, so 31 + 29 = 60 gives 1 March.
    // Serials from 0 up to 1 are times of day, unless rounding reaches a full day: 0.999999999999
    // is under 0.1 microseconds short and becomes day 1. Negative serials count back from 30
    // December 1899, so -0.25 is 18:00 the day before.
    const Case cases[] = {
        {1, s1900, CellValue::date(dateTime(1900, 1, 1))},
        {59, s1900, CellValue::date(dateTime(1900, 2, 28))},
        {60, s1900, CellValue::date({CivilDate::fromFields(1900, 2, 29), {}})},
        {61, s1900, CellValue::date(dateTime(1900, 3, 1))},
        {1.5, s1900, CellValue::date(dateTime(1900, 1, 1, {12, 0, 0, 0}))},
        {0.5, s1900, CellValue::time({12, 0, 0, 0})},
        {0, s1900, CellValue::time({0, 0, 0, 0})},
        {-0.25, s1900, CellValue::date(dateTime(1899, 12, 29, {18, 0, 0, 0}))},
        {0.999999999999, s1900, CellValue::date(dateTime(1900, 1, 1))},
        {0.999999999999, s1904, CellValue::date(dateTime(1904, 1, 2))},
        {60, s1904, CellValue::date(dateTime(1904, 3, 1))},
        {45356.25, s1900, CellValue::date(dateTime(2024, 3, 5, {6, 0, 0, 0}))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(CellValue::fromSerialNumber(c.serial, c.epoch), c.expected);
    }
    EXPECT_EQ(CellValue::dateFromSerialNumber(61, s1900), CivilDate::fromParts(1900, 3, 1));
    // A serial that stands for a time alone has no date to return.
    EXPECT_FALSE(CellValue::dateFromSerialNumber(0.5, s1900).has_value());
    // NaN, infinity and numbers far outside the day range must be refused before they are turned
    // into an integer, where the conversion would be undefined.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -1e19})
        EXPECT_FALSE(CellValue::fromSerialNumber(bad, s1900).has_value()) << bad;
}

TEST(CellValueSerial, RoundTripsToTheMillisecond) {
    // The fixed seed gives the same serials on each run, so a failure can be repeated.
    std::mt19937_64 random(11);
    // Whole milliseconds from 200 days before to 3,000,000 days after serial 0. The LL suffix
    // matters, since 200 * 86'400'000 already exceeds 32 bits.
    std::uniform_int_distribution<std::int64_t> milliseconds(-200LL * 86'400'000,
                                                             3'000'000LL * 86'400'000);
    for (const auto &epoch : {DateEpoch::system1900(), DateEpoch::system1904()}) {
        for (int i = 0; i < 2000; ++i) {
            const double serial = static_cast<double>(milliseconds(random)) / 86'400'000.0;
            SCOPED_TRACE(serial);
            const auto value = CellValue::fromSerialNumber(serial, epoch);
            ASSERT_TRUE(value.has_value());
            // Half a millisecond, written as a fraction of a day, is the largest error that still
            // identifies the original millisecond.
            EXPECT_NEAR(*value->serialNumber(epoch), serial, 0.5 / 86'400'000.0);
        }
    }
    // The 1900 system's 29 February 1900 keeps its serial, and the days around it theirs.
    for (const double serial : {1.0, 59.5, 60.0, 60.25, 61.0}) {
        // Halves and quarters are exact in binary, so these serials can be compared without a
        // tolerance.
        SCOPED_TRACE(serial);
        EXPECT_EQ(CellValue::fromSerialNumber(serial, DateEpoch::system1900())
                      ->serialNumber(DateEpoch::system1900()),
                  serial);
    }
    EXPECT_EQ(CellValue::fromSerialNumber(60.25, DateEpoch::system1900())->displayText(),
              "1900-02-29 06:00:00");
    // About 8.6 microseconds before midnight, so the time rounds up into the next day. That day
    // must be 29 February, not 1 March.
    EXPECT_EQ(CellValue::fromSerialNumber(59.9999999999, DateEpoch::system1900())->displayText(),
              "1900-02-29 00:00:00");
    EXPECT_EQ(seconds(43'200).serialNumber(DateEpoch::system1900()), 0.5);
    EXPECT_FALSE(CellValue::text("1").serialNumber(DateEpoch::system1900()).has_value());
    // A formula has no serial number even when its cached result is a date, unlike dateTimeValue,
    // which reads the cache.
    EXPECT_FALSE(CellValue::formula(FormulaExpr::missing(), CellValue::date(dateTime(2024, 1, 1)))
                     .serialNumber(DateEpoch::system1900())
                     .has_value());
}

TEST(CellValueISO8601, ParsesTemporalText) {
    struct Case {
        std::string_view text;
        std::optional<CellValue> expected;
    };
    // Surrounding white space is ignored and a final Z is accepted without shifting the time.
    // Duration parts add up, even repeated ones: PT1H1H is 7200 s and PT1.5M2S is 90 + 2 = 92 s.
    // Day parts, lower case, a number without a unit and a space in place of the T give no value.
    const Case cases[] = {
        {" 2024-02-29", CellValue::date(dateTime(2024, 2, 29))},
        {"2024-02-29Z", CellValue::date(dateTime(2024, 2, 29))},
        {"2024-02-29T10:05:07Z", CellValue::date(dateTime(2024, 2, 29, {10, 5, 7, 0}))},
        {"10:05:07Z", CellValue::time({10, 5, 7, 0})},
        {"\n10:05\t", CellValue::time({10, 5, 0, 0})},
        {"PT1H30M", seconds(5400)},
        {"PT90M", seconds(5400)},
        {"PT1H1H", seconds(7200)},
        {"PT0.5S", seconds(0, 500'000'000'000'000'000)},
        {"PT1.5M2S", seconds(92)},
        {"P1D", std::nullopt},
        {"PT", std::nullopt},
        {"pt1h", std::nullopt},
        {"PT1", std::nullopt},
        {"PTH", std::nullopt},
        {"PT1.2.3S", std::nullopt},
        {"PT1D", std::nullopt},
        {"2024-02-29 10:05:07", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CellValue::parseISO8601(c.text), c.expected);
    }
}

TEST(CellValueISO8601, WritesDatesAndTimes) {
    EXPECT_EQ(CellValue::date(dateTime(2024, 3, 5)).iso8601Text(), "2024-03-05");
    // One nanosecond is enough to write the time part, even though the three digits of
    // milliseconds show it as zero.
    EXPECT_EQ(CellValue::date(dateTime(2024, 3, 5, {0, 0, 0, 1})).iso8601Text(),
              "2024-03-05T00:00:00.000");
    EXPECT_EQ(CellValue::time({7, 8, 9, 250'000'000}).iso8601Text(), "07:08:09.250");
    EXPECT_FALSE(seconds(1).iso8601Text().has_value());
    EXPECT_FALSE(CellValue::text("2024-03-05").iso8601Text().has_value());
}

TEST(CellValueInputText, RecognisesOnlyFormulasAndErrorCodes) {
    const auto a1 = FormulaExpr::ref(*CellRef::parse("A1"));
    EXPECT_EQ(CellValue::fromInputText("=A1"), CellValue::formula(a1));
    // A second leading equals sign is dropped, so both texts give the same formula.
    EXPECT_EQ(CellValue::fromInputText("==A1"), CellValue::fromInputText("=A1"));
    const CellValue incomplete = CellValue::fromInputText("=1+");
    // Stops the test if the text was not taken as a formula, because the next line dereferences
    // the expression.
    ASSERT_EQ(incomplete.kind(), CellValue::Kind::formula);
    EXPECT_TRUE(incomplete.formulaExpression()->isUnparsed());
    EXPECT_EQ(CellValue::fromInputText("#N/A"), CellValue::error("#N/A"));
    // "=" with a combining acute accent is one character; so is "=" with a variation selector.
    for (std::string_view text : {"=", "=\u0301", "=\uFE0F", "=\u0301A1", "#n/a", " #N/A",
                                  "#SPILL!", "12", "TRUE", "'12", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CellValue::fromInputText(text), CellValue::text(std::string(text)));
    }
    // A string literal converts to bool more readily than to a string class, so this also shows
    // that the constructor does not read it as true.
    EXPECT_EQ(CellValue("=A1"), CellValue::formula(a1));
}

TEST(CellValueInputText, FormulaShowsItsTextNotItsCachedValue) {
    const CellValue formula =
        CellValue::formula("SUM(A1:B2)*2", SheetFormat::xlsx, CellValue::integer(3));
    // The cached 3 must not appear: the display text of a formula comes from its expression.
    EXPECT_EQ(formula.displayText(), "=SUM(A1:B2)*2");
    EXPECT_EQ(*formula.cachedValue(), CellValue::integer(3));
    // An expression that could not be parsed shows the text as it was typed.
    EXPECT_EQ(CellValue::fromInputText("=1+").displayText(), "=1+");
}
