#pragma once

#include "ZedarIdev/drawing/DrawingAnchor.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/styles/Alignment.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace zedaridev {

/// The editable model of one DrawingML shape: a preset geometry, optional text with font and
/// alignment, an optional solid fill and outline, a name and a placement.
///
/// The placement has two layers: the editable `anchor` and, for a shape read from a file, the
/// file's own `drawingAnchor`. Changing `anchor` (through `setAnchor` or `modifyAnchor`, even to
/// the same value) drops `drawingAnchor`, so a moved shape is written at its new place; every
/// other field may be changed freely and keeps it.
class Shape {
public:
    /// Open geometry text, so a geometry the system does not know survives reading and
    /// editing; compared by its text.
    struct Geometry {
        std::string rawValue;

        static Geometry rect() { return {"rect"}; }
        static Geometry roundRect() { return {"roundRect"}; }
        static Geometry ellipse() { return {"ellipse"}; }
        static Geometry diamond() { return {"diamond"}; }
        static Geometry triangle() { return {"triangle"}; }
        static Geometry rightArrow() { return {"rightArrow"}; }
        static Geometry leftArrow() { return {"leftArrow"}; }
        static Geometry upArrow() { return {"upArrow"}; }
        static Geometry downArrow() { return {"downArrow"}; }
        static Geometry line() { return {"line"}; }
        /// Not a DrawingML preset: marks a rectangle whose purpose is its text.
        static Geometry textBox() { return {"textBox"}; }

        /// The 187 DrawingML preset shape names in the schema's order, "line" to "chartPlus".
        static std::span<const std::string_view> presetNames() noexcept;

        /// True when the text is exactly "textBox" or one of the preset names (case-sensitive),
        /// that is when a writer can write it as a preset geometry.
        bool isPreset() const;

        friend bool operator==(const Geometry &, const Geometry &) = default;
    };

    struct Outline {
        Color color = Color::automatic();
        /// Line width in points.
        double width = 0;
        friend bool operator==(const Outline &, const Outline &) = default;
    };

    /// A new shape with no font, alignment, fill, outline or name, placed over A1:A1 with no
    /// drawing anchor.
    explicit Shape(Geometry geometry, std::optional<std::string> text = std::nullopt)
        : geometry(std::move(geometry))
        , text(std::move(text)) {}

    Geometry geometry;
    std::optional<std::string> text;
    std::optional<Font> font;
    std::optional<Alignment::Horizontal> textAlignment;
    /// Solid fill colour; absent when none is given.
    std::optional<Color> fill;
    std::optional<Outline> outline;
    std::optional<std::string> name;

    const SheetImage::Anchor &anchor() const noexcept { return m_anchor; }
    /// Replaces the placement and drops the drawing anchor.
    void setAnchor(SheetImage::Anchor anchor) {
        m_anchor = std::move(anchor);
        m_drawingAnchor.reset();
    }
    /// Changes the placement in place, then drops the drawing anchor.
    template <typename F>
    void modifyAnchor(F &&change) {
        std::forward<F>(change)(m_anchor);
        m_drawingAnchor.reset();
    }

    const std::optional<DrawingAnchor> &drawingAnchor() const noexcept { return m_drawingAnchor; }
    /// Changes nothing else.
    void setDrawingAnchor(std::optional<DrawingAnchor> anchor) {
        m_drawingAnchor = std::move(anchor);
    }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Shape &, const Shape &) = default;

private:
    SheetImage::Anchor m_anchor = SheetImage::Anchor::span(CellRange(1, 1, 1, 1));
    std::optional<DrawingAnchor> m_drawingAnchor;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Shape::Geometry> {
    std::size_t operator()(const zedaridev::Shape::Geometry &geometry) const noexcept {
        return std::hash<std::string>{}(geometry.rawValue);
    }
};

template <>
struct std::hash<zedaridev::Shape::Outline> {
    std::size_t operator()(const zedaridev::Shape::Outline &outline) const noexcept {
        return zedaridev::Hasher().add(outline.color).add(outline.width).value();
    }
};

template <>
struct std::hash<zedaridev::Shape> {
    std::size_t operator()(const zedaridev::Shape &shape) const noexcept {
        zedaridev::Hasher hasher;
        shape.hashInto(hasher);
        return hasher.value();
    }
};
