/*
 * Exercises the values attached to cells: notes, comment threads, phonetic text, controls and
 * hyperlinks. The tests build small values by hand and check derived text, equality, hashing and
 * the conversion of enumerations to and from their names. Each test makes its own values, so they
 * share no state and can run in any order.
 */
#include "ZedarIdev/cells/CellControl.h"
#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CommentThread.h"
#include "ZedarIdev/cells/Hyperlink.h"
#include "ZedarIdev/cells/PhoneticText.h"

#include <gtest/gtest.h>

using namespace zedaridev;

TEST(CellNote, DefaultBoxAndPlaceholderRecognition) {
    const CellNote note("Check totals", "Ann");
    EXPECT_EQ(note.width, 144);
    EXPECT_EQ(note.height, 79);
    // Changes one field of a copy, so the inequality can come only from the width.
    CellNote wider = note;
    wider.width = 200;
    EXPECT_NE(note, wider);

    struct Case {
        std::string_view text;
        std::string_view author;
        bool placeholder;
    };
    // Either sign is enough: text that begins with the bracketed marker, or an author that begins
    // with "tc=". The last two rows pin the limits: the marker is case-sensitive, and "tc=" later
    // in the author does not count.
    const Case cases[] = {
        {"[Threaded comment] Your version of Excel...", "Ann", true},
        {"anything", "tc={4A2B}", true},
        {"[threaded comment] lower case", "Ann", false},
        {"A plain note", "Ann tc=", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            CellNote(std::string(c.text), std::string(c.author)).isThreadedCommentPlaceholder(),
            c.placeholder);
    }
}

TEST(CommentThread, FlattensRepliesWithAuthors) {
    CommentThread thread("Check", "Opener", std::nullopt);
    EXPECT_EQ(thread.flattenedText(), "Check");
    EXPECT_FALSE(thread.resolved);
    thread.replies.emplace_back("Done", "Reviewer", std::nullopt);
    thread.replies.emplace_back("OK", "Editor", std::nullopt);
    // Replies follow in the order they were added, each after a blank line and with its author in
    // front. The opening comment stands without its author.
    EXPECT_EQ(thread.flattenedText(), "Check\n\nReviewer: Done\n\nEditor: OK");

    CommentThread resolved = thread;
    resolved.resolved = true;
    EXPECT_NE(thread, resolved);
    EXPECT_EQ(resolved.replies, thread.replies);
}

TEST(PhoneticText, FromTextCountsUTF16CodeUnits) {
    // Two characters outside the Basic Multilingual Plane: 8 bytes, 2 scalars, 4 code units.
    const auto phonetic = PhoneticText::fromText("よみ", "\xF0\xA0\x80\x8B\xF0\xA0\x80\x8C",
                                                 PhoneticText::Kind::hiragana,
                                                 PhoneticText::Alignment::center, std::nullopt);
    // Stops the test here if the list is empty, since the next lines index runs[0].
    ASSERT_EQ(phonetic.runs.size(), 1u);
    EXPECT_EQ(phonetic.runs[0].text, "よみ");
    EXPECT_EQ(phonetic.runs[0].lowerBound, 0);
    // The upper bound is exclusive and counts the base text, not the reading: the run covers units
    // 0 to 3.
    EXPECT_EQ(phonetic.runs[0].upperBound, 4);
    // Both base characters lie inside the Basic Multilingual Plane and take one code unit each,
    // hence 2.
    EXPECT_EQ(PhoneticText::fromText("ア", "漢字", PhoneticText::Kind::fullwidthKatakana,
                                     PhoneticText::Alignment::left, std::nullopt)
                  .runs[0]
                  .upperBound,
              2);
}

TEST(CellAnnotations, EnumerationsReadOnlyTheirExactNames) {
    // Going through allKinds makes the round trip cover each listed value, so a kind added to the
    // list without a matching name fails here.
    for (auto kind : CellControl::allKinds)
        EXPECT_EQ(CellControl::kindFromString(CellControl::toString(kind)), kind);
    for (auto kind : PhoneticText::allKinds)
        EXPECT_EQ(PhoneticText::kindFromString(PhoneticText::toString(kind)), kind);
    for (auto alignment : PhoneticText::allAlignments)
        EXPECT_EQ(PhoneticText::alignmentFromString(PhoneticText::toString(alignment)), alignment);
    EXPECT_EQ(CellControl::kindFromString("slider"), CellControl::Kind::slider);
    // Names differing only in case give no value rather than a near match.
    EXPECT_FALSE(CellControl::kindFromString("Slider").has_value());
    EXPECT_FALSE(PhoneticText::kindFromString("Hiragana").has_value());
    EXPECT_EQ(PhoneticText::toString(PhoneticText::Kind::halfwidthKatakana), "halfwidthKatakana");
    EXPECT_EQ(PhoneticText::toString(PhoneticText::Alignment::noControl), "noControl");
    EXPECT_EQ(CellControl::rating(), (CellControl{CellControl::Kind::rating, 0, 5, 1}));
}

TEST(Hyperlink, InternalFlagCountsForEqualityAndLocation) {
    const Hyperlink external{"B2", std::nullopt, std::nullopt, false};
    const Hyperlink internal{"B2", std::nullopt, std::nullopt, true};
    EXPECT_NE(external, internal);
    EXPECT_FALSE(external.internalLocation().has_value());
    EXPECT_EQ(internal.internalLocation(), "B2");
    // Equal links must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<Hyperlink>{}(internal),
              std::hash<Hyperlink>{}(Hyperlink{"B2", std::nullopt, std::nullopt, true}));
}
