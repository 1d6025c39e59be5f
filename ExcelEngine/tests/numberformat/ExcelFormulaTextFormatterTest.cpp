/*
 * Checks the number formatter from its single passes up to whole cell texts: splitting a code into
 * sections, choosing one by condition and sign, stripping brackets and literals, then rendering
 * numbers, dates and elapsed times, and at last the cached display text and the colour. Most tests
 * walk a table of cases with non-fatal checks, so one wrong row does not hide the others, and
 * SCOPED_TRACE names the row that failed. The display tests share one cache for the process, so an
 * entry may still be there from an earlier test.
 */
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"

#include "ExcelEngine/numberformat/DisplayKey.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::CellValue;
using zedaridev::CivilDate;
using zedaridev::CivilDateTime;
using zedaridev::DateEpoch;
using zedaridev::Decimal;
using zedaridev::TimeOfDay;
using Formatter = ExcelFormulaTextFormatter;

// Text that does not parse records a failure and yields a default Decimal, so the remaining rows
// still run.
Decimal decimalOf(std::string_view text) {
    const auto value = Decimal::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Decimal());
}

TEST(ExcelFormulaTextFormatterPasses, SplitsSectionsOutsideQuotesAndEscapes) {
    struct Case {
        std::string_view code;
        std::vector<std::string> sections;
    };
    // Each semicolon outside quotes and escapes ends a section, even when nothing follows it:
    // \"0;;\" has two and gives three sections, and the empty code gives one empty section. An
    // unclosed quote runs to the end, so \"open;0 stays whole. The quotes and backslashes stay in
    // the sections, because the later passes still need them to tell literals from placeholders.
    const Case cases[] = {
        {"", {""}},
        {"0;", {"0", ""}},
        {"0;-0;\"zero\";@", {"0", "-0", "\"zero\"", "@"}},
        {"\"a;b\"0;\\;0", {"\"a;b\"0", "\\;0"}},
        {"\"open;0", {"\"open;0"}},
        {"0;;", {"0", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Formatter::splitSections(c.code), c.sections);
    }
}

TEST(ExcelFormulaTextFormatterPasses, ChoosesSectionsByConditionThenSign) {
    struct Case {
        std::string_view code;
        double x;
        // The section as it stands in the code, with its brackets, or the word General when no
        // section is left for the number.
        std::string_view section;
        // True when the number is to be shown without its sign because the section stands for
        // negative numbers: -3 under \"0;(0)\" reads (3), not -(3).
        bool absolute;
    };
    // The conditions are tried before the sign. Under [<1000]-like codes the order of the sections
    // therefore matters: with \"[Red][<=100]0;[Blue][>100]0\" the number 150 fails the first
    // condition and meets the second. A condition that fails in a later section sends the number
    // back to the first one, as 0 does under \"0;0;[>5]0.0\". A fifth section is not considered: 7
    // meets [>5] there and still takes the first section.
    const Case cases[] = {
        {"0;(0)", -3, "(0)", true},
        {"0;(0)", 0, "0", false},
        {"0;-0;\"z\"", 0, "\"z\"", false},
        // Past the conditions, a second section without one takes what they leave, or the
        // negative numbers when a third follows; a third takes what the first two leave.
        {"[>100]0.0;0", 5, "0", false},
        {"[>100]0.0;0", -5, "0", true},
        {"[>100]0;\"n\"0;\"z\"", 5, "\"z\"", false},
        {"[>100]0;\"n\"0;\"z\"", -3, "\"n\"0", true},
        {"[>=100][Red]0;[<0][Blue]0;0.00", 5, "0.00", false},
        {"[>=100][Red]0;[<0][Blue]0;0.00", -3, "[<0][Blue]0", true},
        {"[<1]0.00;#,##0", -5, "[<1]0.00", false},
        // A condition only negative numbers meet shows them without their sign.
        {"[<0]0", -3, "[<0]0", true},
        // No section left for 5: it shows as General does.
        {"[<0]0", 5, "General", false},
        {"[<=-1]\"low\";[>=1]\"high\";\"mid\"", -2, "[<=-1]\"low\"", false},
        {"[<=-1]\"low\";[>=1]\"high\";\"mid\"", 1, "[>=1]\"high\"", false},
        {"[<=-1]\"low\";[>=1]\"high\";\"mid\"", 0, "\"mid\"", false},
        {"[<>0]\"nz\";\"z\"", 0, "\"z\"", false},
        {"[=0]\"z\";0", 0, "[=0]\"z\"", false},
        // Every bracket before the first placeholder may hold the condition, a colour first.
        {"[Red][>=10]0;\"x\"", 12, "[Red][>=10]0", false},
        {"[Red][>=10]0;\"x\"", 5, "\"x\"", false},
        {"[Red][>=10]0;\"x\"", -12, "\"x\"", true},
        {"[Blue][>=1000]#,##0,\"K\";0.00", 999, "0.00", false},
        {"[Red][<=100]0;[Blue][>100]0", 150, "[Blue][>100]0", false},
        {"0[>5];\"x\"", 1, "0[>5]", false},
        // Without a condition in the first section, a later section that has one is taken only
        // when it holds, and then only for the sign it stands for.
        {"0;[>=1000]\"big\"", -5, "0", false},
        {"0;[>=1000]\"big\"", 5000, "0", false},
        {"0;[<-10]\"x\";0.0", -50, "[<-10]\"x\"", true},
        {"0;0;[>5]0.0", 0, "0", false},
        // Conditions that leave no section for the number.
        {"[<0]0;[<0]0", 5, "General", false},
        {"[> 5]0;\"x\"", 6, "[> 5]0", false},
        {"[>5x]0;\"x\"", -1, "\"x\"", true},
        {"0;0;0;@;[>5]\"fifth\"", 7, "0", false},
    };
    for (const Case &c : cases) {
        // The number is part of the trace because several rows share one code and differ in x
        // alone.
        SCOPED_TRACE(std::string(c.code) + " x=" + std::to_string(c.x));
        const auto choice = Formatter::selectSection(c.code, c.x);
        EXPECT_EQ(choice.section, c.section);
        EXPECT_EQ(choice.absolute, c.absolute);
    }
}

TEST(ExcelFormulaTextFormatterPasses, StripsCleansAndRemovesLiterals) {
    struct Case {
        std::string_view text;
        // What stripBrackets leaves. Colours and bare locale tags go, while a currency symbol
        // stays as escaped text: [$USD] becomes \\U\\S\\D, so that its S and D cannot be read as
        // seconds and days. Elapsed units such as [h] and [SS] keep their brackets, since the
        // brackets carry their meaning.
        std::string_view stripped;
        // The visible text once the quotes, escapes and the \"_\" and \"*\" pairs are resolved;
        // cleanLiteral starts from the stripped text, not from the original one.
        std::string_view cleaned;
        // What removeQuotedText leaves: quoted and escaped characters vanish with their content,
        // but \"_\" and \"*\" pairs stay.
        std::string_view unquoted;
    };
    // A bracket runs from the first \"[\" to the next \"]\", so in a[b[c]d the inner \"[\" counts
    // as content and ad is left. A bracket never closed takes the rest of the text with it, while
    // a \"]\" without an opening one is ordinary text. In _(0_)* \"kg\" the cleaned form loses
    // both hidden parentheses and the fill character, here a space, and comes to 0kg.
    const Case cases[] = {
        {"[Red]0.0", "0.0", "0.0", "0.0"},
        {"[$€-407]#,##0.00", "\\€#,##0.00", "€#,##0.00", "#,##0.00"},
        {"[$-409]d-mmm", "d-mmm", "d-mmm", "d-mmm"},
        {"[$USD]0", "\\U\\S\\D0", "USD0", "0"},
        {"[h]:mm [SS]", "[h]:mm [SS]", "[h]:mm [SS]", "[h]:mm [SS]"},
        {"a[b[c]d", "ad", "ad", "ad"},
        {"x]y[open", "x]y", "x]y", "x]y"},
        {"_(0_)* \"kg\"", "_(0_)* \"kg\"", "0kg", "_(0_)* "},
        {"\\\"q\\\\", "\\\"q\\\\", "\"q\\", "q"},
        {"_\u00e9x", "_\u00e9x", "x", "_\u00e9x"},
        {"e\u0301\\e\u0301", "e\u0301\\e\u0301", "e\u0301e\u0301", "e\u0301"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Formatter::stripBrackets(c.text), c.stripped);
        EXPECT_EQ(Formatter::cleanLiteral(c.stripped), c.cleaned);
        // Brackets have to be resolved before this pass: [$USD]0 has already become \\U\\S\\D0,
        // whose escaped letters are dropped, which leaves 0.
        EXPECT_EQ(Formatter::removeQuotedText(c.text.find('[') == std::string_view::npos
                                                  ? c.text
                                                  : c.stripped),
                  c.unquoted);
    }
}

TEST(ExcelFormulaTextFormatterPasses, KeepsLongMarkRunsWithTheirCharacter) {
    // U+0301 is a combining accent: it joins the character before it, so a letter with a hundred
    // of them is still one character to the reader.
    std::string marks;
    for (int i = 0; i < 100; ++i)
        marks += "\u0301";
    // "_" hides the whole cluster, however many marks it carries; a placeholder carrying marks is
    // literal text, not a digit.
    EXPECT_EQ(Formatter::cleanLiteral("_e" + marks + "x"), "x");
    // The first 0 carries the marks and is copied as it is. The plain 0 after it is the one
    // placeholder, so 7 fills it and there is no padding to 07.
    EXPECT_EQ(Formatter::formatNumber(Decimal(7), "0" + marks + "0"), "0" + marks + "7");
}

// The value is decimal text and not a double, so that numbers such as 1E+400, past the range of a
// double, and digits beyond its precision reach the formatter unchanged.
struct NumberCase {
    std::string_view code;
    std::string_view value;
    std::string_view text;
};

// Shared by the tests of formatNumber. The trace shows code and value together, because many rows
// repeat one code with other values.
void expectNumbers(std::span<const NumberCase> cases) {
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " | " + std::string(c.value));
        EXPECT_EQ(Formatter::formatNumber(decimalOf(c.value), c.code), c.text);
    }
}

