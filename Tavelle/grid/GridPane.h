#pragma once

#include <array>

namespace tavelle {

/// The four quadrants of the grid with frozen panes: the scrolling cells, the frozen rows, the
/// frozen columns and the corner where both meet.
enum class GridPane {
    main,
    top,
    left,
    corner,
};

inline constexpr std::array gridPaneAllCases = {GridPane::main, GridPane::top, GridPane::left,
                                                GridPane::corner};

} // namespace tavelle
