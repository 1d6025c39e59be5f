#pragma once

#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <variant>

namespace zedaridev {

/// The choices offered for putting a picture into a cell: the three sizings of
/// `SheetImage::Sizing`, plus resizing the cell to the picture (`CellPixels` gives the column
/// width and row height that hold a number of pixels).
class ImagePlacement {
public:
    // The first three are the sizings of the same names.
    using Original = SheetImage::Sizing::Original;
    using Scaled = SheetImage::Sizing::Scaled;
    using FitCell = SheetImage::Sizing::FitCell;
    struct ResizeCellToFit {
        friend bool operator==(const ResizeCellToFit &, const ResizeCellToFit &) = default;
    };

    /// The cases in the order that also decides hashing.
    enum class Kind { original, scaled, fitCell, resizeCellToFit };
    using Payload = std::variant<Original, Scaled, FitCell, ResizeCellToFit>;

    static ImagePlacement original() { return ImagePlacement(Original{}); }
    static ImagePlacement scaled(std::int64_t width, std::int64_t height) {
        return ImagePlacement(Scaled{width, height});
    }
    static ImagePlacement fitCell() { return ImagePlacement(FitCell{}); }
    static ImagePlacement resizeCellToFit() { return ImagePlacement(ResizeCellToFit{}); }

    explicit ImagePlacement(Payload payload)
        : m_payload(payload) {}

    Kind kind() const noexcept { return static_cast<Kind>(m_payload.index()); }
    const Scaled *asScaled() const noexcept { return std::get_if<Scaled>(&m_payload); }

    friend bool operator==(const ImagePlacement &, const ImagePlacement &) = default;

private:
    Payload m_payload;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ImagePlacement> {
    std::size_t operator()(const zedaridev::ImagePlacement &placement) const noexcept {
        zedaridev::Hasher hasher;
        hasher.add(static_cast<int>(placement.kind()));
        if (const auto *scaled = placement.asScaled())
            hasher.add(scaled->width).add(scaled->height);
        return hasher.value();
    }
};
