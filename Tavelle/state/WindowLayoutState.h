#pragma once

#include "ExcelLayout/SheetGeometry.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace tavelle {

/// How a window is laid out: its colour scheme, whether its chrome is compact and its toolbar
/// wide, the layout of the shown sheet kept between updates and a header resize in progress.
class WindowLayoutState {
public:
    enum class ColorScheme { light, dark };

    /// A header resize in progress: the column or row, the size the drag measures from (points)
    /// and the size to apply (characters for a column, points for a row).
    struct ResizePreview {
        bool columns = true;
        std::int64_t index = 1;
        double base = 0;
        double value = 0;
        friend bool operator==(const ResizePreview &, const ResizePreview &) = default;
    };

    WindowLayoutState() = default;
    WindowLayoutState(const WindowLayoutState &) = delete;
    WindowLayoutState &operator=(const WindowLayoutState &) = delete;

    ColorScheme colorScheme() const { return m_colorScheme; }
    void setColorScheme(ColorScheme value) { m_colorScheme = value; }
    bool compactLayout() const { return m_compactLayout; }
    void setCompactLayout(bool value) { m_compactLayout = value; }
    bool wideToolbar() const { return m_wideToolbar; }
    void setWideToolbar(bool value) { m_wideToolbar = value; }

    /// The layout of the shown sheet, replaced by a freshly built one; never cleared.
    const std::optional<excellayout::SheetGeometry> &cachedGeometry() const {
        return m_cachedGeometry;
    }
    void setCachedGeometry(excellayout::SheetGeometry value) {
        m_cachedGeometry = std::move(value);
    }
    const std::optional<ResizePreview> &resizePreview() const { return m_resizePreview; }
    void setResizePreview(std::optional<ResizePreview> value) { m_resizePreview = value; }

private:
    ColorScheme m_colorScheme = ColorScheme::light;
    bool m_compactLayout = true;
    bool m_wideToolbar = false;
    std::optional<excellayout::SheetGeometry> m_cachedGeometry;
    std::optional<ResizePreview> m_resizePreview;
};

} // namespace tavelle
