#pragma once

#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/support/Hash.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace excelengine {

/// One shape or connector of a sheet's drawing part as it is displayed, read straight from the
/// kept package. A plain value.
///
/// Every length is in points (12,700 EMU to the point) and every angle in degrees. Positions on
/// the sheet stay in cell terms: markers are never turned into points here, since that needs the
/// sheet's column widths and row heights, which whoever draws supplies.
struct SourceDrawing {
    /// A rectangle in points.
    struct Frame {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Frame &, const Frame &) = default;
    };

    /// A group shape around the drawing.
    struct Group {
        /// The group's offset and extent in its parent's space.
        Frame frame;
        /// The rectangle of the space in which the group's members are written.
        Frame children;
        double rotation = 0;
        bool flipH = false;
        bool flipV = false;
        friend bool operator==(const Group &, const Group &) = default;
    };

    /// A point on the sheet: the left edge of `column` plus `x`, the top edge of `row` plus `y`.
    struct Marker {
        // Constructors rather than member initialisers: the anchor's variant asks whether a
        // Marker can be default-constructed before this class is complete.
        constexpr Marker() noexcept
            : Marker(1, 1, 0, 0) {}
        constexpr Marker(std::int64_t column, std::int64_t row, double x, double y) noexcept
            : column(column)
            , row(row)
            , x(x)
            , y(y) {}

        /// 1-based, at most 16,384.
        std::int64_t column;
        /// 1-based, at most 1,048,576.
        std::int64_t row;
        /// Points right of the column's left edge; may be negative.
        double x;
        /// Points below the row's top edge; may be negative.
        double y;
        friend bool operator==(const Marker &, const Marker &) = default;
    };

    /// Where a drawing object sits: between two markers, at one marker with a fixed size, or at
    /// an absolute rectangle from the sheet's top-left corner.
    class Anchor {
    public:
        struct Cells {
            Marker from;
            Marker to;
            friend bool operator==(const Cells &, const Cells &) = default;
        };
        struct Cell {
            Marker from;
            double width = 0;
            double height = 0;
            friend bool operator==(const Cell &, const Cell &) = default;
        };
        struct Absolute {
            double x = 0;
            double y = 0;
            double width = 0;
            double height = 0;
            friend bool operator==(const Absolute &, const Absolute &) = default;
        };

        /// The cases in the order that also decides hashing.
        enum class Kind { cells, cell, absolute };
        using Payload = std::variant<Cells, Cell, Absolute>;

        static Anchor cells(Marker from, Marker to) { return Anchor(Cells{from, to}); }
        static Anchor cell(Marker from, double width, double height) {
            return Anchor(Cell{from, width, height});
        }
        static Anchor absolute(double x, double y, double width, double height) {
            return Anchor(Absolute{x, y, width, height});
        }

        explicit Anchor(Payload payload)
            : m_payload(payload) {}

        Kind kind() const noexcept { return static_cast<Kind>(m_payload.index()); }
        const Payload &payload() const noexcept { return m_payload; }
        const Cells *asCells() const noexcept { return std::get_if<Cells>(&m_payload); }
        const Cell *asCell() const noexcept { return std::get_if<Cell>(&m_payload); }
        const Absolute *asAbsolute() const noexcept { return std::get_if<Absolute>(&m_payload); }

        void hashInto(zedaridev::Hasher &hasher) const;

        friend bool operator==(const Anchor &, const Anchor &) = default;

    private:
        Payload m_payload;
    };

    /// Absent for a shape standing directly in its anchor; inside groups, the shape's own offset
    /// and extent in the innermost group's member space.
    std::optional<Frame> localFrame;
    /// The enclosing groups, outermost first.
    std::vector<Group> groups;
    /// The anchor holding the shape or its outermost group.
    Anchor anchor = Anchor::absolute(0, 0, 0, 0);
    /// Preset geometry name; "textBox" for a text box.
    std::string geometry;
    std::string name;
    /// Degrees, clockwise.
    double rotation = 0;
    bool flipH = false;
    bool flipV = false;
    /// Solid fill colour.
    std::optional<zedaridev::Color> fill;
    /// Gradient stops: position 0 to 1 and colour, in document order.
    std::vector<std::pair<double, zedaridev::Color>> gradient;
    /// Degrees of a linear gradient.
    double gradientAngle = 0;
    std::optional<zedaridev::Shape::Outline> outline;
    /// Preset dash name of the line.
    std::string dash;
    /// Line end decorations at the start and at the end.
    std::string head;
    std::string tail;
    /// The texts of all runs joined without separator.
    std::string text;
    std::vector<std::pair<std::string, zedaridev::Font>> runs;
    /// Paragraph alignment as written ("l", "ctr", ...).
    std::string horizontal;
    /// Text anchoring as written ("t", ...).
    std::string vertical;
    /// Left, top, right and bottom text insets in points.
    std::vector<double> insets;
    /// What the text body does with lines taller than its box, as written ("overflow", "clip",
    /// "ellipsis", ...); "overflow" when not given.
    std::string verticalOverflow = "overflow";
    /// A display note about the geometry.
    std::optional<std::string> diagnostic;

    friend bool operator==(const SourceDrawing &, const SourceDrawing &) = default;
};

} // namespace excelengine

template <>
struct std::hash<excelengine::SourceDrawing::Anchor>
    : zedaridev::HashByHashInto<excelengine::SourceDrawing::Anchor> {};
