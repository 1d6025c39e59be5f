#pragma once

#include "ZedarIdev/cells/CanvasPoint.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/drawing/DrawingAnchor.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zedaridev {

/// A picture on a sheet: the encoded bytes, their format and pixel size, and where it sits.
///
/// The bytes are a shared immutable buffer, so copying a picture (or a sheet of pictures) never
/// copies them. Only the placement changes after creation: `anchor` is the editable placement
/// and `drawingAnchor` the placement exactly as a drawing part stated it. Changing `anchor`
/// (through `setAnchor` or `modifyAnchor`, even to the same value) drops `drawingAnchor`, so a
/// moved picture is written at its new place.
class SheetImage {
public:
    /// Open format text; any text is kept and compared by its text.
    struct Format {
        std::string rawValue;

        static Format png() { return {"png"}; }
        static Format jpeg() { return {"jpeg"}; }
        static Format gif() { return {"gif"}; }

        /// "image/png", "image/jpeg", "image/gif" for the three named formats (exact,
        /// case-sensitive), otherwise "image/" followed by the raw text unchanged.
        std::string mimeType() const;

        friend bool operator==(const Format &, const Format &) = default;
    };

    /// How a picture anchored at one cell is sized.
    class Sizing {
    public:
        /// The picture's own pixel size.
        struct Original {
            friend bool operator==(const Original &, const Original &) = default;
        };
        /// A given size in pixels.
        struct Scaled {
            std::int64_t width = 0;
            std::int64_t height = 0;
            friend bool operator==(const Scaled &, const Scaled &) = default;
        };
        /// Scaled to fit the anchor cell, keeping the aspect ratio.
        struct FitCell {
            friend bool operator==(const FitCell &, const FitCell &) = default;
        };

        /// The cases in the order that also decides hashing.
        enum class Kind { original, scaled, fitCell };
        using Payload = std::variant<Original, Scaled, FitCell>;

        static Sizing original() { return Sizing(Original{}); }
        static Sizing scaled(std::int64_t width, std::int64_t height) {
            return Sizing(Scaled{width, height});
        }
        static Sizing fitCell() { return Sizing(FitCell{}); }

        explicit Sizing(Payload payload)
            : m_payload(payload) {}

        Kind kind() const noexcept { return static_cast<Kind>(m_payload.index()); }
        const Payload &payload() const noexcept { return m_payload; }
        const Scaled *asScaled() const noexcept { return std::get_if<Scaled>(&m_payload); }

        friend bool operator==(const Sizing &, const Sizing &) = default;

    private:
        Payload m_payload;
    };

    /// The editable placement of a picture or shape.
    class Anchor {
    public:
        /// Top-left corner at the cell's top-left corner, sized by `sizing`.
        struct Cell {
            CellRef cell;
            Sizing sizing = Sizing::original();
            friend bool operator==(const Cell &, const Cell &) = default;
        };
        /// Fills the range's rectangle.
        struct Span {
            CellRange range;
            friend bool operator==(const Span &, const Span &) = default;
        };
        /// Fills a frame in points on the sheet, independent of cells.
        struct Absolute {
            CanvasRect frame;
            friend bool operator==(const Absolute &, const Absolute &) = default;
        };

        /// The cases in the order that also decides hashing.
        enum class Kind { cell, span, absolute };
        using Payload = std::variant<Cell, Span, Absolute>;

        static Anchor cell(CellRef cell, Sizing sizing) { return Anchor(Cell{cell, sizing}); }
        static Anchor span(CellRange range) { return Anchor(Span{std::move(range)}); }
        static Anchor absolute(CanvasRect frame) { return Anchor(Absolute{frame}); }

        explicit Anchor(Payload payload)
            : m_payload(std::move(payload)) {}

        Kind kind() const noexcept { return static_cast<Kind>(m_payload.index()); }
        const Payload &payload() const noexcept { return m_payload; }
        const Cell *asCell() const noexcept { return std::get_if<Cell>(&m_payload); }
        const Span *asSpan() const noexcept { return std::get_if<Span>(&m_payload); }
        const Absolute *asAbsolute() const noexcept { return std::get_if<Absolute>(&m_payload); }

        void hashInto(Hasher &hasher) const;

        friend bool operator==(const Anchor &, const Anchor &) = default;

    private:
        Payload m_payload;
    };

    /// A size in (fractional) pixels.
    struct PixelSize {
        double width = 0;
        double height = 0;
        friend bool operator==(const PixelSize &, const PixelSize &) = default;
    };

    /// Recognises PNG, GIF and JPEG by their leading bytes and reads the pixel size from the
    /// header; nothing else is decoded and no size is trusted beyond the bytes present. The new
    /// picture sits at A1 at its own size, with no drawing anchor.
    ///
    /// Throws SheetError: `unsupportedFeature` for anything else (fewer than four bytes
    /// included); `malformedPart` with path "image" for a PNG shorter than its IHDR, a JPEG
    /// without a reachable frame header, or a width or height of 0.
    explicit SheetImage(ByteBuffer data);

    const ByteBuffer &data() const noexcept { return m_data; }
    const Format &format() const noexcept { return m_format; }
    std::int64_t pixelWidth() const noexcept { return m_pixelWidth; }
    std::int64_t pixelHeight() const noexcept { return m_pixelHeight; }

    const Anchor &anchor() const noexcept { return m_anchor; }
    /// Replaces the placement and drops the drawing anchor.
    void setAnchor(Anchor anchor) {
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

    /// The size at which the picture is shown, given the pixel size of the cell it is anchored
    /// at: an absolute frame converted from points, a scaled size as given, the pixel size for
    /// spans and original sizing, and for `fitCell` the pixel size scaled by the smaller of the
    /// two box ratios (enlarging too) unless `ignoresFit` is set or a box side is not above 0.
    PixelSize displaySize(double boxWidth, double boxHeight, bool ignoresFit = false) const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const SheetImage &, const SheetImage &) = default;

private:
    ByteBuffer m_data;
    Format m_format;
    std::int64_t m_pixelWidth = 0;
    std::int64_t m_pixelHeight = 0;
    Anchor m_anchor;
    std::optional<DrawingAnchor> m_drawingAnchor;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SheetImage::Format> {
    std::size_t operator()(const zedaridev::SheetImage::Format &format) const noexcept {
        return std::hash<std::string>{}(format.rawValue);
    }
};

template <>
struct std::hash<zedaridev::SheetImage::Sizing> {
    std::size_t operator()(const zedaridev::SheetImage::Sizing &sizing) const noexcept {
        zedaridev::Hasher hasher;
        hasher.add(static_cast<int>(sizing.kind()));
        if (const auto *scaled = sizing.asScaled())
            hasher.add(scaled->width).add(scaled->height);
        return hasher.value();
    }
};

template <>
struct std::hash<zedaridev::SheetImage::Anchor> {
    std::size_t operator()(const zedaridev::SheetImage::Anchor &anchor) const noexcept {
        zedaridev::Hasher hasher;
        anchor.hashInto(hasher);
        return hasher.value();
    }
};

template <>
struct std::hash<zedaridev::SheetImage> {
    std::size_t operator()(const zedaridev::SheetImage &image) const noexcept {
        zedaridev::Hasher hasher;
        image.hashInto(hasher);
        return hasher.value();
    }
};
