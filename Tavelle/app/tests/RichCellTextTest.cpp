/*
 * Tests the conversion between a cell's rich text, held as a list of runs, and the QTextDocument
 * it is edited in. makeAttributedText fills a document from runs over a cell format and
 * documentTextRuns reads the runs back, so several tests make that round trip and compare.
 * appendTextRun and restyleTextRuns work on run lists alone and are called without a document.
 * Colours get the closest look: a theme colour must survive the trip although the document
 * displays the cell's colour in its place.
 */
#include "Tavelle/app/RichCellText.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavelle::appendTextRun;
using tavelle::documentTextRuns;
using tavelle::makeAttributedText;
using tavelle::restyleTextRuns;
using tavelle::TextRange;
using zedaridev::Color;
using zedaridev::Font;
using zedaridev::Hyperlink;
using zedaridev::TextRun;

// Arial 12 differs from cellFormat's Calibri 11 in both name and size, so a check can tell a run's
// own font from one taken from the cell.
Font fontWith(std::optional<Color> color, bool bold = false) {
    return Font("Arial", 12, bold, false, std::nullopt, false, std::move(color));
}

/// The cell's typing format: Calibri 11 in blue.
QTextCharFormat cellFormat() {
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Calibri")});
    format.setFontPointSize(11);
    format.setForeground(QColor(0, 0, 255));
    return format;
}

