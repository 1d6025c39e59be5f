#pragma once

#include "ZedarIdev/cells/CellRef.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz::testsupport {

/// A worksheet `pane` element and the first unfrozen cell a reader must take from it.
struct FrozenPaneCase {
    std::string_view name;
    std::string_view pane;
    std::optional<zedaridev::CellRef> freezePanes;
};

/// Panes as spreadsheet programs write them, read by every reader that sets frozen panes. The
/// splits count the frozen rows and columns; the top-left cell is where the scrolling part was
/// scrolled to when the file was saved, and counts only for a pane without splits.
inline const std::vector<FrozenPaneCase> &frozenPaneCases() {
    using zedaridev::CellRef;
    static const std::vector<FrozenPaneCase> cases = {
        {"rows split only", R"(<pane ySplit="1" state="frozen"/>)", CellRef(2, 1)},
        {"rows and columns split only", R"(<pane xSplit="2" ySplit="3" state="frozen"/>)",
         CellRef(4, 3)},
        {"top-left cell at the split",
         R"(<pane xSplit="1" ySplit="2" topLeftCell="B3" activePane="bottomRight" )"
         R"(state="frozen"/>)",
         CellRef(3, 2)},
        {"saved scrolled far down",
         R"(<pane ySplit="1" topLeftCell="A58" activePane="bottomLeft" state="frozen"/>)",
         CellRef(2, 1)},
        {"saved scrolled far right",
         R"(<pane xSplit="2" topLeftCell="K1" activePane="topRight" state="frozen"/>)",
         CellRef(1, 3)},
        {"saved scrolled down and right",
         R"(<pane xSplit="1" ySplit="1" topLeftCell="F40" activePane="bottomRight" )"
         R"(state="frozen"/>)",
         CellRef(2, 2)},
        {"frozenSplit state", R"(<pane xSplit="1" topLeftCell="H1" state="frozenSplit"/>)",
         CellRef(1, 2)},
        {"top-left cell without splits", R"(<pane topLeftCell="D5" state="frozen"/>)",
         CellRef(5, 4)},
        {"fractional split counts its whole rows",
         R"(<pane ySplit="2.75" topLeftCell="A10" state="frozen"/>)", CellRef(3, 1)},
        {"unreadable column split counts none",
         R"(<pane xSplit="wide" ySplit="3" topLeftCell="E9" state="frozen"/>)", CellRef(4, 1)},
        {"unreadable split alone freezes nothing",
         R"(<pane ySplit="x" topLeftCell="A9" state="frozen"/>)", std::nullopt},
        {"negative split counts none", R"(<pane xSplit="2" ySplit="-4" state="frozen"/>)",
         CellRef(1, 3)},
        {"split past the last row counts none",
         R"(<pane xSplit="1" ySplit="1e300" topLeftCell="B2" state="frozen"/>)", CellRef(1, 2)},
        {"zero splits freeze nothing",
         R"(<pane xSplit="0" ySplit="0" topLeftCell="C3" state="frozen"/>)", std::nullopt},
        {"a plain split freezes nothing",
         R"(<pane xSplit="900" ySplit="600" topLeftCell="C5" state="split"/>)", std::nullopt},
        {"a split without a state freezes nothing", R"(<pane ySplit="600" topLeftCell="A3"/>)",
         std::nullopt},
    };
    return cases;
}

/// The `sheetViews` element of a worksheet whose one view holds `pane`.
inline std::string sheetViewsWithPane(std::string_view pane) {
    return R"(<sheetViews><sheetView workbookViewId="0">)" + std::string(pane)
           + "</sheetView></sheetViews>";
}

} // namespace dovevadaz::testsupport
