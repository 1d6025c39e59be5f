#pragma once

#include "ExcelModel/ExcelFont.h"
#include "ExcelRendering/ConcurrentCache.h"
#include "ExcelRendering/FontLineMetrics.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <QFont>
#include <QImage>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace excelrendering {

/// A resolved font. Its size is in points measured as units of a painter's user space (it is
/// bound to a 72-dpi device), so text painted through it scales with the painter's transform and
/// never with the resolution of the device underneath. The box also holds the font's line
/// metrics, read from its tables once, as every painter sets lines by them.
class FontBox {
public:
    explicit FontBox(QFont value)
        : value(std::move(value))
        , lineMetrics(FontLineMetrics::of(this->value)) {}
    const QFont value;
    const FontLineMetrics lineMetrics;
};

/// A decoded picture.
class ImageBox {
public:
    explicit ImageBox(QImage value)
        : value(std::move(value)) {}
    const QImage value;
};

/// The key of a decoded picture: its exact bytes and the size in pixels it is decoded at. Two keys
/// are equal when their bytes share storage (`ByteBuffer::identity`, the usual case: every scene
/// of a document carries the same buffer) or, failing that, have equal length and bytes. The
/// hash reads the length and at most 192 bytes, so a lookup never reads a whole picture; the
/// entry holds the buffer, which keeps its storage, and so its identity, alive.
struct ImageKey {
    zedaridev::ByteBuffer data;
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageKey &, const ImageKey &) = default;
};

struct ImageKeyHash {
    std::size_t operator()(const ImageKey &key) const noexcept;
};

/// The typographic measurements of one laid-out line, in points. The laid-out glyphs are not
/// kept: Qt's font engines belong to the thread that resolved them, so each painting thread
/// shapes the line again and only the measurements are shared.
class LineBox {
public:
    LineBox(double width, double ascent, double descent, double leading)
        : width(width)
        , ascent(ascent)
        , descent(descent)
        , leading(leading) {}
    const double width;
    const double ascent;
    const double descent;
    const double leading;
};

/// The measured size of a laid-out text block, in points.
class TextBox {
public:
    TextBox(double width, double height)
        : width(width)
        , height(height) {}
    const double width;
    const double height;
};

/// The one process-wide cache of resolved fonts, decoded pictures and measured text lines that
/// all painting shares, from any thread. Entries appear on first use and leave only by eviction;
/// every key describes its value completely, so nothing is ever invalidated.
class RenderResourceCache {
public:
    static constexpr std::size_t fontCountLimit = 256;
    static constexpr std::size_t imageCountLimit = 64;
    /// An image costs its bytes per row times its height.
    static constexpr std::size_t imageCostLimit = std::size_t(64) << 20;
    static constexpr std::size_t lineCountLimit = 20000;
    static constexpr std::size_t textCountLimit = 20000;
    static constexpr std::size_t fittedNumberCountLimit = 20000;

    RenderResourceCache();
    RenderResourceCache(const RenderResourceCache &) = delete;
    RenderResourceCache &operator=(const RenderResourceCache &) = delete;

    /// The single instance, made on first use (thread-safe).
    static RenderResourceCache &shared();

    /// The resolved font of `font` (name, size, bold, italic), through `fonts`. An unknown name
    /// gives Qt's substitute for it. A slanted ("Oblique") face serves for italic; a request for
    /// bold and italic that the family has no face for keeps the trait it has a face for (bold
    /// first), and otherwise the family's plain face is used, never a synthesised one.
    QFont font(const excelmodel::ExcelFont &font);
    /// The resolved font of `font` with its line metrics, in points, through `fonts`.
    std::shared_ptr<const FontBox> fontBox(const excelmodel::ExcelFont &font);
    /// The line metrics of the font `font` resolves to, in points.
    FontLineMetrics lineMetrics(const excelmodel::ExcelFont &font);

    /// The name, size, bold and italic joined by U+001F.
    static std::string fontKey(const excelmodel::ExcelFont &font);
    /// Every field of the font: name, size, the four flags as one run of "true"/"false", the
    /// colour as comma-separated components, the baseline offset; joined by U+001F.
    static std::string fullFontKey(const excelmodel::ExcelFont &font);
    /// The key of `text` laid out with `base` and, when `runs` is not empty, with those runs
    /// (callers pass runs only when they spell the text).
    static std::string lineKey(std::string_view text, const excelmodel::ExcelFont &base,
                               const std::vector<excelmodel::ExcelTextRun> &runs);

    ConcurrentCache<std::string, FontBox> fonts;
    ConcurrentCache<ImageKey, ImageBox, ImageKeyHash> images;
    ConcurrentCache<std::string, LineBox> lines;
    /// Sizes of measured text blocks, by `lineKey` and the wrap width.
    ConcurrentCache<std::string, TextBox> texts;
    /// The text a number under General shows in a width it does not fit at full length (none
    /// when no text fits), by `lineKey` of its full text, its number-format code and the width.
    ConcurrentCache<std::string, std::optional<std::string>> fittedNumbers;
};

/// A device of 72 dots per inch: fonts bound to it measure one point as one unit.
const QImage &pointDevice();

} // namespace excelrendering