// Going from number to text takes several steps whose order shows in the results: the section is
// chosen, percent signs and scaling commas change the value, it is rounded to the decimals of the
// code, and the digits are then dealt out to the placeholders from the right, with literals left
// where they stand.
TEST(ExcelFormulaTextFormatterNumber, RendersFixedPoint) {
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A negative number that rounds
    // to zero loses its minus: -0.004 under \"#,##0.00\" is 0.00. Each percent sign multiplies by
    // 100, so 0.5 under 0%% is 5000%%. Each scaling comma divides by 1,000: 1234567 under
    // \"#,##0,.00\" becomes 1234.567 and shows 1,234.57. Under 0-0-0 the number 12 puts 2 in the
    // last place, 1 in the middle and a zero in the first, while 1234.5 under 0\" \"0.0 leaves 123
    // to the leftmost placeholder.
    const NumberCase cases[] = {
        {"0", "2.5", "3"},
        {"0", "-2.5", "-3"},
        {"0.0#", "1", "1.0"},
        {"0.0#", "1.234", "1.23"},
        {"0.0#", "1.235", "1.24"},
        // "#" shows no insignificant zero.
        {"#.##", "0.5", ".5"},
        {"#", "0", ""},
        // Decimals without integer placeholders keep the integer part, and a point among the
        // placeholders stays after the integer digits.
        {".00", "0.5", ".50"},
        {".000", "12.34", "12.340"},
        {"\"$\".00", "-1.5", "-$1.50"},
        {"#,##.#", "1234567", "1,234,567."},
        {"#.##", "0", ""},
        // Commas right after the integer placeholders scale, as after the last placeholder.
        {"#,.#,", "1234567", "1.2"},
        {"#,##0,.00", "1234567", "1,234.57"},
        {"000", "7", "007"},
        {"#,##0.00", "1234567.891", "1,234,567.89"},
        {"#,##0.00", "-0.004", "0.00"},
        {"#,##0", "999.5", "1,000"},
        {"0.00%", "0.125", "12.50%"},
        {"0%%", "0.5", "5000%%"},
        {"#,##0,", "12345", "12"},
        {"0.0,,\" M\"", "2500000", "2.5 M"},
        {"#,##0", "1E+20", "100,000,000,000,000,000,000"},
        {"0.00", "0.000000000000000000000000001", "0.00"},
        {"0.####################", "0.1", "0.1"},
        {"0.0000000000000000000000000", "0.5", "0.50000000000000000000"},
        {"[$€-407]#,##0.00", "1234.5", "€1,234.50"},
        {"[$-409]#,##0.00", "1234.5", "1,234.50"},
        {"\"Total: \"0 \"units\"", "12", "Total: 12 units"},
        // The minus sign leads the prefix text, in every renderer.
        {"$#,##0.00", "-1234.5", "-$1,234.50"},
        {"\"x\"0.0E+00", "-12345", "-x1.2E+04"},
        {"\"x\"# ?/?", "-0.5", "-x 1/2"},
        {"\"x\"General", "-0.5", "-x0.5"},
        {"\"x\"0.00", "-0.001", "x0.00"},
        // Literal text stays where the core writes it, the digits filled from the right and the
        // leftmost placeholder taking what is left over; group separators stay with the digits.
        {"000-00-0000", "123456789", "123-45-6789"},
        {"(###) ###-####", "1234567", "() 123-4567"},
        {"000-00-0000", "-123456789", "-123-45-6789"},
        {"0\" \"0", "42", "4 2"},
        {"0\" \"0.0", "1234.5", "123 4.5"},
        {"#,##0\" x \"0", "1234567", "1,234,56 x 7"},
        {"0.0-0\"x\"0", "1234.5678", "1234.5-6x8"},
        {"0-0-0", "12", "0-1-2"},
        // "?" shows a space for a digit the number does not need, in both parts; the point shows
        // beside a digit or a space.
        {"?\?.?\?", "1.5", " 1.5 "},
        {"?.0", "0.5", " .5"},
        {"?.0", "-0.5", "- .5"},
        {"#.?\?", "0", ".  "},
        {"?", "0", " "},
        {"?,?\?\?", "5", "    5"},
        {"?,?\?\?", "12345", "12,345"},
        {"0.0?", "1.5", "1.5 "},
        {"#.#?", "0.5", ".5 "},
        {"0;0;\"-\"?\?", "0", "-  "},
        // "_" and "*" take no room, and the character after them is never a code of its own.
        {"0_%", "42", "42"},
        {"0_0", "42", "42"},
        {"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"?\?_);_(@_)", "0", "$-  "},
        {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"?\?_);_(@_)", "0", "-  "},
        {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"?\?_);_(@_)", "-1234", "(1,234)"},
        // Conditions that leave no section for the number show all its digits.
        {"[<0]0;[<0]0", "123456789012", "123456789012"},
        {"[<0]0;[<0]0", "1.5", "1.5"},
        {"0;[>=1000]\"big\"", "-5", "-5"},
        {"0;;", "-4", ""},
        {"0;(0)", "-3", "(3)"},
        {"0;-0;\"zero\"", "0", "zero"},
        {"[>100]0.0;0", "5", "5"},
        {"[<1]0.00;#,##0", "1234", "1,234"},
        {"[<1000]0;[<1000000]0.0,\"K\";0.0,,\"M\"", "1500", "1.5K"},
        {"[<1000]0;[<1000000]0.0,\"K\";0.0,,\"M\"", "2500000", "2.5M"},
        {"[>=100]0;[<0]0;0.00", "-3", "3"},
        {"[>10]\"a\"0;[>20]\"b\"0", "5", "5"},
        {"\"n/a\"", "42", "n/a"},
        {"\"n/a\"", "-42", "n/a"},
        {"_(#,##0_);_(\\(#,##0\\);_(\"-\"_);_(@_)", "-1234", "(1,234)"},
        {"_(#,##0_);_(\\(#,##0\\);_(\"-\"_);_(@_)", "0", "-"},
        {"\\#0", "5", "#5"},
    };
    expectNumbers(cases);
}

