#pragma once

#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QKeyEvent;

namespace tavelle {

/// Copies of key presses waiting for a text editor, oldest first.
using QueuedKeys = std::vector<std::shared_ptr<const QKeyEvent>>;

/// Where a window's keys go and how its grid is scrolled: whether the grid has the keys, the
/// requests that it take them, whether the draft is typed in the formula bar, the key presses
/// waiting for the cell editor, and the hook that scrolls the grid.
class GridFocus {
public:
    /// The hook through which the window scrolls its grid: the new top-left of the visible area
    /// in the grid's document coordinates. Absent until the grid exists.
    struct GridScrollController {
        std::function<void(zedaridev::Point)> scrollTo;
    };

    GridFocus() = default;
    GridFocus(const GridFocus &) = delete;
    GridFocus &operator=(const GridFocus &) = delete;

    bool gridFocused() const { return m_gridFocused; }
    void setGridFocused(bool value) { m_gridFocused = value; }
    /// Raised by one whenever the grid must take the keys, even when it already has them.
    std::int64_t focusRequest() const { return m_focusRequest; }
    /// The keys go to the grid: `focusRequest` rises and `gridFocused` is set.
    void requestGridFocus() {
        ++m_focusRequest;
        m_gridFocused = true;
    }
    bool editsInFormulaBar() const { return m_editsInFormulaBar; }
    void setEditsInFormulaBar(bool value) { m_editsInFormulaBar = value; }

    /// Copies of the key presses that reached the grid before the cell editor took the keys,
    /// replayed by it in order. Made and read by the window's widgets only.
    const QueuedKeys &initialEvents() const { return m_initialEvents; }
    void setInitialEvents(QueuedKeys value) { m_initialEvents = std::move(value); }
    void queueInitialEvent(std::shared_ptr<const QKeyEvent> event) {
        m_initialEvents.push_back(std::move(event));
    }

    const GridScrollController &scroller() const { return m_scroller; }
    void setScroller(GridScrollController value) { m_scroller = std::move(value); }

private:
    bool m_gridFocused = false;
    std::int64_t m_focusRequest = 0;
    bool m_editsInFormulaBar = false;
    QueuedKeys m_initialEvents;
    GridScrollController m_scroller;
};

} // namespace tavelle
