/*
 * Checks the font value and, at the end, the alignment value: their defaults, equality and hashing
 * of fonts, and the conversion between enumerators and their raw text. Many font fields are
 * optional, and the tests hold that an absent field differs from a present one, even if the
 * present one is 0 or baseline. Parsing is strict about case and returns an absent value for text
 * it does not know.
 */
#include "ZedarIdev/styles/Font.h"

#include "ZedarIdev/styles/Alignment.h"

#include <gtest/gtest.h>

using namespace zedaridev;

TEST(Font, DefaultNamesColourFamilyAndScheme) {
    const Font &font = Font::defaultFont();
    EXPECT_EQ(font.name, "Calibri");
    EXPECT_EQ(font.size, 11.0);
    EXPECT_FALSE(font.bold || font.italic || font.strikethrough);
    EXPECT_EQ(font.underline, std::nullopt);
    // The default colour is a reference to theme index 1 with no tint, not a fixed RGB value.
    EXPECT_EQ(font.color, Color::theme(1, 0.0));
    EXPECT_EQ(font.family, 2);
    EXPECT_EQ(font.scheme, Font::Scheme::minor);
    EXPECT_EQ(font.verticalAlignment, std::nullopt);
    EXPECT_EQ(font.charset, std::nullopt);

    // Built from the seven main fields only, the same face is not the default font.
    const Font plain{"Calibri", 11.0, false, false, std::nullopt, false, std::nullopt};
    // The name and size match, but colour, family and scheme are absent here and set in the
    // default font. Code that wants the default font must take it from defaultFont rather than
    // rebuild it from a name and size.
    EXPECT_NE(plain, font);
    EXPECT_EQ(plain.family, std::nullopt);
    EXPECT_EQ(plain.scheme, std::nullopt);
}

TEST(Font, EqualityAndHashFollowValues) {
    const std::hash<Font> hash;
    Font a = Font::defaultFont();
    Font b = Font::defaultFont();
    // Equal numbers with different bits, so the hash must not depend on the sign of zero.
    a.size = 0.0;
    b.size = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));

    // Each field counts, and an absent field differs from a present one.
    struct Case {
        std::string_view name;
        void (*change)(Font &);
    };
    // Each case starts from a fresh default font and changes one field, so a failure points to
    // that field. Charset 0 and baseline check that a present value is not treated like the absent
    // one in the default font.
    const Case cases[] = {
        {"no size", [](Font &f) { f.size.reset(); }},
        {"charset 0", [](Font &f) { f.charset = 0; }},
        {"family absent", [](Font &f) { f.family.reset(); }},
        {"underline single", [](Font &f) { f.underline = Font::Underline::single; }},
        {"baseline", [](Font &f) { f.verticalAlignment = Font::VerticalAlignment::baseline; }},
        {"name lower case", [](Font &f) { f.name = "calibri"; }},
        {"struck", [](Font &f) { f.strikethrough = true; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Font changed = Font::defaultFont();
        c.change(changed);
        EXPECT_NE(changed, Font::defaultFont());
        // A hash may collide in general, so this is stricter than hash containers need. It shows
        // that the changed field takes part in the hash.
        EXPECT_NE(hash(changed), hash(Font::defaultFont()));
    }
}

TEST(Font, RawTexts) {
    EXPECT_EQ(Font::underlineFromString("double"), Font::Underline::doubleLine);
    EXPECT_EQ(toString(Font::Underline::doubleLine), "double");
    EXPECT_EQ(Font::underlineFromString("doubleAccounting"), Font::Underline::doubleAccounting);
    // Having no underline is expressed by an absent value, so "none" does not parse to an
    // enumerator.
    EXPECT_EQ(Font::underlineFromString("none"), std::nullopt);
    // Walking the published list avoids casting numbers to the enum, but a scheme missing from
    // that list would not be tested.
    for (Font::Scheme scheme : Font::allSchemes)
        EXPECT_EQ(Font::schemeFromString(toString(scheme)), scheme);
    EXPECT_EQ(Font::schemeFromString("Minor"), std::nullopt);
    for (Font::VerticalAlignment alignment : Font::allVerticalAlignments)
        EXPECT_EQ(Font::verticalAlignmentFromString(toString(alignment)), alignment);
    // This fixes the order of the list as well as the text: superscript must stay at index 1.
    EXPECT_EQ(toString(Font::allVerticalAlignments[1]), "superscript");
}

TEST(Alignment, DefaultAndRawTexts) {
    const Alignment &alignment = Alignment::defaultAlignment();
    EXPECT_EQ(alignment, Alignment{});
    // Both directions are absent by default. That is a different state from Horizontal::general,
    // which is an enumerator with its own text.
    EXPECT_FALSE(alignment.horizontal || alignment.vertical);
    EXPECT_FALSE(alignment.wrapsText || alignment.shrinksToFit);
    EXPECT_EQ(alignment.indent, 0);
    EXPECT_EQ(alignment.textRotation, 0);

    EXPECT_EQ(Alignment::horizontalFromString("centerContinuous"),
              Alignment::Horizontal::centerContinuous);
    EXPECT_EQ(toString(Alignment::Horizontal::general), "general");
    // Unknown text is reported as absent and is not mapped to a near match: "Center" fails on case
    // alone, and "middle" fails below although center exists.
    EXPECT_EQ(Alignment::horizontalFromString("Center"), std::nullopt);
    EXPECT_EQ(Alignment::verticalFromString("distributed"), Alignment::Vertical::distributed);
    EXPECT_EQ(toString(Alignment::Vertical::center), "center");
    EXPECT_EQ(Alignment::verticalFromString("middle"), std::nullopt);
}