// Scientific codes fix the number of integer digits and adjust the exponent to it. Fraction codes
// look for the nearest fraction whose denominator fits the placeholders, or use the denominator
// written in the code.
TEST(ExcelFormulaTextFormatterNumber, RendersScientificAndFractions) {
    // Three integer placeholders keep the exponent a multiple of three, so 12345 under
    // \"##0.0E+0\" is 12.3E+3. The comma in \"0.00E+00,\" both divides by 1,000, which gives
    // 1.23E+01, and stays as text. For \"# ?/4\" the fraction 0.26 times 4 is 1.04, which rounds
    // to 1/4. Under \"# ?/?\" the number 1.999 is nearest to 2, and four spaces keep the room of
    // the space, both digits and the slash, so that columns stay aligned. Without a whole part, as
    // in ?/?, 1.5 becomes the improper 3/2.
    const NumberCase cases[] = {
        {"0.00E+00", "12345", "1.23E+04"},
        {"0.00E+00", "-0.000123", "-1.23E-04"},
        {"##0.0E+0", "12345", "12.3E+3"},
        {"0E+00", "1E+300", "1E+300"},
        {"0.00E+00", "1E+400", "1.00E+400"},
        {"0.0e+0", "12345", "1.2e+4"},
        {"0.00E+00,", "12345", "1.23E+01,"},
        {"# ?/?", "0.75", " 3/4"},
        {"# ?/?", "1.999", "2    "},
        {"# ?/?", "0.0001", "0    "},
        {"# ?/?", "5.5", "5 1/2"},
        {"?/?", "1.5", "3/2"},
        {"# ?\?/?\?", "0.3333", "  1/3 "},
        {"# ?\?/?\?", "3.14159", "3 14/99"},
        {"# ?\?\?/?\?\?", "3.14159", "3  16/113"},
        {"# ?/4", "0.26", " 1/4"},
        // Placeholders pad from the right; the text after a zero whole part goes with it, or
        // stays as spaces beside a "?"; a zero fraction keeps its room where the code has a "?".
        {"# ?0#/000", "23.75", "23  03/004"},
        {"?\":\"#/#", "0.75", "  3/4"},
        {"#\":\"#/#", "0.75", "3/4"},
        {"#\":\"#/?", "0", "0    "},
        {"? 0/0", "0", "0 0/1"},
        {"# 0/0", "0", "0/1"},
        // The character after "_" is no placeholder.
        {"#_#/#", "3.75", "15/4"},
        // An improper numerator past 64 bits gives the exact decimal text.
        {"?/4", "9.2E+18", "9200000000000000000"},
        {"# ?/?", "-2.25", "-2 1/4"},
        {"# ?/?;(# ?/?)", "-2.25", "(2 1/4)"},
        {"# ?/?", "1E+30", "1000000000000000000000000000000"},
    };
    expectNumbers(cases);
}

