/*
 * Tests a decimal number type that keeps up to 38 significant digits, from reading text and
 * doubles through arithmetic to rounding and ordering. Most tests build their operands from text
 * with dec and compare the result's plain text, so a wrong digit, sign or scale shows directly.
 * Values are held in one normal form, on which equality and hashing depend. The named functions
 * report a result that is too large, or a division by zero, with an empty optional, while the
 * operators throw; arithmetic results that are too small become zero.
 */
#include "ZedarIdev/support/Decimal.h"

#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

using namespace zedaridev;

// Keeps a value within three 64-bit words, so it stays cheap to pass and store by value.
static_assert(sizeof(Decimal) <= 24);
// A member that owns memory, such as a string, would stop the build here, because values could no
// longer be copied as plain bytes.
static_assert(std::is_trivially_copyable_v<Decimal>);

namespace {

// Uses EXPECT because ASSERT returns without a value and works only in functions returning void.
// Text that does not parse is reported as a failure and the test goes on with zero, so the
// optional is not read while empty.
Decimal dec(std::string_view text) {
    auto value = Decimal::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Decimal());
}

} // namespace

TEST(DecimalParse, ReadsCLocaleTextExactly) {
    struct Case {
        std::string_view text;
        // Owns its text because the 1e400 row builds its expected digits at run time; a view of
        // that temporary would dangle once the table is set up.
        std::string exact;
    };
    // The text is written in full, without an exponent. Zero takes an exponent of any size, while
    // other values must stay in range. Rounding to 38 digits can carry and rescale: the long case
    // ending in 567895 has 40 digits, so its last two, 95, are dropped, 78 becomes 79 and the text
    // ends in 567900. The row of nines with .5 carries through to a 1 followed by zeros.
    const Case cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"+12", "12"},
        {"1.50", "1.5"},
        {"001.2300", "1.23"},
        {".5", "0.5"},
        {"5.", "5"},
        {"1E-7", "0.0000001"},
        {"-0.25", "-0.25"},
        {"1.2e3", "1200"},
        {"12e+2", "1200"},
        {"0.000e99999999999", "0"},
        {"123456789012345678901234567890.12345678", "123456789012345678901234567890.12345678"},
        // Either side of the 64-bit coefficient: 19 digits, 20, and the largest 64-bit values.
        {"-9999999999999999.999", "-9999999999999999.999"},
        {"12345678901234567890", "12345678901234567890"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616.5", "18446744073709551616.5"},
        {"1844674407370955161.6000", "1844674407370955161.6"},
        {"0.00000000000000000000000000000000000000000000000001234567890123456789",
         "0.00000000000000000000000000000000000000000000000001234567890123456789"},
        // 39 significant digits are rounded half away from zero to 38.
        {"1234567890123456789012345678901234567895", "1234567890123456789012345678901234567900"},
        {"-99999999999999999999999999999999999999.5", "-100000000000000000000000000000000000000"},
        {"1e400", "1" + std::string(400, '0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = Decimal::parse(c.text);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->text(), c.exact);
    }
}

TEST(DecimalParse, RefusesAnythingElse) {
    // The whole text must be one number: blanks, a comma, a second sign or an exponent without
    // digits refuse it. The very long exponents must be refused too and not wrap around into range
    // while being read. 1e-401 is refused here, although arithmetic turns a result that small into
    // zero.
    for (std::string_view text : {"",
                                  "1e",
                                  "--1",
                                  "+-1",
                                  " 1",
                                  "1 ",
                                  "inf",
                                  "-inf",
                                  "nan",
                                  "0x10",
                                  "1e5x",
                                  ".",
                                  "-",
                                  "1..2",
                                  "1.2.3",
                                  "e5",
                                  "1e+",
                                  "1,5",
                                  "1e401",
                                  "1e-401",
                                  "1e999999999999999999999",
                                  "-1e-99999999999999999999",
                                  "\xd9\xa1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::parse(text).has_value());
    }
}

TEST(Decimal, NormalisedSoEqualValuesHashAlike) {
    // Trailing zeros carry no meaning, and zero has no sign. Without that, 1.5 and 1.50 would
    // compare equal as numbers but hash apart.
    const std::pair<std::string_view, std::string_view> same[] = {
        {"1.5", "1.50"}, {"100", "1e2"}, {"0", "-0.000"}, {"0.3", "3e-1"}, {"-7", "-7.000e0"}};
    for (const auto &[a, b] : same) {
        SCOPED_TRACE(a);
        EXPECT_EQ(dec(a), dec(b));
        EXPECT_EQ(std::hash<Decimal>{}(dec(a)), std::hash<Decimal>{}(dec(b)));
    }
    EXPECT_NE(dec("1.5"), dec("1.05"));
    EXPECT_NE(dec("1"), dec("-1"));
}

TEST(Decimal, IntegersAreExact) {
    // The smallest long long has a magnitude one larger than the largest, so negating it as a
    // signed value would overflow.
    const long long cases[] = {
        0, 1, -1, 42, std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()};
    for (long long value : cases) {
        SCOPED_TRACE(value);
        const Decimal decimal(value);
        EXPECT_EQ(decimal.text(), std::to_string(value));
        EXPECT_EQ(decimal.toInteger(), value);
    }
    EXPECT_EQ(dec("1e2").toInteger(), 100);
    EXPECT_FALSE(dec("2.5").toInteger().has_value());
    // One past the largest long long. The same digits with a minus sign, on the next line, still
    // fit, so the limit depends on the sign.
    EXPECT_FALSE(dec("9223372036854775808").toInteger().has_value());
    EXPECT_EQ(dec("-9223372036854775808").toInteger(), std::numeric_limits<long long>::min());
    EXPECT_FALSE(dec("1e19").toInteger().has_value());
    // Every signed integer type converts without a cast (std::int64_t is long here).
    EXPECT_EQ(Decimal(std::int64_t{-5}), Decimal(-5LL));
    EXPECT_EQ(Decimal(short{7}).text(), "7");
}

TEST(Decimal, FromDoubleUsesShortestTextAndRoundTrips) {
    // The double nearest 0.1 is slightly above it; the shortest text that reads back as the same
    // double is used, not the full binary expansion.
    EXPECT_EQ(Decimal::fromDouble(0.1)->text(), "0.1");
    EXPECT_EQ(Decimal::fromDouble(-2.0)->text(), "-2");
    EXPECT_EQ(Decimal::fromDouble(1e300)->text(), "1" + std::string(300, '0'));
    EXPECT_EQ(Decimal::fromDouble(5e-324)->text(), "0." + std::string(323, '0') + "5");
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(Decimal::fromDouble(std::nan("")).has_value());
    // Whole numbers, below and at 2^53, and both zeros.
    const std::pair<double, const char *> wholes[] = {
        {1.0, "1"},
        {-7.0, "-7"},
        {1e15, "1000000000000000"},
        {-123456789012.0, "-123456789012"},
        {9007199254740991.0, "9007199254740991"},
        {9007199254740992.0, "9007199254740992"},
        {18014398509481988.0, "18014398509481988"},
        {0.0, "0"},
        {-0.0, "0"},
    };
    for (const auto &[value, text] : wholes)
        EXPECT_EQ(Decimal::fromDouble(value)->text(), text) << text;

    // Every double of the shared reference table survives double -> decimal -> double, and is
    // the decimal of its shortest text.
    const auto rows =
        testsupport::readTable(testsupport::testdataPath("support/shortest-doubles.tsv"));
    // Without this, a missing or cut-off table would let the loop below pass while checking little
    // or nothing.
    ASSERT_GT(rows.size(), 3000u);
    for (const auto &row : rows) {
        // The first column holds the double's 64 bits in hex, so no rounding can come from reading
        // the input.
        const double value = std::bit_cast<double>(std::stoull(row[0], nullptr, 16));
        // Infinities and NaN have no decimal value, which is checked above.
        if (!std::isfinite(value))
            continue;
        SCOPED_TRACE(row[1]);
        const auto decimal = Decimal::fromDouble(value);
        ASSERT_TRUE(decimal.has_value());
        // Adding 0.0 turns -0.0 into 0.0 and leaves the other finite values as they are. It is
        // needed because the bits are compared and a decimal zero has lost its sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decimal->toDouble() + 0.0),
                  std::bit_cast<std::uint64_t>(value + 0.0));
        EXPECT_EQ(decimal, Decimal::parse(row[1]));
    }
}

TEST(Decimal, ToDoubleIsCorrectlyRoundedAndSaturates) {
    EXPECT_EQ(dec("0.1").toDouble(), 0.1);
    EXPECT_EQ(dec("123456789012345678901234567890").toDouble(), 1.2345678901234568e29);
    EXPECT_EQ(dec("-1.7976931348623157e308").toDouble(), -1.7976931348623157e308);
    // The range of Decimal is wider than that of double, so a valid value can still end as
    // infinity or zero.
    EXPECT_EQ(dec("1e400").toDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(dec("-1e-400").toDouble(), 0.0);
    // The line above cannot see the sign, since -0.0 equals 0.0; a tiny negative value must keep
    // it.
    EXPECT_TRUE(std::signbit(dec("-1e-400").toDouble()));
}

TEST(DecimalArithmetic, ExactAndRoundedResults) {
    struct Case {
        std::string_view a;
        char op;
        std::string_view b;
        std::string expected;
    };
    // Results are rounded once, from the exact value. 1e37 - 0.04 is 37 nines followed by .96, one
    // digit too many, so it rounds up to 1e37; with 0.06 the tail is .94 and rounds to .9. The
    // square of 12345678901234567890 has 39 digits but ends in two zeros, so it is still exact.
    const Case cases[] = {
        {"0.1", '+', "0.2", "0.3"},
        {"1.5", '-', "1.50", "0"},
        {"-2.5", '+', "1", "-1.5"},
        {"1e30", '+', "1e-30", "1000000000000000000000000000000"}, // second term below 38 digits
        {"99999999999999999999999999999999999999", '+', "1",
         "100000000000000000000000000000000000000"},
        // The small term decides the rounding only through its first dropped digit.
        {"1e37", '-', "0.5", "9999999999999999999999999999999999999.5"},
        {"1e37", '-', "0.04", "10000000000000000000000000000000000000"},
        {"1e37", '-', "0.06", "9999999999999999999999999999999999999.9"},
        {"1e37", '-', "1e-60", "10000000000000000000000000000000000000"},
        // Sums of one-word coefficients, their last digits up to 18 places apart and past that.
        {"18446744073709551615", '+', "18446744073709551615", "36893488147419103230"},
        {"18446744073709551615e18", '+', "1", "18446744073709551615000000000000000001"},
        {"1e18", '+', "1", "1000000000000000001"},
        {"1e19", '+', "1", "10000000000000000001"},
        {"-7", '+', "7", "0"},
        {"3", '-', "10", "-7"},
        {"-3", '-', "-10", "7"},
        {"0.25", '-', "100", "-99.75"},
        {"250", '+', "750", "1000"},
        {"1.1", '*', "1.1", "1.21"},
        {"-0.5", '*', "4", "-2"},
        {"12345678901234567890", '*', "12345678901234567890",
         "152415787532388367501905199875019052100"},
        {"1", '/', "3", "0.33333333333333333333333333333333333333"},
        {"2", '/', "3", "0.66666666666666666666666666666666666667"},
        {"-1", '/', "8", "-0.125"},
        {"10", '/', "4", "2.5"},
        {"99999999999999999999999999999999999999", '/', "7",
         "14285714285714285714285714285714285714"},
        // Divisors of more than 64 bits take the long way.
        {"1", '/', "12345678901234567890123",
         "0.000000000000000000000081000000729000006633903057361254495222"},
        {"-5", '/', "18446744073709551617",
         "-0.00000000000000000027105054312137610848716952083220683401"},
        // Half of the finest place rounds away from zero.
        {"1e-400", '/', "2", "0." + std::string(399, '0') + "1"},
        // One-word divisors up to the largest, each quotient digit's remainder near the divisor.
        {"12345678901234567890123456789012345678", '/', "18446744073709551615",
         "669260594276348691.80302818301263965115"},
        {"1", '/', "9999999999999999999", "0.00000000000000000010000000000000000001"},
        {"98765432109876543210987654321098765432", '/', "3",
         "32921810703292181070329218107032921811"},
        {"5", '/', "0.0000000000000000007", "7142857142857142857.1428571428571428571"},
        {"-314159265358979323846264338327950288", '/', "2718281828459045235",
         "-115572734979092171.8063276006399636131"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + c.op + std::string(c.b));
        std::optional<Decimal> result;
        switch (c.op) {
        case '+':
            result = Decimal::add(dec(c.a), dec(c.b));
            break;
        case '-':
            result = Decimal::subtract(dec(c.a), dec(c.b));
            break;
        case '*':
            result = Decimal::multiply(dec(c.a), dec(c.b));
            break;
        // Division takes every character not named above, so a new operator in the table needs its
        // own case first.
        default:
            result = Decimal::divide(dec(c.a), dec(c.b));
            break;
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->text(), c.expected);
    }
}

// Coefficients on either side of each power of ten, where a wrong digit count would scale a
// quotient or order two values of one leading place by their lengths.
TEST(DecimalArithmetic, KeepsValuesAtEveryDigitCount) {
    for (std::size_t digits = 1; digits <= 38; ++digits) {
        // For three digits this gives 5.01. One digit is handled apart because digits - 2 would
        // wrap around to a huge unsigned length.
        const std::string fraction =
            digits == 1 ? "0.5" : "5." + std::string(digits - 2, '0') + "1";
        // For three digits the values are 999, 100 and 5.01: the largest and smallest whole
        // numbers of that length, and one with a digit after a run of zeros.
        for (const std::string &text :
             {std::string(digits, '9'), "1" + std::string(digits - 1, '0'), fraction}) {
            SCOPED_TRACE(text);
            const Decimal value = dec(text);
            EXPECT_EQ(value.text(), text);
            EXPECT_EQ(Decimal::divide(value, dec("1")), value);
            EXPECT_EQ(Decimal::multiply(value, dec("1")), value);
            // Dividing a value by itself cancels its scale, so a digit count that is off by one
            // would show as a wrong power of ten.
            EXPECT_EQ(Decimal::divide(value, value), dec("1"));
        }
        // Ordered by their leading places, which the digit counts give.
        const std::string nines(digits, '9');
        // At 38 digits the longer operands would need 39 and be rounded: 1, 37 zeros and 1 would
        // become 1e38 itself, and the second comparison would fail.
        if (digits < 38) {
            EXPECT_LT(dec(nines), dec(nines + ".9")) << nines;
            const std::string justAbove = "1" + std::string(digits - 1, '0') + "1";
            // For two digits this compares 101 with 1e2, which have the same leading place but
            // coefficients of different length.
            EXPECT_GT(dec(justAbove), dec("1e" + std::to_string(digits))) << justAbove;
        }
        // With one digit the comparison would be 9 against 9.8, which is the other way round; with
        // two it is 99 against 98.
        if (digits > 1) {
            EXPECT_GT(dec(nines), dec("9.8e" + std::to_string(digits - 1))) << nines;
        }
    }
}

TEST(DecimalArithmetic, OverflowAndDivisionByZeroAreReported) {
    EXPECT_FALSE(Decimal::multiply(dec("1e300"), dec("1e300")).has_value());
    // Each operand is valid, since its leading digit stands at 10^400, but the sum 1.8e401 is one
    // place too far.
    EXPECT_FALSE(Decimal::add(dec("9e400"), dec("9e400")).has_value());
    EXPECT_FALSE(Decimal::divide(dec("1"), Decimal()).has_value());
    // The operators have no empty result to return, so the two failures are told apart by the type
    // of exception.
    EXPECT_THROW((void)(dec("1") / Decimal()), std::domain_error);
    EXPECT_THROW((void)(dec("1e300") * dec("1e300")), std::overflow_error);
    EXPECT_EQ(Decimal::multiply(dec("1e-300"), dec("1e-300")), Decimal()); // underflows to zero
    EXPECT_EQ(dec("0.1") + dec("0.2"), dec("0.3"));
}

// Exponents anywhere in the 64-bit range: nothing past 1e401 has a value, and nothing far below
// 1e-400 is more than zero. Near the ends of the type the exponent must not wrap around.
TEST(Decimal, FromPartsAtTheEndsOfTheExponentRange) {
    constexpr long long maxExponent = std::numeric_limits<long long>::max();
    constexpr long long minExponent = std::numeric_limits<long long>::min();
    // All bits set, about 3.4e38. That is 39 digits, one more than a value keeps, so it must be
    // rounded before it is stored.
    const Decimal::Coefficient widest = ~Decimal::Coefficient(0);
    // Each coefficient moves the exponent differently: 10 loses its trailing zero and raises the
    // exponent by one, 12 puts the leading digit one place above the exponent, and the widest
    // gains a place by rounding. At the largest exponent any such step could wrap.
    for (const Decimal::Coefficient coefficient :
         {Decimal::Coefficient(1), Decimal::Coefficient(10), Decimal::Coefficient(12), widest}) {
        // The cast gives a type that can be printed and keeps only the low 64 bits, so the widest
        // shows as 18446744073709551615.
        SCOPED_TRACE(static_cast<unsigned long long>(coefficient));
        for (const bool negative : {false, true}) {
            EXPECT_FALSE(Decimal::fromParts(negative, coefficient, maxExponent).has_value());
            EXPECT_FALSE(Decimal::fromParts(negative, coefficient, maxExponent - 1).has_value());
            // Too small is zero and not a failure, and the zero is equal for both signs.
            EXPECT_EQ(Decimal::fromParts(negative, coefficient, minExponent), Decimal());
            EXPECT_EQ(Decimal::fromParts(negative, coefficient, minExponent + 1), Decimal());
        }
    }
    EXPECT_EQ(Decimal::fromParts(false, 1, 400), dec("1e400"));
    EXPECT_FALSE(Decimal::fromParts(false, 1, 401).has_value());
    // The limit applies to the value and not to the exponent passed in: 10 times 10^400 is 1e401.
    EXPECT_FALSE(Decimal::fromParts(false, 10, 400).has_value());
    // The finest place is 10^-400, so 1.2e-400 keeps only its 1. In the same way the widest
    // coefficient gives 3.4e-400 on the next line and keeps only its 3.
    EXPECT_EQ(Decimal::fromParts(true, 12, -401), dec("-1e-400"));
    EXPECT_EQ(Decimal::fromParts(false, widest, -438), dec("3e-400"));
    EXPECT_EQ(Decimal::fromParts(false, 0, maxExponent), Decimal());
}

TEST(DecimalRounding, HalfAwayFromZero) {
    struct Case {
        std::string_view value;
        int places;
        std::string_view expected;
    };
    // Negative places count to the left of the point: 1250 at -2 is 12.5 hundreds and becomes
    // 1300. Only the first dropped digit decides, so 0.05 at 0 places gives 0. As a double, 1.005
    // lies just below the half and would give 1.00 instead of 1.01.
    const Case cases[] = {
        {"2.5", 0, "3"},      {"-2.5", 0, "-3"},      {"2.4999", 0, "2"}, {"1.005", 2, "1.01"},
        {"1250", -2, "1300"}, {"-1249", -2, "-1200"}, {"0.4", -1, "0"},   {"99.96", 1, "100"},
        {"7", 3, "7"},        {"0.5", 0, "1"},        {"0.05", 0, "0"},   {"123", -3, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const auto result = dec(c.value).rounded(c.places);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->text(), c.expected);
    }
    // Rounding can leave the range: to the nearest multiple of 1e401, 9e400 becomes 1e401, which
    // has no value.
    EXPECT_FALSE(dec("9e400").rounded(-401).has_value());
}

TEST(DecimalRounding, DirectedModesKeepExactValues) {
    using R = Decimal::Rounding;
    struct Case {
        std::string_view value;
        int places;
        // towardZero and awayFromZero go by magnitude, down and up by value, so the two pairs swap
        // for negative numbers: -2.1 gives -3 with both awayFromZero and down. Any remainder
        // counts in the directed modes, however small: 1e-300 at two places becomes 0.01 away from
        // zero.
        R mode;
        std::string_view expected;
    };
    // Values that a binary double cannot hold stay exact: 0.29 is not 0.28 toward zero.
    const Case cases[] = {
        {"0.29", 2, R::towardZero, "0.29"},    {"0.07", 2, R::awayFromZero, "0.07"},
        {"4.35", 2, R::towardZero, "4.35"},    {"-2.9", 0, R::towardZero, "-2"},
        {"-2.1", 0, R::awayFromZero, "-3"},    {"2.1", 0, R::awayFromZero, "3"},
        {"-2.1", 0, R::down, "-3"},            {"-2.9", 0, R::up, "-2"},
        {"2.9", 0, R::down, "2"},              {"2.1", 0, R::up, "3"},
        {"0.001", 0, R::up, "1"},              {"-0.001", 0, R::up, "0"},
        {"1e-300", 2, R::awayFromZero, "0.01"}, {"123", -5, R::awayFromZero, "100000"},
        {"123", -5, R::towardZero, "0"},       {"1234.5678", -2, R::down, "1200"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.places));
        const auto result = dec(c.value).rounded(c.places, c.mode);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->text(), c.expected);
    }
    EXPECT_FALSE(dec("1").rounded(-401, R::awayFromZero).has_value());
}

TEST(Decimal, OrdersByNumericValue) {
    // Must stay strictly ascending, because the expected order of two values is the order of their
    // positions. Neighbours such as 0.0999 and 0.1 make sure that more digits do not count as a
    // larger value.
    const std::string_view ascending[] = {"-1e300", "-2",     "-1.5", "-1e-300", "0",
                                          "1e-400", "0.0999", "0.1",  "1",       "1.05",
                                          "1.5",    "10",     "1e38", "1e400"};
    for (std::size_t i = 0; i < std::size(ascending); ++i)
        for (std::size_t j = 0; j < std::size(ascending); ++j) {
            SCOPED_TRACE(std::string(ascending[i]) + " vs " + std::string(ascending[j]));
            // Each pair is compared in both directions and each value with itself, so equality and
            // the reversed result are covered as well.
            EXPECT_EQ(dec(ascending[i]) <=> dec(ascending[j]), i <=> j);
        }
}
