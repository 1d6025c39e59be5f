#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace zedaridev {

/// Where a drawing object sits, exactly as the sheet's drawing part states it (a `oneCellAnchor`,
/// `twoCellAnchor` or `absoluteAnchor`), so an object read from a file is written back at the
/// same place. Lengths are EMU (914,400 per inch, 12,700 per point, 9,525 per pixel); marker
/// columns and rows are 0-based. Nothing is checked: values are kept as read.
class DrawingAnchor {
public:
    /// One corner of an anchored object: the 0-based cell it lies in and its distance in EMU
    /// from that cell's left and top edges.
    struct Marker {
        std::int64_t column;
        std::int64_t row;
        std::int64_t columnOffset;
        std::int64_t rowOffset;

        // Initialised here rather than in the declarations: the enclosing class needs this
        // constructor before its own definition ends.
        Marker() noexcept
            : column(0)
            , row(0)
            , columnOffset(0)
            , rowOffset(0) {}
        Marker(std::int64_t column, std::int64_t row, std::int64_t columnOffset,
               std::int64_t rowOffset)
            : column(column)
            , row(row)
            , columnOffset(columnOffset)
            , rowOffset(rowOffset) {}
        /// The marker of a 1-based cell address (column and row one less), offsets as given.
        Marker(CellRef cell, std::int64_t columnOffset, std::int64_t rowOffset);

        /// The 1-based address of the marker's cell; none when the cell is outside the sheet
        /// (columns 0 to 16,383, rows 0 to 1,048,575). Offsets play no part.
        [[nodiscard]] std::optional<CellRef> cell() const noexcept;

        friend bool operator==(const Marker &, const Marker &) = default;
    };

    /// Top-left corner at `from`; a fixed size that does not follow the cells.
    struct OneCell {
        Marker from;
        std::int64_t width = 0;
        std::int64_t height = 0;
        friend bool operator==(const OneCell &, const OneCell &) = default;
    };
    /// Spans from `from` (top-left) to `to` (bottom-right). `editAs` is the attribute as
    /// written, any text kept; absent when the file had none.
    struct TwoCell {
        Marker from;
        Marker to;
        std::optional<std::string> editAs;
        friend bool operator==(const TwoCell &, const TwoCell &) = default;
    };
    /// Position from the sheet's top-left corner and size, independent of cells.
    struct Absolute {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        friend bool operator==(const Absolute &, const Absolute &) = default;
    };

    /// The cases in the order that also decides hashing.
    enum class Kind { oneCell, twoCell, absolute };
    using Payload = std::variant<OneCell, TwoCell, Absolute>;

    static DrawingAnchor oneCell(Marker from, std::int64_t width, std::int64_t height) {
        return DrawingAnchor(OneCell{from, width, height});
    }
    static DrawingAnchor twoCell(Marker from, Marker to,
                                 std::optional<std::string> editAs = std::nullopt) {
        return DrawingAnchor(TwoCell{from, to, std::move(editAs)});
    }
    static DrawingAnchor absolute(std::int64_t x, std::int64_t y, std::int64_t width,
                                  std::int64_t height) {
        return DrawingAnchor(Absolute{x, y, width, height});
    }

    explicit DrawingAnchor(Payload payload)
        : m_payload(std::move(payload)) {}

    Kind kind() const noexcept { return static_cast<Kind>(m_payload.index()); }
    const Payload &payload() const noexcept { return m_payload; }
    const OneCell *asOneCell() const noexcept { return std::get_if<OneCell>(&m_payload); }
    const TwoCell *asTwoCell() const noexcept { return std::get_if<TwoCell>(&m_payload); }
    const Absolute *asAbsolute() const noexcept { return std::get_if<Absolute>(&m_payload); }

    /// True when the editable placements of pictures and shapes cannot reproduce this anchor
    /// exactly: a one-cell anchor with an offset or a size that is not whole pixels; a two-cell
    /// anchor with an offset or an `editAs` other than exactly "twoCell". Absolute anchors can
    /// always be reproduced.
    bool needsSimplification() const noexcept;

    /// True for a two-cell anchor with no offsets and no `editAs` or exactly "twoCell", the
    /// only anchor a chart's editable placement reproduces.
    bool isPlainTwoCell() const noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const DrawingAnchor &, const DrawingAnchor &) = default;

private:
    Payload m_payload;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DrawingAnchor::Marker> {
    std::size_t operator()(const zedaridev::DrawingAnchor::Marker &marker) const noexcept {
        return zedaridev::Hasher()
            .add(marker.column)
            .add(marker.row)
            .add(marker.columnOffset)
            .add(marker.rowOffset)
            .value();
    }
};

template <>
struct std::hash<zedaridev::DrawingAnchor> {
    std::size_t operator()(const zedaridev::DrawingAnchor &anchor) const noexcept {
        zedaridev::Hasher hasher;
        anchor.hashInto(hasher);
        return hasher.value();
    }
};
