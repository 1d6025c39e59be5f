/*
 * Translates view kinds to and from their raw texts through one table, and hashes a view and its
 * split over the same fields that equality compares.
 */
#include "ZedarIdev/sheet/SheetView.h"

#include "ZedarIdev/support/EnumText.h"
#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

namespace {

// In the order of Kind's enumerators, pageBreakPreview being 2 in both.
constexpr std::array<std::string_view, 3> viewKindTexts = {"normal", "pageLayout",
                                                           "pageBreakPreview"};

} // namespace

std::optional<SheetView::Kind> SheetView::kindFromString(std::string_view text) noexcept {
    return fromRawText<Kind>(viewKindTexts, text);
}

std::string_view toString(SheetView::Kind kind) noexcept {
    return rawText(viewKindTexts, kind);
}

// Selections count as text: "A1 B2" and "B2 A1" make different views.
void SheetView::hashInto(Hasher &hasher) const {
    feedFields(hasher, showsGridLines, zoomScale, tabSelected, activeCell, selectedRanges,
               showsRowColumnHeaders, showsZeros, rightToLeft, topLeftCell, kind, split);
}

void SheetView::Split::hashInto(Hasher &hasher) const {
    feedFields(hasher, xSplit, ySplit, topLeftCell, activePane);
}

} // namespace zedaridev
