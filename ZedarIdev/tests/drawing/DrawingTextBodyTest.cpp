/*
 * Checks how a `DrawingTextBody` turns raw attribute text into typed values and joins its runs
 * into plain text. Insets, vertical anchoring and paragraph alignment are read from string
 * attributes on request, and text that does not match exactly yields no value instead of a default
 * or an error. Text is collected from runs into paragraphs and from paragraphs into the body. The
 * last test changes one detail at a time in copies to show that equality and hashing reach down to
 * the runs.
 */
#include "ZedarIdev/drawing/DrawingTextBody.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using namespace zedaridev;

namespace {

using Run = DrawingTextBody::Run;
using Paragraph = DrawingTextBody::Paragraph;

// Fills in the kind and text and leaves the other fields empty. The initializer is positional, so
// it has to follow the order of the fields in `Run`.
Run run(Run::Kind kind, std::string text) {
    return Run{std::move(kind), std::move(text), std::nullopt, std::nullopt,
               std::nullopt,    std::nullopt,    {},           std::nullopt,
               std::nullopt};
}

} // namespace

TEST(DrawingTextBody, ReadsEachInsetOnItsOwn) {
    // With no attributes present, the insets equal a default-constructed `Insets`.
    EXPECT_EQ(DrawingTextBody().insets(), DrawingTextBody::Insets());

    struct Case {
        std::string_view name;
        std::string text;
        std::optional<std::int64_t> value;
    };
    // The whole text must be one optional sign followed by digits, with no spaces around it.
    // 9223372036854775807 is the largest 64-bit value, and one more gives no value instead of
    // being clamped. The smallest value has a magnitude one above the largest, so a reader that
    // parsed the digits as a positive number and then negated it would fail on it.
    const Case cases[] = {
        {"plain", "91440", 91'440},
        {"plus sign", "+12", 12},
        {"minus sign", "-5", -5},
        {"zero", "0", 0},
        {"largest", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"smallest", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"past 64 bits", "9223372036854775808", std::nullopt},
        {"empty", "", std::nullopt},
        {"lone plus", "+", std::nullopt},
        {"lone minus", "-", std::nullopt},
        {"two signs", "+-5", std::nullopt},
        {"fraction", "12.5", std::nullopt},
        {"leading space", " 12", std::nullopt},
        {"trailing space", "12 ", std::nullopt},
        {"exponent", "1e3", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The value goes into one inset at a time; the others hold a readable number, so a
        // mix-up of the four names shows.
        const char *names[] = {"lIns", "rIns", "tIns", "bIns"};
        for (int which = 0; which < 4; ++which) {
            DrawingTextBody body;
            // The four names first get 100 to 103, and the tested one is overwritten afterwards.
            // With `which` at 2, `tIns` holds the case's text while the others keep 100, 101 and
            // 103.
            for (int other = 0; other < 4; ++other)
                body.attributes[names[other]] = std::to_string(100 + other);
            body.attributes[names[which]] = c.text;
            const DrawingTextBody::Insets insets = body.insets();
            // The order here must match `names`, because the loop below pairs the two arrays by
            // index.
            const std::optional<std::int64_t> got[] = {insets.left, insets.right, insets.top,
                                                       insets.bottom};
            // Only the tested inset may come back empty. An unreadable value in one attribute must
            // not clear the other three.
            for (int other = 0; other < 4; ++other)
                EXPECT_EQ(got[other], other == which ? c.value : 100 + other) << names[other];
        }
    }
}

TEST(DrawingTextBody, ReadsAnchoringAndParagraphAlignmentExactly) {
    using H = Alignment::Horizontal;
    using V = Alignment::Vertical;
    struct Case {
        std::optional<std::string> text;
        std::optional<V> vertical;
        std::optional<H> horizontal;
    };
    // Each text is tried both as a body anchor and as a paragraph alignment. "t" and "b" have a
    // meaning only vertically, "l" and "r" only horizontally, while "ctr", "just" and "dist" work
    // for both. Another letter case or a longer word such as "center" gives no value.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"t", V::top, std::nullopt},
        {"l", std::nullopt, H::left},
        {"ctr", V::center, H::center},
        {"b", V::bottom, std::nullopt},
        {"r", std::nullopt, H::right},
        {"just", V::justify, H::justify},
        {"dist", V::distributed, H::distributed},
        {"CTR", std::nullopt, std::nullopt},
        {"center", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"justLow", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        DrawingTextBody body;
        Paragraph paragraph;
        // The first case leaves the attribute out altogether, which is a different input from the
        // empty string tested later, though both give no alignment.
        if (c.text) {
            body.attributes["anchor"] = *c.text;
            paragraph.attributes["algn"] = *c.text;
        }
        // The other element's attribute name is never read.
        body.attributes["algn"] = "ctr";
        paragraph.attributes["anchor"] = "ctr";
        EXPECT_EQ(body.verticalAlignment(), c.vertical);
        EXPECT_EQ(paragraph.alignment(), c.horizontal);
    }
}

TEST(DrawingTextBody, JoinsRunsAndParagraphs) {
    Paragraph paragraph;
    // Runs are joined without a separator. The newline in the result comes from the line break's
    // own text, and a field contributes its text like an ordinary run.
    paragraph.runs = {run(Run::Kind::text(), "A"), run(Run::Kind::lineBreak(), "\n"),
                      run(Run::Kind::field(), "B")};
    EXPECT_EQ(paragraph.text(), "A\nB");

    DrawingTextBody body;
    EXPECT_EQ(body.text(), "");
    body.paragraphs = {paragraph, paragraph};
    EXPECT_EQ(body.text(), "A\nB\nA\nB");
    // Paragraphs are joined by a newline between them, not after each one. Three paragraphs give
    // two separators, so empty ones at both ends leave a newline at the start and at the end,
    // while a body without paragraphs gives empty text.
    body.paragraphs = {Paragraph(), paragraph, Paragraph()};
    EXPECT_EQ(body.text(), "\nA\nB\n");
}

TEST(DrawingTextBody, EqualityAndHashCoverEveryLevel) {
    const std::hash<DrawingTextBody> hash;
    DrawingTextBody body;
    body.attributes = {{"lIns", "0"}, {"anchor", "t"}};
    body.paragraphs = {Paragraph{{run(Run::Kind::text(), "x")}, {{"algn", "l"}}}};
    DrawingTextBody same = body;
    EXPECT_EQ(same, body);
    EXPECT_EQ(hash(same), hash(body));

    DrawingTextBody otherKind = body;
    // Each copy below differs from `body` in one place: a run's kind, a run's attribute, a run's
    // field type or a paragraph's attribute. If copies shared their paragraphs, the edits would
    // reach `body` too and the inequality checks would fail.
    otherKind.paragraphs[0].runs[0].kind = Run::Kind{"custom"};
    DrawingTextBody otherRunAttribute = body;
    otherRunAttribute.paragraphs[0].runs[0].attributes["b"] = "1";
    DrawingTextBody otherField = body;
    otherField.paragraphs[0].runs[0].fieldType = "slidenum";
    DrawingTextBody otherParagraph = body;
    otherParagraph.paragraphs[0].attributes["algn"] = "r";
    for (const DrawingTextBody *changed :
         {&otherKind, &otherRunAttribute, &otherField, &otherParagraph}) {
        EXPECT_NE(*changed, body);
        // The hash has to take in nested runs and their attribute maps. Leaving one level out
        // would still be legal for a hash, but this test rejects it.
        EXPECT_NE(hash(*changed), hash(body));
    }
}
