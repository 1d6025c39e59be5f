/*
 * Checks how the text of a CSV field is turned into a typed value. Two shape tests decide whether
 * text is written like an integer or a decimal, and TypeInference then yields a number, boolean,
 * date or, when nothing fits, the unchanged text. Date patterns are handed to its constructor,
 * while ISO dates are recognised without them. A last test covers the conversion from milliseconds
 * to a calendar date and time.
 */
#include "ZedarIdev/support/Decimal.h"
#include "ZevuzOZA/CSVCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zevuzoza {
namespace {

using zedaridev::CellValue;
using zedaridev::CivilDate;
using zedaridev::CivilDateTime;
using zedaridev::TimeOfDay;

TEST(CSVCodecShapeTests, AcceptOnlyExactShapes) {
    struct Case {
        std::string_view text;
        bool integer;
        bool decimal;
    };
    // The two shapes exclude each other: "12" is an integer and not a decimal. Leading zeros rule
    // out an integer, so "007" has neither shape, but "007.5" is still a decimal. Digits outside
    // ASCII are refused, as is an exponent without digits.
    const Case cases[] = {
        {"0", true, false},      {"-0", true, false},    {"+7", true, false},
        {"120", true, false},    {"", false, false},     {"+", false, false},
        {"007", false, false},   {"+05", false, false},  {"1.0", false, true},
        {" 5", false, false},    {"1.5", false, true},   {".5", false, true},
        {"5.", false, true},     {"-0.25", false, true}, {"1e3", false, true},
        {"2.5E-4", false, true}, {"007.5", false, true}, {"12", true, false},
        {"1.2.3", false, false}, {"1e", false, false},   {"1e+", false, false},
        {"e5", false, false},    {".", false, false},    {"1,5", false, false},
        {"١٢", false, false},    {"1e5e2", false, false}, {"2.5x", false, false},
        {"1E+07", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CSVCodec::looksLikeInteger(c.text), c.integer);
        EXPECT_EQ(CSVCodec::looksLikeDecimal(c.text), c.decimal);
    }
}

// The parse result is dereferenced unchecked, so the text must be a valid number.
CellValue number(std::string_view text) {
    return CellValue::number(*zedaridev::Decimal::parse(text));
}

// A field holding only a date compares equal to that day at midnight, which is why the time
// defaults to zero.
CellValue dateTime(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return CellValue::date(CivilDateTime{CivilDate::fromFields(y, m, d), TimeOfDay{hh, mm, ss, 0}});
}

TEST(CSVCodecTypeInference, TypesFieldsByShape) {
    struct Case {
        std::string_view text;
        std::vector<std::string> patterns;
        CellValue value;
    };
    // Twenty digits exceed the 19 of the largest 64-bit integer, so this value becomes a decimal.
    // The 400 digits below exceed even a double's range of about 1.8e308.
    const std::string nines(20, '9');
    const std::string tooManyNines(400, '9');
    // Patterns are tried in turn, so "05.03.2024" fails HH:mm and matches the second one. A
    // pattern must cover the whole field, an impossible day such as 31/02 is not rolled over into
    // March, and a time alone lands on 1970-01-01. Surrounding spaces keep a number as text.
    const Case cases[] = {
        {"42", {}, CellValue::integer(42)},
        {"-0", {}, CellValue::integer(0)},
        {"+7", {}, CellValue::integer(7)},
        {"007", {}, CellValue::text("007")},
        {"9223372036854775807", {}, CellValue::integer(9223372036854775807)},
        {nines, {}, number(nines)},
        {"3.14", {}, number("3.14")},
        // Past the largest double a field stays text; below the smallest normal one it is 0.
        {"1e400", {}, CellValue::text("1e400")},
        {tooManyNines, {}, CellValue::text(tooManyNines)},
        {"1e-320", {}, CellValue::number(zedaridev::Decimal())},
        {"1e3", {}, number("1000")},
        {"1.2.3", {}, CellValue::text("1.2.3")},
        {"1,", {}, CellValue::text("1,")},
        {"True", {}, CellValue::boolean(true)},
        {"FALSE", {}, CellValue::boolean(false)},
        {"fAlSe", {}, CellValue::boolean(false)},
        {"truth", {}, CellValue::text("truth")},
        {"yes", {}, CellValue::text("yes")},
        {"31/12/2024", {"dd/MM/yyyy"}, dateTime(2024, 12, 31)},
        {"31/02/2024", {"dd/MM/yyyy"}, CellValue::text("31/02/2024")},
        {"31/12/2024 x", {"dd/MM/yyyy"}, CellValue::text("31/12/2024 x")},
        {"09:15", {"HH:mm"}, dateTime(1970, 1, 1, 9, 15)},
        {"05.03.2024", {"HH:mm", "dd.MM.yyyy"}, dateTime(2024, 3, 5)},
        {"2024-03-05", {}, dateTime(2024, 3, 5)},
        {"2024-03-05T14:30:00Z", {}, dateTime(2024, 3, 5, 14, 30)},
        {"2024-02-30", {}, CellValue::text("2024-02-30")},
        {"5 March 2024", {}, CellValue::text("5 March 2024")},
        {" 12", {}, CellValue::text(" 12")},
        {"12 ", {}, CellValue::text("12 ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const CSVCodec::TypeInference inference(c.patterns);
        EXPECT_EQ(inference.value(c.text), c.value);
        // A copy has parsers of its own and answers the same.
        const CSVCodec::TypeInference copy = inference;
        EXPECT_EQ(copy.value(c.text), c.value);
    }
}

TEST(CSVCodecTypeInference, ConvertsPointsInTimeOnTheUTCCalendar) {
    // Day 19,787 after 1970-01-01 is 2024-03-05, and 43,200,500 ms into it is half a second past
    // noon. The floating-point factor matters: the product would overflow a 32-bit int.
    const auto noon = CSVCodec::TypeInference::civilDateTime(86'400'000.0 * 19'787 + 43'200'500);
    ASSERT_TRUE(noon);
    EXPECT_EQ(noon->date, CivilDate::fromFields(2024, 3, 5));
    EXPECT_EQ(noon->time, (TimeOfDay{12, 0, 0, 500'000'000}));
    // A value far outside the calendar gives an empty result instead of a wrong date.
    EXPECT_FALSE(CSVCodec::TypeInference::civilDateTime(1e300));
}

} // namespace
} // namespace zevuzoza
