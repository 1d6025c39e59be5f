#pragma once

#include "ZedarIdev/cells/CanvasPoint.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/drawing/DrawingAnchor.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zedaridev {

/// A chart on a sheet, modelled simply: a kind, an optional title, data series as reference
/// texts, a legend switch and a placement.
///
/// Placement: `anchor` (cells) and `frame` (points) are the editable placements and
/// `drawingAnchor` the anchor exactly as the drawing part stated it. Changing `anchor` or `frame`
/// (setter or `modify…`, even to the same value) drops `drawingAnchor`; setting `drawingAnchor`
/// changes nothing else.
class Chart {
public:
    /// Open kind text: any text is a kind and is kept; compared by its text.
    struct Kind {
        std::string rawValue;

        static Kind column() { return {"column"}; }
        static Kind bar() { return {"bar"}; }
        static Kind line() { return {"line"}; }
        static Kind pie() { return {"pie"}; }
        /// column, bar, line, pie.
        static std::array<Kind, 4> known() { return {column(), bar(), line(), pie()}; }

        /// True when the text is exactly one of the known kinds' texts (case-sensitive).
        bool isKnown() const;
        const std::string &description() const noexcept { return rawValue; }

        friend bool operator==(const Kind &, const Kind &) = default;
    };

    /// One data series as reference texts.
    struct Series {
        std::string values;
        std::optional<std::string> categories;
        /// The name written literally.
        std::optional<std::string> name;
        /// The cell that holds the name.
        std::optional<std::string> nameReference;

        friend bool operator==(const Series &, const Series &) = default;
    };

    /// Width of a column and height of a row, in points, that `resolvedAnchor` assumes.
    static constexpr double assumedColumnWidth = 98;
    static constexpr double assumedRowHeight = 20;

    /// No series, a legend, and no placement.
    explicit Chart(Kind kind, std::optional<std::string> title = std::nullopt)
        : kind(std::move(kind))
        , title(std::move(title)) {}

    Kind kind;
    std::optional<std::string> title;
    std::vector<Series> series;
    bool legend = true;

    void addSeries(std::string values, std::optional<std::string> categories = std::nullopt,
                   std::optional<std::string> name = std::nullopt,
                   std::optional<std::string> nameReference = std::nullopt) {
        series.push_back(
            {std::move(values), std::move(categories), std::move(name), std::move(nameReference)});
    }

    const std::optional<CellRange> &anchor() const noexcept { return m_anchor; }
    void setAnchor(std::optional<CellRange> anchor) {
        m_anchor = std::move(anchor);
        m_drawingAnchor.reset();
    }
    template <typename F>
    void modifyAnchor(F &&change) {
        std::forward<F>(change)(m_anchor);
        m_drawingAnchor.reset();
    }

    const std::optional<CanvasRect> &frame() const noexcept { return m_frame; }
    void setFrame(std::optional<CanvasRect> frame) {
        m_frame = frame;
        m_drawingAnchor.reset();
    }
    template <typename F>
    void modifyFrame(F &&change) {
        std::forward<F>(change)(m_frame);
        m_drawingAnchor.reset();
    }

    const std::optional<DrawingAnchor> &drawingAnchor() const noexcept { return m_drawingAnchor; }
    void setDrawingAnchor(std::optional<DrawingAnchor> anchor) {
        m_drawingAnchor = std::move(anchor);
    }

    /// The cells the chart covers: `anchor` as stored when present; otherwise the cells under
    /// `frame`, taking every column as 98 points and every row as 20 points wide, clamped to the
    /// sheet (A1 to XFD1048576); none without a frame or when a frame coordinate is not finite.
    [[nodiscard]] std::optional<CellRange> resolvedAnchor() const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Chart &, const Chart &) = default;

private:
    std::optional<CellRange> m_anchor;
    std::optional<DrawingAnchor> m_drawingAnchor;
    std::optional<CanvasRect> m_frame;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Chart::Kind> {
    std::size_t operator()(const zedaridev::Chart::Kind &kind) const noexcept {
        return std::hash<std::string>{}(kind.rawValue);
    }
};

template <>
struct std::hash<zedaridev::Chart::Series> {
    std::size_t operator()(const zedaridev::Chart::Series &series) const noexcept;
};

template <>
struct std::hash<zedaridev::Chart> {
    std::size_t operator()(const zedaridev::Chart &chart) const noexcept {
        zedaridev::Hasher hasher;
        chart.hashInto(hasher);
        return hasher.value();
    }
};