/// The format of the character at `position` of the document.
QTextCharFormat formatAt(const QTextDocument &document, int position) {
    // QTextCursor takes a non-const document, hence the cast; the cursor only moves and reads, so
    // the document stays unchanged.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // charFormat describes the character before the cursor, so reading character 0 means standing
    // at position 1.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

TEST(RichCellText, RunsReadBackAsTheModelHoldsThem) {
    const Hyperlink link{"https://example.org", "tip", "shown", false};
    struct Case {
        const char *name;
        TextRun run;
        /// The run read back.
        TextRun expected;
    };
    const Case cases[] = {
        {"rgb colour read back exactly, alpha and all",
         {"green", fontWith(Color::rgb("FF00B050")), std::nullopt},
         {"green", fontWith(Color::rgb("FF00B050")), std::nullopt}},
        {"theme colour and tint kept",
         {"theme", fontWith(Color::theme(4, -0.25)), std::nullopt},
         {"theme", fontWith(Color::theme(4, -0.25)), std::nullopt}},
        {"indexed and automatic kept",
         {"auto", fontWith(Color::automatic(), true), std::nullopt},
         {"auto", fontWith(Color::automatic(), true), std::nullopt}},
        {"absent colour stays absent over the cell's foreground",
         {"plain", fontWith(std::nullopt), std::nullopt},
         {"plain", fontWith(std::nullopt), std::nullopt}},
        {"hyperlink carried",
         {"link", fontWith(std::nullopt), link},
         {"link", fontWith(std::nullopt), link}},
        {"no font takes the cell's",
         {"bare", std::nullopt, std::nullopt},
         {"bare", Font("Calibri", 11, false, false, std::nullopt, false, std::nullopt),
          std::nullopt}},
        {"any underline reads back single",
         {"under",
          Font("Arial", 12, false, true, Font::Underline::doubleAccounting, true, std::nullopt),
          std::nullopt},
         {"under", Font("Arial", 12, false, true, Font::Underline::single, true, std::nullopt),
          std::nullopt}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        makeAttributedText(document, {c.run}, cellFormat());
        const auto runs = documentTextRuns(document);
        // A wrong count ends the test here, since runs[0] below would read past the end of an
        // empty list.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], c.expected);
    }
}

TEST(RichCellText, ShowsRgbColoursAndLeavesOthersToTheCell) {
    QTextDocument document;
    makeAttributedText(document,
                       {{"ab", fontWith(Color::rgb("FF00B050")), std::nullopt},
                        {"cd", fontWith(Color::theme(1)), std::nullopt},
                        {"ef", std::nullopt, std::nullopt},
                        {"gh", fontWith(Color::rgb("zz")), std::nullopt}},
                       cellFormat());
    // The string reads as alpha, red, green, blue: FF is opaque, then 00, B0 and 50 give 0, 176
    // and 80.
    EXPECT_EQ(formatAt(document, 0).foreground().color(), QColor(0, 176, 80));
    // Positions 2, 4 and 6 start the runs "cd", "ef" and "gh". A theme colour, no font at all and
    // a colour text that is not hex each leave the cell's blue in place.
    EXPECT_EQ(formatAt(document, 2).foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(formatAt(document, 4).foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(formatAt(document, 4).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Calibri")});
    EXPECT_EQ(formatAt(document, 6).foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(formatAt(document, 0).fontPointSize(), 12);
}

TEST(RichCellText, TypedTextBecomesARunWithItsForeground) {
    std::vector<TextRun> runs;
    QTextCharFormat typed = cellFormat();
    typed.setForeground(QColor(0x12, 0x34, 0x56));
    appendTextRun(typed, QStringLiteral("x"), runs);
    ASSERT_EQ(runs.size(), 1u);
    // The foreground is opaque, so FF goes in front of the bytes 12, 34 and 56.
    EXPECT_EQ(runs[0].font->color, Color::rgb("FF123456"));
    EXPECT_EQ(runs[0].font->name, "Calibri");
}

TEST(RichCellText, EqualNeighboursMergeAndLineBreaksStayInTheirRun) {
    QTextDocument document;
    const Font bold = fontWith(std::nullopt, true);
    makeAttributedText(document,
                       {{"one\ntwo", bold, std::nullopt},
                        {"three", bold, std::nullopt},
                        {"😀four", fontWith(Color::indexed(10)), std::nullopt}},
                       cellFormat());
    // The length checked at the end counts 7 units for the first run, 5 for the second and 2 + 4
    // for the third. characterCount also counts the closing paragraph separator, which is why one
    // is taken off.
    const auto runs = documentTextRuns(document);
    // The first two runs have equal fonts and no link, so they merge; the third has another font
    // and stays apart.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "one\ntwothree");
    EXPECT_EQ(runs[1].text, "😀four");
    EXPECT_EQ(runs[1].font->color, Color::indexed(10));
    // The emoji is two UTF-16 units, as the editor counts them.
    EXPECT_EQ(document.characterCount() - 1, 7 + 5 + 6);
}

TEST(RichCellText, RestyleSplitsOnlyTheCoveredText) {
    // A run without a font of its own starts from this one when it is restyled, so "cd" in the
    // first case becomes bold Calibri 11.
    const Font base("Calibri", 11, false, false, std::nullopt, false, std::nullopt);
    const auto makeBold = [](zedaridev::CellStyle &style) { style.font.bold = true; };
    Font baseBold = base;
    baseBold.bold = true;
    const Font arial = fontWith(Color::rgb("FFFF0000"));
    Font arialBold = arial;
    arialBold.bold = true;
    struct Case {
        const char *name;
        std::vector<TextRun> runs;
        // Start and length, both in UTF-16 units: {2, 2} over "abcdef" covers "cd", and over two
        // emoji and an "x" it covers the second emoji.
        TextRange selection;
        // Text outside the selection keeps its run as it was, even when the font is absent; `base`
        // is filled in only where the change applies.
        std::vector<TextRun> expected;
    };
    const Case cases[] = {
        {"inside one run",
         {{"abcdef", std::nullopt, std::nullopt}},
         {2, 2},
         {{"ab", std::nullopt, std::nullopt},
          {"cd", baseBold, std::nullopt},
          {"ef", std::nullopt, std::nullopt}}},
        {"a whole run",
         {{"ab", arial, std::nullopt}, {"cd", std::nullopt, std::nullopt}},
         {0, 2},
         {{"ab", arialBold, std::nullopt}, {"cd", std::nullopt, std::nullopt}}},
        {"across two runs",
         {{"abc", arial, std::nullopt}, {"def", std::nullopt, std::nullopt}},
         {2, 2},
         {{"ab", arial, std::nullopt},
          {"c", arialBold, std::nullopt},
          {"d", baseBold, std::nullopt},
          {"ef", std::nullopt, std::nullopt}}},
        {"astral characters count two units",
         {{"😀😀x", std::nullopt, std::nullopt}},
         {2, 2},
         {{"😀", std::nullopt, std::nullopt},
          {"😀", baseBold, std::nullopt},
          {"x", std::nullopt, std::nullopt}}},
        {"empty selection", {{"abc", arial, std::nullopt}}, {1, 0}, {{"abc", arial, std::nullopt}}},
        {"no runs", {}, {0, 3}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Across two runs, {2, 2} takes "c" from "abc" and "d" from "def", so two runs become
        // four. A length of 0 splits nothing, and a range over no runs gives no runs.
        EXPECT_EQ(restyleTextRuns(c.runs, c.selection, base, makeBold), c.expected);
    }
}

} // namespace
