/*
 * Pins down the exact XML and text that the small rich text helpers return. The phonetic tests
 * share one pattern: a guide goes in together with a StyleRegistry, and the fontId that comes out
 * is an index into that registry, so a call can add a font to it.
 */
#include "DovevADAZ/writer/RichTextXML.h"

#include "DovevADAZ/writer/StyleRegistry.h"
#include "ZedarIdev/codec/SheetError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Font;
using zedaridev::Hyperlink;
using zedaridev::PhoneticText;

// Spaces and U+3000 count only at the ends of the text, while a tab or line feed counts anywhere.
// A carriage return or no-break space alone does not, so "\r\n" is true only through its line
// feed.
TEST(NeedsSpacePreserve, FollowsTheSpaceRule) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},         {"plain", false}, {" lead", true},    {"trail ", true},
        {"a\nb", true},      {"a\tb", true},   {"\u3000x", true},  {"x\u3000", true},
        {"a\u3000b", false}, {"x\r", false},   {"\u00a0x", false}, {"\r\n", true},
    };
    for (const auto &[text, needs] : cases)
        EXPECT_EQ(needsSpacePreserve(text), needs) << testing::PrintToString(text);
}

TEST(PhoneticXML, WritesRunsThenProperties) {
    StyleRegistry registry;
    EXPECT_EQ(phoneticXML(std::nullopt, registry), "");

    PhoneticText guide;
    guide.kind = PhoneticText::Kind::hiragana;
    guide.alignment = PhoneticText::Alignment::distributed;
    // Offsets below zero are written as 0: the start -3 gives sb="0" and the end -1 gives eb="0",
    // even though that run starts at 6.
    guide.runs = {{" lead", -3, 2},
                  {"a\tb", 2, 4},
                  {"x\u3000", 4, 5},
                  {"plain&", 5, 6},
                  {std::string("c\x02", 2), 6, -1}};
    EXPECT_EQ(phoneticXML(guide, registry),
              "<rPh sb=\"0\" eb=\"2\"><t xml:space=\"preserve\"> lead</t></rPh>"
              "<rPh sb=\"2\" eb=\"4\"><t xml:space=\"preserve\">a&#9;b</t></rPh>"
              "<rPh sb=\"4\" eb=\"5\"><t xml:space=\"preserve\">x\u3000</t></rPh>"
              "<rPh sb=\"5\" eb=\"6\"><t>plain&amp;</t></rPh>"
              "<rPh sb=\"6\" eb=\"0\"><t>c_x0002_</t></rPh>"
              "<phoneticPr fontId=\"0\" type=\"hiragana\" alignment=\"distributed\"/>");

    // With no runs, the properties element is still written, with the default kind and alignment.
    PhoneticText noRuns;
    EXPECT_EQ(phoneticXML(noRuns, registry),
              "<phoneticPr fontId=\"0\" type=\"fullwidthKatakana\" alignment=\"left\"/>");
}

TEST(PhoneticXML, RegistersANewFont) {
    StyleRegistry registry;
    const std::size_t fontsBefore = registry.fonts().size();
    PhoneticText guide;
    guide.font = Font("MS PGothic", 6.0, false, false, std::nullopt, false, std::nullopt);
    // A new font goes to the end of the registry, so its id is the count taken beforehand.
    const std::string expected = "<phoneticPr fontId=\"" + std::to_string(fontsBefore)
                                 + "\" type=\"fullwidthKatakana\" alignment=\"left\"/>";
    EXPECT_EQ(phoneticXML(guide, registry), expected);
    EXPECT_EQ(registry.fonts().size(), fontsBefore + 1);
    EXPECT_EQ(phoneticXML(guide, registry), expected); // the same font again: no new entry
    EXPECT_EQ(registry.fonts().size(), fontsBefore + 1);
}

// Links are compared whole: the same target with a tooltip or the internal flag is a different
// link and stays. Those left keep their order.
TEST(HyperlinksExcept, DropsEveryEqualLink) {
    const Hyperlink a{"https://a", std::nullopt, std::nullopt, false};
    const Hyperlink b{"https://b", std::nullopt, std::nullopt, false};
    const Hyperlink aTooltip{"https://a", "tip", std::nullopt, false};
    const Hyperlink aInternal{"https://a", std::nullopt, std::nullopt, true};
    EXPECT_EQ(hyperlinksExcept({a, b, a}, a), std::vector<Hyperlink>{b});
    EXPECT_EQ(hyperlinksExcept({a, aTooltip, aInternal, b}, a),
              (std::vector<Hyperlink>{aTooltip, aInternal, b}));
    EXPECT_TRUE(hyperlinksExcept({}, a).empty());
}

TEST(ErrorText, BareMessageOnlyForAnInvalidWorkbook) {
    EXPECT_EQ(errorText(zedaridev::SheetError::invalidWorkbook("x")), "x");
    const auto other = zedaridev::SheetError::ioFailure("disk full");
    EXPECT_EQ(errorText(other), other.description());
    // Shows that description() adds to the bare message, so the check above tells the two forms
    // apart.
    EXPECT_NE(errorText(other), "disk full");
    EXPECT_EQ(errorText(std::runtime_error("plain")), "plain");
}

} // namespace
} // namespace dovevadaz
