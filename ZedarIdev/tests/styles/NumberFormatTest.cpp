/*
 * Pins down how number format codes are looked up by number and how they are classified from their
 * text alone. Tables of codes and expected answers drive the tests, and SCOPED_TRACE names the
 * failing row. The lookups run both ways, from number to code and back, and are checked against
 * each other over the whole built-in table. The classifier cases settle which quoted, escaped or
 * bracketed characters count and which sections of a code are looked at.
 */
#include "ZedarIdev/styles/NumberFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

using namespace zedaridev;

TEST(NumberFormatBuiltins, CodesByNumber) {
    struct Case {
        std::int64_t id;
        // Empty means the number has no built-in code, as for the gap at 23 and 26 and for -1.
        std::optional<std::string_view> code;
    };
    const Case cases[] = {
        {0, "General"},
        {14, "mm-dd-yy"},
        {22, "m/d/yy h:mm"},
        {13, "# ??"
             "/??"},
        // Four sections separated by ";", like 41 to 43.
        {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
        {49, "@"},
        {28, "[$-404]e\"\xe5\xb9\xb4\"m\"\xe6\x9c\x88\"d\"\xe6\x97\xa5\""},
        {58, "[$-404]e\"\xe5\xb9\xb4\"m\"\xe6\x9c\x88\"d\"\xe6\x97\xa5\""},
        {23, std::nullopt},
        {26, std::nullopt},
        {59, std::nullopt},
        {-1, std::nullopt},
        {164, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(NumberFormat::builtinCode(c.id), c.code);
    }
    const auto code44 = NumberFormat::builtinCode(44).value_or("");
    EXPECT_EQ(std::count(code44.begin(), code44.end(), ';'), 3);
    // The numbers 0 to 22 and 27 to 58 together make 23 + 32 = 55.
    EXPECT_EQ(NumberFormat::builtinFormats().size(), 55u);
}

TEST(NumberFormatBuiltins, ReverseLookupAndLocaleNumbers) {
    EXPECT_EQ(NumberFormat::builtinID("General"), 0);
    EXPECT_EQ(NumberFormat::builtinID("0.00%"), 10);
    // The match is exact: another letter case or one trailing space is enough to miss.
    EXPECT_EQ(NumberFormat::builtinID("general"), std::nullopt);
    EXPECT_EQ(NumberFormat::builtinID("0.00 "), std::nullopt);
    EXPECT_TRUE(NumberFormat::isBuiltin("[h]:mm:ss"));
    EXPECT_FALSE(NumberFormat::isBuiltin("yyyy-mm-dd"));

    const auto &locale = NumberFormat::localeDependentIDs();
    // 27 to 36 gives ten numbers and 50 to 58 nine; the loops below probe both ends of each run
    // and the numbers just outside.
    EXPECT_EQ(locale.size(), 19u);
    for (std::int64_t id : {27, 36, 50, 58})
        EXPECT_TRUE(locale.count(id)) << id;
    for (std::int64_t id : {26, 37, 49, 59})
        EXPECT_FALSE(locale.count(id)) << id;

    // Every code maps back to a number with that code; only locale numbers share codes.
    for (const auto &[id, code] : NumberFormat::builtinFormats()) {
        SCOPED_TRACE(id);
        const auto back = NumberFormat::builtinID(code);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(NumberFormat::builtinCode(*back), code);
        if (*back != id) {
            EXPECT_TRUE(locale.count(id));
            EXPECT_TRUE(locale.count(*back));
        }
    }
    // Which of the sharing numbers comes back is left open, so callers must not count on getting
    // 27.
    const auto shared = NumberFormat::builtinID(*NumberFormat::builtinCode(27));
    EXPECT_TRUE(shared == 27 || shared == 36 || shared == 50 || shared == 57);
}

TEST(NumberFormatTests, DateFormat) {
    struct Case {
        std::string_view code;
        bool isDate;
    };
    // Only the first section counts, so "0;d" and ";yyyy" are no dates. A backslash or underscore
    // hides just the next character: in "_d d" the second d still counts. An unclosed quote or
    // bracket hides nothing.
    const Case cases[] = {
        {"General", false},   {"0.00", false},      {"@", false},          {"0.00E+00", false},
        {"[Red]0.00", false}, {"yyyy-mm-dd", true}, {"mmss.0", true},      {"[$-404]e/m/d", true},
        {"[h]:mm:ss", true},  {"0;d", false},       {";yyyy", false},      {"", false},
        {"D", true},          {"[HH]:MM", true},    {"0 \"days\"", false}, {"0 \"days", true},
        {"0_d", false},       {"0\\d", false},      {"_d d", true},        {"\"x\"d", true},
        {"[h", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NumberFormat::isDateFormat(c.code), c.isDate);
    }
}

TEST(NumberFormatTests, ElapsedTimeFormat) {
    struct Case {
        std::string_view code;
        bool isElapsed;
    };
    // The brackets must hold one letter, once or twice and in either case, so [hhh] and [hm] fail.
    // Quotes are not honoured here, unlike in isDateFormat.
    const Case cases[] = {
        {"[h]:mm:ss", true}, {"[mm]:ss", true},  {"[SS]", true},      {"[Red][h]:mm", true},
        {"\"[h]\"", true},   {"h:mm", false},    {"[hhh]:mm", false}, {"0;[h]", false},
        {"[h", false},       {"[hm]:ss", false}, {"[]", false},       {"[Red]0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NumberFormat::isElapsedTimeFormat(c.code), c.isElapsed);
    }
}

TEST(NumberFormatTests, TemporalKindAndPercent) {
    struct KindCase {
        std::string_view code;
        std::optional<NumberFormat::Kind> kind;
    };
    // A result of time does not promise an hour in the code: mmmm and uppercase YYYY give it too.
    // [Red]h:mm is expected as datetime where plain h:mm is time.
    const KindCase kinds[] = {
        {"yyyy-mm-dd", NumberFormat::Kind::date},
        {"h:mm", NumberFormat::Kind::time},
        {"yyyy-mm-dd h:mm:ss", NumberFormat::Kind::datetime},
        {"mmmm", NumberFormat::Kind::time},
        {"[Red]h:mm", NumberFormat::Kind::datetime},
        {"YYYY", NumberFormat::Kind::time},
        {"General", std::nullopt},
        {"0;yyyy", std::nullopt},
    };
    for (const auto &c : kinds) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NumberFormat::temporalKind(c.code), c.kind);
    }

    struct PercentCase {
        std::string_view code;
        bool isPercent;
    };
    // Later sections count here, unlike for dates: "0;0%" is a percent format.
    const PercentCase percents[] = {
        {"0.00%", true}, {"0;0%", true}, {"0.00", false}, {"0\"%\"", false}, {"[%]0", false},
    };
    for (const auto &c : percents) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NumberFormat::isPercentFormat(c.code), c.isPercent);
    }

    for (NumberFormat::Kind kind : NumberFormat::allKinds)
        EXPECT_EQ(NumberFormat::kindFromString(toString(kind)), kind);
    EXPECT_EQ(NumberFormat::kindFromString("dateTime"), std::nullopt);
}

TEST(NumberFormatTests, StrippingLiterals) {
    struct Case {
        std::string_view code;
        std::string_view stripped;
    };
    // Closed quotes and brackets go, except elapsed-time brackets such as [h]; unclosed ones stay
    // as they are.
    const Case cases[] = {
        {"[Red]#,##0", "#,##0"},
        {"[h]:mm", "[h]:mm"},
        {"[MM]:ss", "[MM]:ss"},
        {"#,##0\" units\"", "#,##0"},
        {"0 \"abc", "0 \"abc"},
        {"0[$-404", "0[$-404"},
        {"\"a\"0\"b\"", "0"},
        {"\\\"a\"0", "\\0"}, // a backslash does not escape the quote
        {"[$\xe2\x82\xac-2] 0.00", " 0.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NumberFormat::strippingLiterals(c.code), c.stripped);
    }
}