// General shows as many digits as fit and turns to scientific notation when the plain form has no
// room. Quoted, the word is mere text, so \"general\" in quotes prints itself and no number.
TEST(ExcelFormulaTextFormatterNumber, ShowsGeneralInElevenCharacters) {
    // The zero, the point and nine digits fill the eleven characters of 0.333333333. 12345678901.5
    // has eleven integer digits, which leaves no room for the point, so it rounds to 12345678902.
    // 99999999999.5 would round up to twelve digits and becomes 1E+11, while 99999999999.4 rounds
    // down and still fits. In scientific form six significant digits are kept: 999999400000 gives
    // 9.99999E+11, but 999999500000 carries over to 1E+12.
    const NumberCase cases[] = {
        {"General", "0", "0"},
        {"General", "10000", "10000"},
        {"general", "-2.5", "-2.5"},
        // "@" and a code of one text section show the plain decimal text at 15 digits.
        {"@", "0.1", "0.1"},
        {"@", "123456789012", "123456789012"},
        {"@", "0.1234567890123456", "0.123456789012346"},
        {"[Red]@", "-12.5", "-12.5"},
        {"\"<\"@\">\"", "12.5", "12.5"},
        {"General", "0.33333333333333331", "0.333333333"},
        {"General", "2.6666666666666665", "2.666666667"},
        {"General", "12345678901.5", "12345678902"},
        {"General", "99999999999.5", "1E+11"},
        {"General", "99999999999.4", "99999999999"},
        {"General", "123456789012", "1.23457E+11"},
        {"General", "1E+300", "1E+300"},
        {"General", "-1E+300", "-1E+300"},
        {"General", "0.0000012345", "1.2345E-06"},
        {"General", "0.00001", "0.00001"},
        {"General", "0.0001", "0.0001"},
        {"General", "0.00001234", "0.00001234"},
        {"General", "0.000012345678", "1.23457E-05"},
        {"General", "1E-300", "1E-300"},
        {"General", "0.1234567890123456789", "0.123456789"},
        // Fifteen significant digits first: the sixteenth no longer decides the rounding.
        {"General", "0.000100000000000049", "0.0001"},
        {"General", "1.00000000000000049", "1"},
        {"General", "999999.99994", "999999.9999"},
        {"General", "999999.99999", "1000000"},
        {"General", "9.99999999995", "10"},
        {"General", "999999999999999", "1E+15"},
        {"General", "999999400000", "9.99999E+11"},
        {"General", "999999500000", "1E+12"},
        {"0;[Red]-General", "-0.5", "-0.5"},
        {"\"Total \"General", "1234.5", "Total 1234.5"},
        {"[Blue]General;[Red]General", "-3", "3"},
        {"\"general\"", "5", "general"},
    };
    expectNumbers(cases);
}

// The width here is a count of bytes; a cell measures each text in its font instead.
TEST(ExcelFormulaTextFormatterNumber, FitsGeneralToTheWidthItMayUse) {
    struct Case {
        std::string_view code;
        std::string_view value;
        // The longest text the callback accepts, counted with the sign, the point, the exponent
        // and the literals.
        std::size_t width;
        // Empty in two situations: no form of the number fits the width, or the section chosen for
        // the number does not show it as General.
        std::optional<std::string_view> text;
    };
    // Longer than the texts in this table, so that the limit of fifteen significant digits decides
    // and not the width.
    constexpr std::size_t wide = 100;
    // A third drops digits as the width shrinks: 0.333333 in 8, 0.3 in 3, and nothing in 2, since
    // a bare 0 would misstate the number. 123456.789 needs six characters for its integer part, so
    // in 5 it turns to 1E+05. The shortest form of 12345678901234 is 1E+13, five characters, hence
    // no text in 4. The widest text may be scientific where formatNumber stays plain: 0.00001234
    // gives 1.234E-05 here. In \"0;General\" the number 5 takes the first section, so General
    // plays no part.
    const Case cases[] = {
        {"General", "0.3333333333333333333333333333333333333", wide, "0.333333333333333"},
        {"General", "0.3333333333333333333333333333333333333", 8, "0.333333"},
        {"General", "0.3333333333333333333333333333333333333", 3, "0.3"},
        {"General", "0.3333333333333333333333333333333333333", 2, std::nullopt},
        {"General", "-0.3333333333333333333333333333333333333", 9, "-0.333333"},
        {"General", "66.666666666666666666666666666666666667", wide, "66.6666666666667"},
        {"General", "66.666666666666666666666666666666666667", 8, "66.66667"},
        {"General", "123456.789", wide, "123456.789"},
        {"General", "123456.789", 8, "123456.8"},
        {"General", "123456.789", 6, "123457"},
        {"General", "123456.789", 5, "1E+05"},
        {"General", "12345678901234", wide, "12345678901234"},
        {"General", "12345678901234", 8, "1.23E+13"},
        {"General", "12345678901234", 4, std::nullopt},
        {"GENERAL", "123456789012345678", wide, "1.23456789012346E+17"},
        {"General", "999999999999999.6", wide, "1E+15"},
        {"General", "1E-20", wide, "1E-20"},
        {"General", "-1.4285714285714286E-10", 9, "-1.43E-10"},
        {"General", "0.000123456", wide, "0.000123456"},
        {"General", "0.000123456", 6, "0.0001"},
        {"General", "0.00001234", wide, "1.234E-05"},
        {"General", "0.3", wide, "0.3"},
        {"General", "999999.96", 7, "1000000"},
        {"General", "2867302059.9999995", wide, "2867302060"},
        {"General", "2867302059.9999995", 8, "2.87E+09"},
        {"General", "0", 1, "0"},
        // A General section keeps its literal text and its sign rule.
        {"\"Less \"General;\"Less \"General", "-0.6666666666666666", 11, "Less 0.6667"},
        {"General;[Red]-General", "-0.3333333333333333", 9, "-0.333333"},
        {"[Blue]General", "1234.5678", 6, "1234.6"},
        // Codes that show the number some other way take no part.
        {"#,##0.00", "1234567.891", wide, std::nullopt},
        {"0", "0.5", wide, std::nullopt},
        {"@", "0.5", wide, std::nullopt},
        {"yyyy-mm-dd", "100", wide, std::nullopt},
        {"[h]:mm", "1.5", wide, std::nullopt},
        {"0;General", "5", wide, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::string(c.value) + " in "
                     + std::to_string(c.width));
        // The callback alone says what fits, and it must be given the whole text: \"Less 0.6667\"
        // is exactly eleven characters, so one more digit would be refused at width 11.
        const auto fitted =
            Formatter::fittedGeneralText(decimalOf(c.value), c.code, [&](std::string_view text) {
                return text.size() <= c.width;
            });
        EXPECT_EQ(fitted, c.text);
    }
}

