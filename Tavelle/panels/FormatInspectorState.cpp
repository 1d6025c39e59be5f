/*
 * Works out what the format inspector shows and accepts: the sections of a scope, the drafts
 * behind its text fields and the numbers read from typed text. No state is kept here between
 * calls; the caller holds the InspectorDrafts. Drafts start from initial and are then updated by
 * follow, which compares two snapshots of the sources and would leave a default-constructed draft
 * unfilled wherever the two agree. Font sizes go through readSize and share its locale and
 * trimming rules, while rotation is parsed separately as an integer.
 */
#include "Tavelle/panels/FormatInspectorState.h"

#include "Tavelle/panels/FormatChanges.h"

#include <algorithm>
#include <cmath>

namespace tavelle {

std::string_view toString(InspectorScope scope) noexcept {
    switch (scope) {
    case InspectorScope::cells:
        return "Cells";
    case InspectorScope::text:
        return "Selected Text";
    case InspectorScope::rows:
        return "Rows";
    case InspectorScope::columns:
        return "Columns";
    case InspectorScope::sheet:
        return "Sheet";
    case InspectorScope::workbook:
        return "Workbook";
    case InspectorScope::page:
        return "Page";
    }
    // Reached only by a value outside the enumerators, which gives an empty view.
    return {};
}

std::optional<InspectorScope> inspectorScopeFromString(std::string_view text) {
    // Searching through toString keeps one table of names, but a scope missing from
    // allInspectorScopes would never be found.
    for (const InspectorScope scope : allInspectorScopes)
        if (toString(scope) == text)
            return scope;
    return std::nullopt;
}

InspectorSections inspectorSections(InspectorScope scope, bool hasSelectedText, bool canEdit) {
    InspectorSections sections;
    sections.selectedTextNote = hasSelectedText;
    if (scope == InspectorScope::page) {
        sections.pageSetup = true;
        sections.pageSetupEnabled = canEdit;
        return sections;
    }
    if (scope == InspectorScope::workbook)
        sections.scopeNote = "The workbook default font is shared by sheets. Explicit cell and "
                             "text fonts remain independent.";
    else if (scope == InspectorScope::sheet)
        sections.scopeNote =
            "Sheet formatting applies to existing cells and new blank cells on this sheet.";
    const bool fontOnly = scope == InspectorScope::text || scope == InspectorScope::workbook;
    sections.selection = true;
    sections.font = true;
    sections.fillRows = !fontOnly;
    sections.alignmentNumberBorders = !fontOnly;
    sections.dimensions = !fontOnly;
    // In text scope the font section still shows without selected text, but takes no input even
    // when canEdit is true.
    sections.formattingEnabled = canEdit && (scope != InspectorScope::text || hasSelectedText);
    return sections;
}

InspectorDrafts InspectorDrafts::initial(const InspectorDraftSources &sources) {
    InspectorDrafts drafts;
    drafts.fontName = sources.style.font.name.value_or(std::string());
    drafts.numberFormat = sources.style.numberFormat;
    drafts.widthDraft = sources.columnWidth;
    drafts.heightDraft = sources.rowHeight;
    return drafts;
}

void InspectorDrafts::follow(const InspectorDraftSources &before,
                             const InspectorDraftSources &after) {
    if (before.scope != after.scope || before.style != after.style) {
        fontName = after.style.font.name.value_or(std::string());
        numberFormat = after.style.numberFormat;
    }
    const bool selectionMoved = before.selection != after.selection;
    // A moved selection reloads the size even when both widths are 8.43, so a typed 12 does not
    // carry over to other columns.
    if (selectionMoved || before.columnWidth != after.columnWidth)
        widthDraft = after.columnWidth;
    if (selectionMoved || before.rowHeight != after.rowHeight)
        heightDraft = after.rowHeight;
}

QString sizeText(double size, const QLocale &locale) {
    return locale.toString(size, 'f', 1);
}

std::optional<double> readSize(const QString &text, const QLocale &locale) {
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // Infinity and NaN are refused here because a NaN would pass through the clamp in
    // typedFontSize unchanged.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> typedFontSize(const QString &text, const QLocale &locale) {
    const auto size = readSize(text, locale);
    if (!size)
        return std::nullopt;
    return std::clamp(*size, FormatChanges::smallestFontSize, FormatChanges::largestFontSize);
}

std::optional<std::int64_t> typedRotation(const QString &text, const QLocale &locale) {
    QString degrees = text.trimmed();
    // One degree sign is cut after the first trim and the rest is trimmed again, so "45 °" becomes
    // "45 " and then reads as 45.
    if (degrees.endsWith(QChar(0x00B0)))
        degrees.chop(1);
    bool ok = false;
    const qlonglong value = locale.toLongLong(degrees.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    // Whole numbers out of range are pulled to the nearest limit, not refused: 120 gives 90.
    return std::clamp<qlonglong>(value, -90, 90);
}

} // namespace tavelle
