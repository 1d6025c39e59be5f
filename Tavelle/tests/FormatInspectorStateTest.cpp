/*
 * Table-driven checks of the logic behind a formatting inspector, run on plain values without any
 * widget. They cover which sections each scope shows and enables, how scope texts are parsed,
 * which typed drafts survive a change of their sources, and how typed numbers are read in a
 * locale. Cases are independent of one another, and a trace with the case name tells which row of
 * a table failed.
 */
#include "Tavelle/panels/FormatInspectorState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace {

using tavelle::InspectorDrafts;
using tavelle::InspectorDraftSources;
using tavelle::InspectorScope;
using tavelle::InspectorSections;

// In these rows formatting is enabled only with canEdit, and the text scope needs selected
// characters as well. Page scope hides the formatting sections and enables page setup instead, yet
// its selected-text note still follows hasSelectedText.
TEST(InspectorSections, ShownAndEnabledByScope) {
    // Both notes are compared in full, so rewording the panel means editing them here too.
    const std::string_view sheetNote =
        "Sheet formatting applies to existing cells and new blank cells on this sheet.";
    const std::string_view workbookNote = "The workbook default font is shared by sheets. "
                                          "Explicit cell and text fonts remain independent.";
    struct Case {
        const char *name;
        InspectorScope scope;
        bool hasSelectedText, canEdit;
        // Filled by position, mostly from bools: reordering fields of InspectorSections would
        // still compile but give these rows another meaning.
        InspectorSections sections;
    };
    // Fields: selected-text note, scope note, selection, font, fill rows, alignment/number/
    // borders, dimensions, page setup, formatting enabled, page setup enabled.
    const Case cases[] = {
        {"cells",
         InspectorScope::cells,
         false,
         true,
         {false, "", true, true, true, true, true, false, true, false}},
        {"cells with characters selected",
         InspectorScope::cells,
         true,
         true,
         {true, "", true, true, true, true, true, false, true, false}},
        {"text, nothing selected",
         InspectorScope::text,
         false,
         true,
         {false, "", true, true, false, false, false, false, false, false}},
        {"text selected",
         InspectorScope::text,
         true,
         true,
         {true, "", true, true, false, false, false, false, true, false}},
        {"rows while viewing",
         InspectorScope::rows,
         false,
         false,
         {false, "", true, true, true, true, true, false, false, false}},
        {"columns",
         InspectorScope::columns,
         false,
         true,
         {false, "", true, true, true, true, true, false, true, false}},
        {"sheet",
         InspectorScope::sheet,
         false,
         true,
         {false, sheetNote, true, true, true, true, true, false, true, false}},
        {"workbook",
         InspectorScope::workbook,
         false,
         true,
         {false, workbookNote, true, true, false, false, false, false, true, false}},
        {"page",
         InspectorScope::page,
         true,
         true,
         {true, "", false, false, false, false, false, true, false, true}},
        {"page while viewing",
         InspectorScope::page,
         false,
         false,
         {false, "", false, false, false, false, false, true, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::inspectorSections(c.scope, c.hasSelectedText, c.canEdit), c.sections);
    }
}

// Matching is case-sensitive, and the enumerator's own spelling is no substitute: "cells" gives
// nullopt.
TEST(InspectorScope, RawTextsMatchExactly) {
    // The round trip also catches two scopes sharing one text, since one of them would come back
    // as the other.
    for (const InspectorScope scope : tavelle::allInspectorScopes)
        EXPECT_EQ(tavelle::inspectorScopeFromString(tavelle::toString(scope)), scope);
    // Pins the literal text, which the round trip alone would let change unnoticed.
    EXPECT_EQ(tavelle::inspectorScopeFromString("Selected Text"), InspectorScope::text);
    EXPECT_EQ(tavelle::inspectorScopeFromString("cells"), std::nullopt);
    EXPECT_EQ(tavelle::inspectorScopeFromString("Text"), std::nullopt);
}

// Style or scope changes refresh the font name and number format together. Width and height
// refresh singly when their own source changes, and both refresh when the selection moves.
TEST(InspectorDrafts, FollowOnlyWhatChanged) {
    InspectorDraftSources start;
    start.style.font.name = "Calibri";
    start.style.numberFormat = "0.00";
    start.selection = "B2";
    start.columnWidth = 12.5;
    start.rowHeight = 20;
    const InspectorDrafts initial = InspectorDrafts::initial(start);
    EXPECT_EQ(initial, (InspectorDrafts{"Calibri", "0.00", 12.5, 20}));

    // Typed but not submitted.
    const InspectorDrafts typed{"Arial", "yyyy", 30, 40};
    struct Case {
        const char *name;
        // Edits a copy of the starting sources, so each row differs from them in just the fields
        // it names.
        std::function<void(InspectorDraftSources &)> change;
        InspectorDrafts drafts;
    };
    // Moving to C3 leaves the sources at 12.5 and 20, yet the typed 30 and 40 are dropped because
    // they were meant for B2. Arial and yyyy stay, as the style is the same.
    const Case cases[] = {
        {"nothing changed", [](InspectorDraftSources &) {}, typed},
        {"new style (bold pressed)",
         [](InspectorDraftSources &s) { s.style.font.bold = true; },
         {"Calibri", "0.00", 30, 40}},
        {"new scope, same style",
         [](InspectorDraftSources &s) { s.scope = InspectorScope::rows; },
         {"Calibri", "0.00", 30, 40}},
        {"style without a font name",
         [](InspectorDraftSources &s) { s.style.font.name.reset(); },
         {"", "0.00", 30, 40}},
        {"new width",
         [](InspectorDraftSources &s) { s.columnWidth = 9; },
         {"Arial", "yyyy", 9, 40}},
        {"new height",
         [](InspectorDraftSources &s) { s.rowHeight = 15; },
         {"Arial", "yyyy", 30, 15}},
        {"moved to an equally sized cell",
         [](InspectorDraftSources &s) { s.selection = "C3"; },
         {"Arial", "yyyy", 12.5, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InspectorDraftSources after = start;
        c.change(after);
        // Starts from typed values that all differ from the sources; otherwise a kept draft and a
        // refreshed one would look alike.
        InspectorDrafts drafts = typed;
        drafts.follow(start, after);
        EXPECT_EQ(drafts, c.drafts);
    }
}

// Text is written with one decimal and the locale's separator, so 8.43 becomes 8.4 and 300 becomes
// 300.0.
TEST(InspectorSizeText, FollowsTheLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(tavelle::sizeText(12.5, german), QStringLiteral("12,5"));
    EXPECT_EQ(tavelle::sizeText(8.43, english), QStringLiteral("8.4"));
    EXPECT_EQ(tavelle::sizeText(300, english), QStringLiteral("300.0"));
    EXPECT_EQ(tavelle::readSize(QStringLiteral("12,5"), german), 12.5);
    EXPECT_EQ(tavelle::readSize(QStringLiteral("12.5"), english), 12.5);
    // Surrounding spaces are ignored, and readSize returns the number without limiting it to a
    // range.
    EXPECT_EQ(tavelle::readSize(QStringLiteral(" 300 "), english), 300);
    EXPECT_EQ(tavelle::readSize(QStringLiteral("xyz"), english), std::nullopt);
    EXPECT_EQ(tavelle::readSize(QStringLiteral(""), german), std::nullopt);
    // Infinity is refused like any other text that gives no usable size.
    EXPECT_EQ(tavelle::readSize(QStringLiteral("inf"), english), std::nullopt);
}

// Out-of-range numbers are clamped, not refused: 200 becomes size 96 and rotation 90, while 2 is
// raised to size 6 but stays 2 degrees.
TEST(InspectorTypedValues, SizeAndRotationKeepToTheSteppersRange) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char *text;
        // A reference to one of the two locales above, which must outlive the table.
        const QLocale &locale;
        std::optional<double> size;
        // Whole degrees only, so 10.5 is a size but no rotation. A trailing degree sign, with or
        // without a space, is accepted for rotation alone.
        std::optional<std::int64_t> degrees;
    };
    const Case cases[] = {
        {"14", english, 14, 14},
        {" 10.5 ", english, 10.5, std::nullopt},
        {"10,5", german, 10.5, std::nullopt},
        {"200", english, 96, 90},
        {"2", english, 6, 2},
        {"-45", english, 6, -45},
        {"-45\u00b0", english, std::nullopt, -45},
        {"-120 \u00b0", english, std::nullopt, -90},
        {"", english, std::nullopt, std::nullopt},
        {"abc", english, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The degree sign takes two bytes in UTF-8, so the text has to be decoded as such.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(tavelle::typedFontSize(text, c.locale), c.size);
        EXPECT_EQ(tavelle::typedRotation(text, c.locale), c.degrees);
    }
}

} // namespace