// Fields left out are zero. Impossible ones are passed on unchecked, because the tests below build
// a 30 February and an hour 24 with this helper.
CivilDateTime dateTime(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = 0,
                       std::int64_t minute = 0, std::int64_t second = 0,
                       std::int64_t nanosecond = 0) {
    return CivilDateTime{CivilDate::fromFields(year, month, day),
                         TimeOfDay{hour, minute, second, nanosecond}};
}

TEST(ExcelFormulaTextFormatterDate, RendersPatternLetters) {
    struct Case {
        std::string_view code;
        CivilDateTime value;
        std::string_view text;
    };
    // Month 3, day 5, hour 13, minute 7 and second 9 all differ, so a code letter that reads the
    // wrong field shows up in the text. The .456 seconds tell rounding to one decimal (.5) from
    // rounding to two (.46).
    const CivilDateTime afternoon = dateTime(2024, 3, 5, 13, 7, 9, 456'000'000);
    // The second is rounded just when the code has decimals for it: 59.996 under \"ss.00\" carries
    // into the next year, while \"hh:mm:ss\" cuts it and stays at 23:59:59. A date or time that
    // cannot exist ignores the code and shows its fields as written, so the 30 February reads
    // 2023-02-30 00:00:00. The year -44 prints as 0045, since year 0 stands for 1 BC and -44 thus
    // for 45 BC. Brackets around h stay as text here; running totals are left to formatElapsed.
    const Case cases[] = {
        {"yyyy-mm-dd", afternoon, "2024-03-05"},
        {"d-mmm-yy", afternoon, "5-Mar-24"},
        {"dddd, mmmm d, yyyy", afternoon, "Tuesday, March 5, 2024"},
        {"ddd mmmmm", afternoon, "Tue M"},
        {"m/d/yyyy", afternoon, "3/5/2024"},
        {"h:mm", afternoon, "13:07"},
        {"mm:ss", afternoon, "07:09"},
        {"hh:mm AM/PM", afternoon, "01:07 PM"},
        {"h:mm am/pm", dateTime(2024, 3, 5, 0, 30), "12:30 AM"},
        {"h:mm A/P", afternoon, "1:07 P"},
        {"h:mm a/p", dateTime(2024, 3, 5, 0, 30), "12:30 a"},
        {"h:mm A/p", afternoon, "1:07 p"},
        // M after an hour or before a second is minutes, whatever lies between.
        {"HHMM", afternoon, "1307"},
        {"hh mm", afternoon, "13 07"},
        {"h \"h\" m", afternoon, "13 h 7"},
        {"mmss.0", afternoon, "0709.5"},
        {"s m", afternoon, "9 7"},
        {"h:mm:ss m/d", afternoon, "13:07:09 3/5"},
        // Three letters or more are a month's name, beside an hour or a second too.
        {"hh mmm", afternoon, "13 Mar"},
        {"mmm ss", afternoon, "Mar 09"},
        {"h:mmmm", afternoon, "13:March"},
        {"ss.00", afternoon, "09.46"},
        // Rounding the second carries as far as the day.
        {"yyyy-mm-dd hh:mm:ss.00", dateTime(2024, 12, 31, 23, 59, 59, 996'000'000),
         "2025-01-01 00:00:00.00"},
        {"hh:mm:ss", dateTime(2024, 12, 31, 23, 59, 59, 996'000'000), "23:59:59"},
        {"yyyy \"year\" \\m", afternoon, "2024 year m"},
        {"[$-409]mmmm yyyy;@", afternoon, "March 2024"},
        {"[Red]yy_)mm", afternoon, "2403"},
        {"[h]:mm:ss", afternoon, "[13]:07:09"},
        {"yyyy-mm-dd", dateTime(2023, 2, 30), "2023-02-30 00:00:00"},
        {"hh:mm", dateTime(2024, 1, 1, 24, 0), "2024-01-01 24:00:00"},
        {"yyyy", dateTime(-44, 3, 15), "0045"},
        {"\"it's\" yyyy", afternoon, "it's 2024"},
        {"yyyy'\\'mm", afternoon, "2024''03"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Formatter::formatDateTime(c.value, c.code), c.text);
    }
}

