/*
 * Pins the values that settings records hold when built with little or nothing given. Each field
 * is turned into text by an overload of shown, so fields of different types fit one table whose
 * rows name the field, the actual text and the expected text. Three of the tests hand their rows
 * to expectDefaults; the one for calculation settings compares a fresh object and the shared
 * standard side by side in a table of its own. A changed default therefore shows up as a failing
 * row bearing the field's name.
 */
#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/sheet/HeaderFooter.h"
#include "ZedarIdev/sheet/PageMargins.h"
#include "ZedarIdev/sheet/PageSetup.h"
#include "ZedarIdev/sheet/SheetFormatProperties.h"
#include "ZedarIdev/sheet/SheetProperties.h"
#include "ZedarIdev/sheet/SheetView.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/workbook/CalculationSettings.h"
#include "ZedarIdev/workbook/DocumentProperties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {
namespace {

// Renders a field so that one table can hold fields of every type: "none" for an absent
// optional, "<set>" for a present one whose value the table does not spell out.
std::string shown(bool value) {
    return value ? "true" : "false";
}
// Whole numbers come through here only as std::int64_t. An argument of plain int would match this,
// the bool and the double overload equally well, and the call would not compile.
std::string shown(std::int64_t value) {
    return std::to_string(value);
}
// A whole double keeps its fraction, as in "15.0", so the text also tells a floating-point field
// from an integer one, which shows as "8".
std::string shown(double value) {
    return shortestDoubleText(value);
}
// The quotes keep a string apart from the other texts: a string holding none shows with quotes, an
// absent optional without. Pass a std::string, because a char pointer would convert to bool first.
std::string shown(const std::string &value) {
    return '"' + value + '"';
}
std::string shown(SheetView::Kind kind) {
    return std::string(toString(kind));
}
std::string shown(const CivilDate &date) {
    return date.iso8601Text();
}
template <typename T>
std::string shown(const std::optional<T> &value) {
    // Asks whether the contained type has an overload of its own and falls back to "<set>" if not,
    // so optionals of other types still compile. Lookup sees the overloads declared above this
    // template; one added below for a type such as std::string would be missed, and its value
    // would silently show as "<set>".
    if constexpr (requires { shown(*value); })
        return value ? shown(*value) : "none";
    else
        return value ? "<set>" : "none";
}

// The actual text is owned because shown returns a temporary; the two views are meant for string
// literals, which outlive the rows.
struct Default {
    std::string_view field;
    std::string actual;
    std::string_view expected;
};

void expectDefaults(const std::vector<Default> &rows) {
    // EXPECT rather than ASSERT lets one run report every row that differs. The field name is
    // added because the two texts alone would not tell which field failed.
    for (const Default &row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.field;
}

TEST(RecordDefaults, SheetSettings) {
    // Declaring the records const without an initialiser adds a check at compile time: in a class
    // without its own default constructor, a plain bool or number lacking a default is rejected
    // instead of holding an indeterminate value.
    const SheetView view;
    const SheetFormatProperties format;
    const PageMargins margins;
    // Sets one margin by name. Members not named keep their own default initialisers, which the
    // rows marked PageMargins(left) check: left becomes 0.3 while right stays at 0.75 and top at
    // 1.0.
    const PageMargins leftOnly{.left = 0.3};
    const PageSetup setup;
    const HeaderFooter headerFooter;
    const SheetProperties properties;
    // "none" means that nothing was set, which differs from false or 0: usesFirstPageNumber starts
    // absent, whereas differentFirst starts as false.
    expectDefaults({
        {"SheetView.showsGridLines", shown(view.showsGridLines), "true"},
        {"SheetView.zoomScale", shown(view.zoomScale), "100"},
        {"SheetView.tabSelected", shown(view.tabSelected), "false"},
        {"SheetView.activeCell", shown(view.activeCell), "\"A1\""},
        {"SheetView.selectedRanges", shown(view.selectedRanges), "\"A1\""},
        {"SheetView.showsRowColumnHeaders", shown(view.showsRowColumnHeaders), "true"},
        {"SheetView.showsZeros", shown(view.showsZeros), "true"},
        {"SheetView.rightToLeft", shown(view.rightToLeft), "false"},
        {"SheetView.topLeftCell", shown(view.topLeftCell), "none"},
        {"SheetView.kind", shown(view.kind), "normal"},

        {"SheetFormatProperties.baseColumnWidth", shown(format.baseColumnWidth), "8"},
        {"SheetFormatProperties.defaultColumnWidth", shown(format.defaultColumnWidth), "none"},
        {"SheetFormatProperties.defaultRowHeight", shown(format.defaultRowHeight), "15.0"},
        {"SheetFormatProperties.customHeight", shown(format.customHeight), "false"},
        {"SheetFormatProperties.zeroHeight", shown(format.zeroHeight), "false"},

        {"PageMargins.left", shown(margins.left), "0.75"},
        {"PageMargins.right", shown(margins.right), "0.75"},
        {"PageMargins.top", shown(margins.top), "1.0"},
        {"PageMargins.bottom", shown(margins.bottom), "1.0"},
        {"PageMargins.header", shown(margins.header), "0.5"},
        {"PageMargins.footer", shown(margins.footer), "0.5"},
        {"PageMargins(left).left", shown(leftOnly.left), "0.3"},
        {"PageMargins(left).right", shown(leftOnly.right), "0.75"},
        {"PageMargins(left).top", shown(leftOnly.top), "1.0"},
        {"PageMargins(left).bottom", shown(leftOnly.bottom), "1.0"},
        {"PageMargins(left).header", shown(leftOnly.header), "0.5"},
        {"PageMargins(left).footer", shown(leftOnly.footer), "0.5"},

        {"PageSetup.orientation", shown(setup.orientation), "none"},
        {"PageSetup.paperSize", shown(setup.paperSize), "none"},
        {"PageSetup.fitToWidth", shown(setup.fitToWidth), "none"},
        {"PageSetup.fitToHeight", shown(setup.fitToHeight), "none"},
        {"PageSetup.scale", shown(setup.scale), "none"},
        {"PageSetup.firstPageNumber", shown(setup.firstPageNumber), "none"},
        {"PageSetup.usesFirstPageNumber", shown(setup.usesFirstPageNumber), "none"},

        {"HeaderFooter.oddHeader", shown(headerFooter.oddHeader), "none"},
        {"HeaderFooter.oddFooter", shown(headerFooter.oddFooter), "none"},
        {"HeaderFooter.evenHeader", shown(headerFooter.evenHeader), "none"},
        {"HeaderFooter.evenFooter", shown(headerFooter.evenFooter), "none"},
        {"HeaderFooter.firstHeader", shown(headerFooter.firstHeader), "none"},
        {"HeaderFooter.firstFooter", shown(headerFooter.firstFooter), "none"},
        {"HeaderFooter.differentOddEven", shown(headerFooter.differentOddEven), "false"},
        {"HeaderFooter.differentFirst", shown(headerFooter.differentFirst), "false"},
        {"HeaderFooter.scaleWithDoc", shown(headerFooter.scaleWithDoc), "true"},
        {"HeaderFooter.alignWithMargins", shown(headerFooter.alignWithMargins), "true"},

        {"SheetProperties.tabColor", shown(properties.tabColor), "none"},
        {"SheetProperties.summaryBelow", shown(properties.summaryBelow), "true"},
        {"SheetProperties.summaryRight", shown(properties.summaryRight), "true"},
        {"SheetProperties.fitsToPage", shown(properties.fitsToPage), "none"},
        {"SheetProperties.codeName", shown(properties.codeName), "none"},
        {"SheetProperties.filterMode", shown(properties.filterMode), "none"},
    });
}

TEST(RecordDefaults, WorkbookAndCellRecords) {
    const DocumentProperties document;
    const DateEpoch epoch;
    const CellNote note("Check the totals", "Ann");
    expectDefaults({
        {"DocumentProperties.creator", shown(document.creator), "\"Corvane\""},
        {"DocumentProperties.lastModifiedBy", shown(document.lastModifiedBy), "none"},
        {"DocumentProperties.title", shown(document.title), "none"},
        {"DocumentProperties.subject", shown(document.subject), "none"},
        {"DocumentProperties.description", shown(document.description), "none"},
        {"DocumentProperties.keywords", shown(document.keywords), "none"},
        {"DocumentProperties.category", shown(document.category), "none"},
        {"DocumentProperties.contentStatus", shown(document.contentStatus), "none"},
        {"DocumentProperties.identifier", shown(document.identifier), "none"},
        {"DocumentProperties.language", shown(document.language), "none"},
        {"DocumentProperties.version", shown(document.version), "none"},
        {"DocumentProperties.revision", shown(document.revision), "none"},
        {"DocumentProperties.created", shown(document.created), "none"},
        {"DocumentProperties.modified", shown(document.modified), "none"},
        {"DocumentProperties.lastPrinted", shown(document.lastPrinted), "none"},

        {"DateEpoch.origin", shown(epoch.origin()), "1899-12-30"},

        // Pixels: the box a note gets when only its text and author are given.
        {"CellNote.width", shown(note.width), "144.0"},
        {"CellNote.height", shown(note.height), "79.0"},
    });
    // Compares whole objects, so it does not rest on the origin alone, which is all that the table
    // shows of the epoch.
    EXPECT_EQ(epoch, DateEpoch::system1900());
}

// Two starting points exist: a freshly built object leaves nullYear absent, the standard one has
// 1930. Both are checked field by field, so a default changed in only one of them is noticed.
TEST(RecordDefaults, CalculationSettingsAndStandard) {
    const CalculationSettings settings;
    const CalculationSettings &standard = CalculationSettings::standard();
    struct Row {
        std::string_view field;
        std::string fresh;
        std::string inStandard;
        std::string_view expectedFresh;
        std::string_view expectedStandard;
    };
    // A generic lambda, since the fields differ in type. It renders both values through the same
    // shown overloads, so an absent year gives "none" and a present one "1930".
    const auto row = [](std::string_view field, const auto &fresh, const auto &inStandard,
                        std::string_view expectedFresh, std::string_view expectedStandard) {
        return Row{field, shown(fresh), shown(inStandard), expectedFresh, expectedStandard};
    };
    const std::vector<Row> rows = {
        row("caseSensitive", settings.caseSensitive, standard.caseSensitive, "false", "false"),
        row("precisionAsShown", settings.precisionAsShown, standard.precisionAsShown, "false",
            "false"),
        row("searchCriteriaMustApplyToWholeCell", settings.searchCriteriaMustApplyToWholeCell,
            standard.searchCriteriaMustApplyToWholeCell, "true", "true"),
        row("automaticFindLabels", settings.automaticFindLabels, standard.automaticFindLabels,
            "true", "true"),
        row("usesRegularExpressions", settings.usesRegularExpressions,
            standard.usesRegularExpressions, "false", "false"),
        row("usesWildcards", settings.usesWildcards, standard.usesWildcards, "true", "true"),
        row("nullYear", settings.nullYear, standard.nullYear, "none", "1930"),
        row("iterationEnabled", settings.iterationEnabled, standard.iterationEnabled, "false",
            "false"),
        row("iterationSteps", settings.iterationSteps, standard.iterationSteps, "none", "none"),
        row("iterationMaximumDifference", settings.iterationMaximumDifference,
            standard.iterationMaximumDifference, "none", "none"),
        row("calcMode", settings.calcMode, standard.calcMode, "none", "none"),
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.fresh, r.expectedFresh) << r.field;
        EXPECT_EQ(r.inStandard, r.expectedStandard) << r.field;
    }

    // The two differ in the null year alone.
    EXPECT_NE(settings, standard);
    // Changing the one differing field of a copy must make it equal to the standard. Unlike the
    // table, a comparison of whole objects can also catch a difference in a field that has no row
    // here.
    CalculationSettings withYear = settings;
    withYear.nullYear = 1930;
    EXPECT_EQ(withYear, standard);
    EXPECT_EQ(std::hash<CalculationSettings>{}(withYear),
              std::hash<CalculationSettings>{}(standard));
}

TEST(RecordDefaults, StyleRecords) {
    const Alignment alignment;
    const CellStyle style;
    // Font, fill and border have no shown overload, so their rows compare the whole object with
    // its default and render the resulting bool. A failure then reads "false" against "true" and
    // names only the part, not the differing member. The alignment of the style is compared with
    // the separately built one, whose fields have rows of their own.
    expectDefaults({
        {"Alignment.horizontal", shown(alignment.horizontal), "none"},
        {"Alignment.vertical", shown(alignment.vertical), "none"},
        {"Alignment.wrapsText", shown(alignment.wrapsText), "false"},
        {"Alignment.shrinksToFit", shown(alignment.shrinksToFit), "false"},
        {"Alignment.indent", shown(alignment.indent), "0"},
        {"Alignment.textRotation", shown(alignment.textRotation), "0"},

        {"CellStyle.font is the default font", shown(style.font == Font::defaultFont()), "true"},
        {"CellStyle.fill has no pattern",
         shown(style.fill == Fill::none()
               && style.fill.patternType() == PatternFill::PatternType::none),
         "true"},
        {"CellStyle.border is the default border", shown(style.border == Border::defaultBorder()),
         "true"},
        {"CellStyle.alignment is the default alignment", shown(style.alignment == alignment),
         "true"},
        {"CellStyle.numberFormat", shown(style.numberFormat), "\"General\""},
    });
}

} // namespace
} // namespace zedaridev
