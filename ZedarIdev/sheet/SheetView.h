#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// How a sheet is shown in its window. Frozen panes are held by the sheet, not here.
///
/// `activeCell` and `selectedRanges` keep the file's text as it stands (any text, checked by no
/// one), so a view read from a file writes back unchanged. The zoom is not clamped.
struct SheetView {
    /// The view mode; raw texts are the file format's words.
    enum class Kind : std::uint8_t { normal, pageLayout, pageBreakPreview };
    static constexpr std::array<Kind, 3> allKinds = {Kind::normal, Kind::pageLayout,
                                                     Kind::pageBreakPreview};
    /// The case whose raw text is exactly `text`; none for any other text.
    [[nodiscard]] static std::optional<Kind> kindFromString(std::string_view text) noexcept;

    bool showsGridLines = true;
    /// Zoom in percent.
    std::int64_t zoomScale = 100;
    /// The sheet's tab is selected in the workbook window.
    bool tabSelected = false;
    /// A1 text of the cell that has the cursor.
    std::string activeCell = "A1";
    /// The selected ranges as the file writes them: A1 ranges separated by blanks.
    std::string selectedRanges = "A1";
    bool showsRowColumnHeaders = true;
    /// Zero values are displayed rather than blanked.
    bool showsZeros = true;
    bool rightToLeft = false;
    /// The cell at the top left of the window; absent and A1 are different values.
    std::optional<CellRef> topLeftCell{};
    Kind kind = Kind::normal;

    /// A window split into panes that scroll apart, without freezing them.
    struct Split {
        /// The split's position: from the left and from the top, in twentieths of a point.
        double xSplit = 0;
        double ySplit = 0;
        /// The cell at the top left of the bottom-right pane.
        std::optional<CellRef> topLeftCell;
        /// "topLeft", "topRight", "bottomLeft" or "bottomRight".
        std::string activePane = "topLeft";

        void hashInto(Hasher &hasher) const;
        friend bool operator==(const Split &, const Split &) = default;
    };
    /// None for a window without a split; a frozen pane (the sheet's freeze point) wins.
    std::optional<Split> split;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const SheetView &, const SheetView &) = default;
};

/// "normal", "pageLayout" or "pageBreakPreview".
std::string_view toString(SheetView::Kind kind) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SheetView> : zedaridev::HashByHashInto<zedaridev::SheetView> {};