TEST(ExcelFormulaTextFormatterElapsed, CountsTotalUnits) {
    struct Case {
        std::string_view code;
        // A signed length in seconds, not a serial number of days.
        double seconds;
        std::string_view text;
    };
    // The magnitude is rounded to the precision of the code before it is split into units: 59.996
    // under \"[mm]:ss.00\" becomes 60.00 and carries to 01:00.00. Units that are not shown are
    // cut, not rounded, so -90 under \"[h]:mm\" is one minute and reads -0:01. A second section
    // replaces the minus, which turns -43,200 into 12x. For AM/PM, 151,200 seconds are 42 hours:
    // 42 less 12 gives 30, and hour 18 of the second day makes it PM. NaN and lengths too large to
    // count give #NUM!.
    const Case cases[] = {
        {"[h]:mm:ss", 86'400, "24:00:00"},
        {"[mm]:ss", 86'400, "1440:00"},
        {"[ss]", 86'400, "86400"},
        {"[h]:mm", -90, "-0:01"},
        {"[H]:MM:SS", 3'599.5, "1:00:00"},
        {"[m]", 59.4, "0"},
        {"[s].0", 1.04, "1.0"},
        {"[mm]:ss.00", 59.996, "01:00.00"},
        {"[h]:mm:ss.000", -0.8646, "-0:00:00.865"},
        {"[h]:mm.00", 59.996, "0:01.00"},
        // Each unit where the code writes it, with its literals; a unit alone is a count.
        {"[h]", 216'000, "60"},
        {"[hh]:mm", 864, "00:14"},
        {"[h] \"h\"", 5'270'400, "1464 h"},
        {"-[h]:mm", 43'200, "-12:00"},
        {"[h]:ss", 43'200, "12:00"},
        {"[h]:mm;[h]\"x\"", -43'200, "12x"},
        {"[h]:mm:ss", 1e300, "#NUM!"},
        {"[h]:mm:ss", std::numeric_limits<double>::quiet_NaN(), "#NUM!"},
        // AM/PM takes twelve hours off a count of twelve or more; none reads 12.
        {"[h]:mm AM/PM", 64'800, "6:00 PM"},
        {"[h]:mm AM/PM", 0, "12:00 AM"},
        {"[h]:mm AM/PM", 151'200, "30:00 PM"},
        {"[h]:mm A/P", 64'800, "6:00 P"},
        {"[h]:mm a/p", 21'600, "6:00 a"},
        // A day is the day of the month of the serial the whole days make.
        {"d [h]:mm", 108'000, "1 30:00"},
        {"dd [h]:mm", 216'000, "02 60:00"},
        {"d h:mm", 108'000, "1 6:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.seconds));
        EXPECT_EQ(Formatter::formatElapsed(c.code, c.seconds), c.text);
    }
    // 108,000 seconds are one whole day and six hours. Serial 1 is 1 January in the 1900 system
    // but 2 January in the 1904 system, whose serials start at 0 on 1 January 1904.
    EXPECT_EQ(Formatter::formatElapsed("d [h]:mm", 108'000, zedaridev::DateEpoch::system1904()),
              "2 30:00");
}

TEST(ExcelFormulaTextFormatterDisplay, RendersEachKindOfValue) {
    struct Case {
        std::string_view name;
        // Without a value, as for an empty cell, the text is empty under the format given here.
        std::optional<CellValue> value;
        std::string_view format;
        std::string_view text;
    };
    const DateEpoch epoch = DateEpoch::system1900();
    // A text takes the fourth section or one with an @, and shows unchanged when the code has
    // neither; a formula shows as its cached value would. Serial 59.9999995 lies 0.0432 seconds
    // before midnight, so one decimal rounds it into serial 60, the 29 February 1900 that the 1900
    // system counts and the real calendar lacks. That extra day also shifts the weekdays before
    // it: 2 January 1900 reads Monday although it was a Tuesday, and from 1 March 1900 on the
    // names agree again.
    const Case cases[] = {
        {"no value", std::nullopt, "0.00", ""},
        {"text under a number code", CellValue::text("abc"), "0.00", "abc"},
        {"text in the fourth section", CellValue::text("Ann"), "0;-0;0;\"Name: \"@", "Name: Ann"},
        {"text with three sections", CellValue::text("Ann"), "0;-0;0", "Ann"},
        {"literals around the text", CellValue::text("xyz"), "\"<\"@\">\"", "<xyz>"},
        {"text section after a number section", CellValue::text("abc"), "0;@\" kg\"",
         "abc kg"},
        {"quoted and escaped @", CellValue::text("x"), "@\"@\"\\@", "x@@"},
        {"rich text", CellValue::richText({{"An", {}, {}}, {"n", {}, {}}}), "0;0;0;<@>", "<Ann>"},
        {"error", CellValue::error("#DIV/0!"), "0.00", "#DIV/0!"},
        {"Boolean under a date code", CellValue::boolean(true), "yyyy-mm-dd", "TRUE"},
        {"false", CellValue::boolean(false), "General", "FALSE"},
        {"formula without cache", CellValue::formula("A1", zedaridev::SheetFormat::xlsx), "0", ""},
        {"formula caching 0.5",
         CellValue::formula("A1", zedaridev::SheetFormat::xlsx,
                            CellValue::number(decimalOf("0.5"))),
         "0%", "50%"},
        {"serial under a date code", CellValue::integer(10'000), "yyyy-mm-dd", "1927-05-18"},
        {"serial under General", CellValue::integer(10'000), "General", "10000"},
        {"fraction of a day", CellValue::number(decimalOf("0.75")), "h:mm", "18:00"},
        {"serial past the calendar", CellValue::integer(3'000'000), "yyyy-mm-dd", "###########"},
        // The calendar's last day and the day after it; before, the latter read 10000-01-01.
        {"last day of the calendar", CellValue::number(decimalOf("2958465.5")), "yyyy-mm-dd hh",
         "9999-12-31 12"},
        {"serial of the day past the calendar", CellValue::integer(2'958'466), "m/d/yyyy",
         "###########"},
        {"date past the calendar", CellValue::date(dateTime(10000, 1, 1, 0, 0, 0)), "m/d/yyyy",
         "###########"},
        {"serial past the calendar under a time code", CellValue::number(decimalOf("1E15")),
         "h:mm", "###########"},
        {"days under an elapsed code", CellValue::number(decimalOf("1.5")), "[h]:mm:ss",
         "36:00:00"},
        {"duration under General",
         CellValue::duration(zedaridev::Duration::fromMilliseconds(5'400'000)), "General",
         "1:30:00"},
        {"date-time under General", CellValue::date(dateTime(2024, 3, 5, 13, 5, 9)), "General",
         "2024-03-05"},
        {"time under General", CellValue::time(TimeOfDay{13, 5, 9, 0}), "General", "13:05:09"},
        {"time under a date code", CellValue::time(TimeOfDay{6, 0, 0, 0}), "yyyy-mm-dd hh:mm",
         "1899-12-30 06:00"},
        {"integer 1 and number 1 alike", CellValue::number(decimalOf("1")), "0.0", "1.0"},
        {"long decimal under General", CellValue::number(decimalOf("0.33333333333333331")),
         "General", "0.333333333"},
        // The 1900 system's calendar has a 29 February 1900, which the seconds may round into.
        {"serial 59 rounded into 29 February", CellValue::number(decimalOf("59.9999995")),
         "ddd d mmm hh:mm:ss.0", "Wed 29 Feb 00:00:00.0"},
        {"date value on the 1900 calendar", CellValue::date(dateTime(1900, 1, 2, 6)),
         "dddd yyyy-mm-dd", "Monday 1900-01-02"},
        {"date value past the 29 February", CellValue::date(dateTime(1900, 3, 1)), "dddd",
         "Thursday"},
        {"serial 60 rounded into March", CellValue::number(decimalOf("60.9999995")),
         "ddd d mmm hh:mm:ss.0", "Thu 1 Mar 00:00:00.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Formatter::displayText(c.value, c.format, epoch), c.text);
        // The cached answer is the same text.
        EXPECT_EQ(Formatter::displayText(c.value, c.format, epoch), c.text);
    }
    // Serial 0 is a real date in the 1904 system, the epoch itself.
    EXPECT_EQ(Formatter::displayText(CellValue::integer(0), "yyyy-mm-dd", DateEpoch::system1904()),
              "1904-01-01");
    // The 1904 system's early days are on the common calendar.
    EXPECT_EQ(
        Formatter::displayText(CellValue::integer(2), "ddd yyyy-mm-dd", DateEpoch::system1904()),
        "Sun 1904-01-03");
}

TEST(ExcelFormulaTextFormatterDisplay, EndsTheCalendarOnItsLastDayInEitherEpoch) {
    struct Case {
        std::string_view name;
        CellValue value;
        std::string_view format;
        DateEpoch epoch;
        // Whether the value has no text under this code and epoch, in which case pastCalendarText
        // stands in for it.
        bool past;
    };
    // The epochs lie 1,462 days apart, so the last day, 9999-12-31, is 2,958,465 in one system and
    // 2,958,465 - 1,462 = 2,957,003 in the other. An elapsed code counts hours and needs no
    // calendar, so the day after still shows under [h]. Its own limit comes from the count of
    // seconds: 1E+15 days times 86,400 is 8.64E+19, beyond 2^63, which is about 9.22E+18.
    const Case cases[] = {
        {"last day", CellValue::integer(2'958'465), "yyyy", DateEpoch::system1900(), false},
        {"day after", CellValue::integer(2'958'466), "yyyy", DateEpoch::system1900(), true},
        {"last day from 1904", CellValue::integer(2'957'003), "yyyy", DateEpoch::system1904(),
         false},
        {"day after from 1904", CellValue::integer(2'957'004), "yyyy", DateEpoch::system1904(),
         true},
        {"far before the epoch", CellValue::integer(-3'000'000), "yyyy", DateEpoch::system1900(),
         true},
        {"under an elapsed code", CellValue::integer(2'958'466), "[h]", DateEpoch::system1900(),
         false},
        {"2^63 seconds under an elapsed code", CellValue::number(1e15), "[h]:mm",
         DateEpoch::system1900(), true},
        {"under a number code", CellValue::integer(2'958'466), "0", DateEpoch::system1900(),
         false},
        {"date past the last day", CellValue::date(dateTime(10000, 1, 1)), "yyyy",
         DateEpoch::system1900(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Formatter::isPastRange(c.value, c.format, c.epoch), c.past);
        // Compares two truth values, so that a row within the range also fails if it shows the
        // past-calendar text. The predicate and the text have to agree for each row.
        EXPECT_EQ(Formatter::displayText(c.value, c.format, c.epoch) == Formatter::pastCalendarText,
                  c.past);
    }
}

TEST(ExcelFormulaTextFormatterDisplay, KeysDistinguishValueKindCodeAndEpoch) {
    const DisplayKey base{CellValue::integer(1), "0", DateEpoch::system1900()};
    // The parentheses around the braces keep the preprocessor from taking their commas as further
    // macro arguments.
    EXPECT_EQ(base, (DisplayKey{CellValue::integer(1), "0", DateEpoch::system1900()}));
    // Equal keys must hash alike or a lookup would miss the stored text. Unequal keys may share a
    // hash, so the hashes of the keys below are not compared.
    EXPECT_EQ(base.hash(),
              (DisplayKey{CellValue::integer(1), "0", DateEpoch::system1900()}.hash()));
    // The same quantity as an integer and as a decimal number makes two keys, although both can
    // render to the same text.
    EXPECT_NE(base, (DisplayKey{CellValue::number(decimalOf("1")), "0", DateEpoch::system1900()}));
    EXPECT_NE(base, (DisplayKey{CellValue::integer(1), "0.0", DateEpoch::system1900()}));
    EXPECT_NE(base, (DisplayKey{CellValue::integer(1), "0", DateEpoch::system1904()}));
    // The last member is left at its default in base; setting it alone is enough to make another
    // key.
    EXPECT_NE(base, (DisplayKey{CellValue::integer(1), "0", DateEpoch::system1900(), true}));
}

// The widest General text is cached beside the standard-width one under the same value and
// code; each call gets its own, in either order.
TEST(ExcelFormulaTextFormatterDisplay, FittingTextGivesNumbersUnderGeneralTheirWidestText) {
    const DateEpoch epoch = DateEpoch::system1900();
    struct Case {
        std::string_view name;
        CellValue value;
        std::string_view format;
        // The text, and a flag that is true in the rows where a number is shown by a General
        // section. Rows that leave the flag out expect its default.
        Formatter::FittingText fitting;
        std::string_view display;
    };
    // Literal text counts as part of a General section, so \"Down 1234.5678\" is flagged too.
    // There both texts agree because the number needs no more than eleven characters, while a
    // third shows fifteen digits in one and nine in the other.
    const Case cases[] = {
        {"a third under General", CellValue::number(decimalOf("0.3333333333333333")), "General",
         {"0.333333333333333", true}, "0.333333333"},
        {"fourteen digits", CellValue::integer(12'345'678'901'234), "General",
         {"12345678901234", true}, "1.23457E+13"},
        {"a General section with text", CellValue::number(decimalOf("-1234.5678")),
         "\"Up \"General;\"Down \"General", {"Down 1234.5678", true}, "Down 1234.5678"},
        {"a fixed code", CellValue::number(decimalOf("0.3333333333333333")), "0.00", {"0.33"},
         "0.33"},
        {"a serial under a date code", CellValue::integer(45'678), "yyyy-mm-dd", {"2025-01-21"},
         "2025-01-21"},
        {"a text", CellValue::text("abc"), "General", {"abc"}, "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The calls alternate so that each kind of text is asked for right after the other has
        // been stored. If the two shared a cache entry, the second or the third check would get
        // the wrong text.
        EXPECT_EQ(Formatter::fittingText(c.value, c.format, epoch), c.fitting);
        EXPECT_EQ(Formatter::displayText(c.value, c.format, epoch), c.display);
        EXPECT_EQ(Formatter::fittingText(c.value, c.format, epoch), c.fitting);
    }
    EXPECT_EQ(Formatter::fittingText(std::nullopt, "General", epoch), Formatter::FittingText{});
}

TEST(ExcelFormulaTextFormatterDisplay, EmptiesTheCacheWholeWhenFull) {
    const DateEpoch epoch = DateEpoch::system1900();
    // The literal in the code sets these keys apart from those of the other tests in this file, so
    // each new n is a new entry.
    const std::string code = "0.0\"cache\"";
    const auto render = [&](std::int64_t n) {
        return Formatter::displayText(CellValue::integer(n), code, epoch);
    };
    // Fill the cache to its capacity with keys of our own, whatever it held before.
    std::int64_t next = 0;
    // Each call adds one entry, so the count arrives at the capacity exactly and does not jump
    // past it.
    while (Formatter::displayCacheCount() < Formatter::displayCacheCapacity)
        render(next++);
    ASSERT_EQ(Formatter::displayCacheCount(), Formatter::displayCacheCapacity);
    // next was not rendered by the loop, which stops after the increment. Its key is therefore
    // new, and storing it in a full cache empties the cache first.
    EXPECT_EQ(render(next), std::to_string(next) + ".0cache");
    // The entry just stored is the only one left; dropping a single old entry would have kept the
    // count at the capacity.
    EXPECT_EQ(Formatter::displayCacheCount(), 1u);
    // An earlier key is rendered again, to the same text.
    EXPECT_EQ(render(0), "0.0cache");
    // Rising to 2 proves that key 0 had gone and was stored again, since a cached answer would
    // leave the count at 1.
    EXPECT_EQ(Formatter::displayCacheCount(), 2u);
}

TEST(ExcelFormulaTextFormatterColor, ReadsTheColourOfTheChosenSection) {
    struct Case {
        std::string_view name;
        std::optional<CellValue> value;
        std::string_view format;
        // Six hexadecimal digits for red, green and blue, or empty when the value takes no colour
        // from the code.
        std::optional<std::string> color;
    };
    // The colour comes from the section that the value selects, not from the first one that names
    // a colour: 5 under \"0;[Red]-0\" has none and -5 is red. Of two colours in one section the
    // first counts. 1 January 2024 is serial 45,292 in the 1900 system, so it just fails [<45292]
    // and takes the red second section. A number under \"[Red]@\" and a text under \"[Red]0\" stay
    // without a colour, because neither section is meant for that kind of value, and a Boolean has
    // none either.
    const Case cases[] = {
        {"negative section", CellValue::integer(-5), "0;[Red]-0", "FF0000"},
        {"positive section", CellValue::integer(5), "0;[Red]-0", std::nullopt},
        {"green", CellValue::integer(5), "[Green]0", "00FF00"},
        {"number under a text code", CellValue::integer(5), "[Red]@", std::nullopt},
        {"section past the conditions", CellValue::integer(5),
         "[>=100][Red]0;[<0][Blue]0;0.00", std::nullopt},
        {"negative section by its condition", CellValue::integer(-3),
         "[>=100][Red]0;[<0][Blue]0;0.00", "0000FF"},
        {"indexed colour", CellValue::integer(5), "[Color10]0", std::nullopt},
        {"any case", CellValue::integer(5), "[BLUE]0", "0000FF"},
        {"condition after a colour", CellValue::integer(50), "[Magenta][>10]0;[Cyan]0",
         "FF00FF"},
        {"condition of a later section", CellValue::integer(-5), "[Cyan]0;[<0][Magenta]0",
         "FF00FF"},
        {"condition after a colour, later section", CellValue::integer(150),
         "[Red][<=100]0;[Blue][>100]0", "0000FF"},
        {"first of two", CellValue::integer(1), "[Yellow][White]0", "FFFF00"},
        {"zero section", CellValue::integer(0), "0;0;[Black]0", "000000"},
        {"formula cache", CellValue::formula("A1", zedaridev::SheetFormat::xlsx,
                                             CellValue::integer(-1)),
         "0;[Red]0", "FF0000"},
        // A text takes its own section's colour; before, every text was drawn uncoloured.
        {"text", CellValue::text("x"), "[Magenta]@", "FF00FF"},
        {"text with literal text", CellValue::text("x"), "[Red]@\" x\"", "FF0000"},
        {"text in the fourth section", CellValue::text("x"), "[Blue]0;0;0;[Red]@", "FF0000"},
        {"text in a second section with an @", CellValue::text("x"), "[Blue]0;[Red]@", "FF0000"},
        {"text under a code without a text section", CellValue::text("x"), "[Red]0",
         std::nullopt},
        {"formula's cached text", CellValue::formula("A1", zedaridev::SheetFormat::xlsx,
                                                     CellValue::text("x")),
         "0;0;0;[Cyan]@", "00FFFF"},
        // A date takes the colour of its serial number's section; before, dates were drawn
        // uncoloured.
        {"date", CellValue::date(dateTime(2024, 1, 1)), "[Red]yyyy", "FF0000"},
        {"date past a condition", CellValue::date(dateTime(2024, 1, 1)),
         "[Blue][<45292]yyyy;[Red]yyyy", "FF0000"},
        {"formula's cached date", CellValue::formula("A1", zedaridev::SheetFormat::xlsx,
                                                     CellValue::date(dateTime(2024, 1, 1))),
         "[Green]m/d/yyyy", "00FF00"},
        {"Boolean", CellValue::boolean(true), "[Red]0", std::nullopt},
        {"no value", std::nullopt, "[Red]0", std::nullopt},
        {"no bracket", CellValue::integer(1), "0", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The epoch matters for dates, which are turned into serial numbers before the conditions
        // are tested.
        EXPECT_EQ(Formatter::color(c.value, c.format, DateEpoch::system1900()), c.color);
    }
}

} // namespace
} // namespace excelengine
