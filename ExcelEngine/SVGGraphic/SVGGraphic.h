#pragma once

#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace excelengine {

/// One SVG picture in memory: the bytes it was read from, their kept XML tree (so that an edit
/// changes single attributes and leaves every other byte alone) and a flat list of drawable
/// elements that a painter draws without knowing SVG.
///
/// A plain value: copies share the bytes and the tree. The reader fills it in one pass and it
/// never changes afterwards except by an edit, which replaces every field with those of a newly
/// read graphic.
///
/// The value parsers below are pure and never throw: text they cannot use gives no value, or, for
/// lists and path data, what was read before the first error. Colours are six upper-case
/// hexadecimal digits without "#" ("FF0080"). Affine transforms map (x, y) to
/// (a·x + c·y + tx, b·x + d·y + ty); `t1.then(t2)` applies t1 first.
struct SVGGraphic {
    using Point = zedaridev::Point;
    using Rect = zedaridev::Rect;
    using Size = zedaridev::Size;
    using Transform = zedaridev::AffineTransform;

    /// One piece of an outline. Path data makes only these four cases: quadratic curves and
    /// elliptical arcs arrive as cubics.
    class Segment {
    public:
        struct Move {
            Point point;
            friend bool operator==(const Move &, const Move &) = default;
        };
        struct Line {
            Point point;
            friend bool operator==(const Line &, const Line &) = default;
        };
        struct Cubic {
            Point control1;
            Point control2;
            Point end;
            friend bool operator==(const Cubic &, const Cubic &) = default;
        };
        struct Close {
            friend bool operator==(const Close &, const Close &) = default;
        };

        /// The cases in the order that also decides hashing.
        enum class Kind { move, line, cubic, close };
        using Payload = std::variant<Move, Line, Cubic, Close>;

        static Segment move(Point point) { return Segment(Move{point}); }
        static Segment line(Point point) { return Segment(Line{point}); }
        static Segment cubic(Point control1, Point control2, Point end) {
            return Segment(Cubic{control1, control2, end});
        }
        static Segment close() { return Segment(Close{}); }

        explicit Segment(Payload payload)
            : m_payload(payload) {}

        Kind kind() const noexcept { return static_cast<Kind>(m_payload.index()); }
        const Payload &payload() const noexcept { return m_payload; }
        const Cubic *asCubic() const noexcept { return std::get_if<Cubic>(&m_payload); }
        /// The point the segment ends at; none for `close`.
        std::optional<Point> endPoint() const noexcept;

        /// The case, then the coordinates in order (-0.0 hashes as 0.0, as it compares).
        void hashInto(zedaridev::Hasher &hasher) const;

        friend bool operator==(const Segment &, const Segment &) = default;

    private:
        Payload m_payload;
    };

    struct Gradient {
        struct Stop {
            /// 0 to 1, never below the previous stop's offset.
            double offset = 0;
            std::string color;
            double opacity = 1;
            friend bool operator==(const Stop &, const Stop &) = default;
        };

        bool radial = false;
        std::vector<Stop> stops;
        /// Linear: (x1, y1). Radial: the centre.
        Point start;
        /// Linear: (x2, y2). Radial: the focal point.
        Point end;
        /// Radial: r. Linear: 0.
        double radius = 0;
        /// True for user-space coordinates, false for fractions of the element's bounding box.
        bool userSpace = false;
        Transform transform;

        friend bool operator==(const Gradient &, const Gradient &) = default;
    };

    /// A resolved fill or stroke: a colour, a gradient or nothing.
    class Paint {
    public:
        struct Color {
            std::string text;
            friend bool operator==(const Color &, const Color &) = default;
        };
        struct None {
            friend bool operator==(const None &, const None &) = default;
        };

        enum class Kind { color, gradient, none };
        using Payload = std::variant<Color, Gradient, None>;

        static Paint color(std::string text) { return Paint(Color{std::move(text)}); }
        static Paint gradient(Gradient gradient) { return Paint(std::move(gradient)); }
        static Paint none() { return Paint(None{}); }

        explicit Paint(Payload payload)
            : m_payload(std::move(payload)) {}

        Kind kind() const noexcept { return static_cast<Kind>(m_payload.index()); }
        const Payload &payload() const noexcept { return m_payload; }
        const Color *asColor() const noexcept { return std::get_if<Color>(&m_payload); }
        const Gradient *asGradient() const noexcept { return std::get_if<Gradient>(&m_payload); }

        friend bool operator==(const Paint &, const Paint &) = default;

    private:
        Payload m_payload;
    };

    /// One drawable element, in the order it is painted.
    struct Element {
        /// "path", "rect", "circle", "ellipse", "line", "polyline" or "polygon".
        std::string name;
        /// The outline in the element's own user space; never empty.
        std::vector<Segment> segments;
        /// Element space to viewBox space: the element's own transform, then each ancestor's,
        /// innermost first (the root's own transform excluded).
        Transform transform;
        Paint fill = Paint::none();
        Paint stroke = Paint::none();
        double fillOpacity = 1;
        double strokeOpacity = 1;
        /// The element's opacity times that of every ancestor.
        double opacity = 1;
        /// The stroke is drawn only when this is above 0.
        double strokeWidth = 0;
        bool evenOdd = false;
        std::string lineCap = "butt";
        std::string lineJoin = "miter";
        double miterLimit = 4;
        /// Empty (solid) or of even length.
        std::vector<double> dash;
        /// The index path of the source element in `xml`: the root's index among the top-level
        /// pieces, then each level's index among all of its parent's children.
        std::vector<int> node;
    };

    /// One selector of a style sheet rule, as the reader collects it.
    struct Rule;
    /// The state of one reading (see SVGGraphicReader.h).
    class Reader;

    SVGGraphic(zedaridev::ByteBuffer data, PreservingXML xml)
        : data(std::move(data))
        , xml(std::move(xml)) {}
    /// Reads a graphic from bytes; throws what `parse` throws.
    explicit SVGGraphic(zedaridev::ByteBuffer bytes)
        : SVGGraphic(parse(std::move(bytes))) {}

    /// Reads SVG bytes. Nothing is ever fetched: images, use elements and references outside
    /// the document are noted, never opened. Throws ExcelError invalidInput "SVG images larger
    /// than 16 MB are not supported." past 16 MiB (checked before any parsing), "The SVG image
    /// could not be read: " and the XML reader's own sentence when the bytes are not XML it
    /// accepts (a document type is allowed, an internal subset or entity declaration is not),
    /// and "The file is not an SVG image." when no top-level element is an svg. Anything else
    /// degrades: what cannot be redrawn is named in `unsupported`.
    [[nodiscard]] static SVGGraphic parse(zedaridev::ByteBuffer bytes);

    /// The largest input `parse` reads: 16 MiB.
    static constexpr std::size_t maximumDataSize = 16 * 1024 * 1024;

    /// The bytes read; after an edit, the written edited tree.
    zedaridev::ByteBuffer data;
    /// The user-space rectangle fitted into the picture's frame; width and height above 0.
    Rect viewBox;
    /// The intrinsic size in user units; each side at least 1.
    Size size;
    /// False only when the root's preserveAspectRatio begins with "none".
    bool keepsAspectRatio = true;
    std::vector<Element> elements;
    /// Features met that cannot be redrawn: each once, in ascending order.
    std::vector<std::string> unsupported;
    /// Every colour painted with, each once, in order of first use (see `colorsOf`).
    std::vector<std::string> colors;
    PreservingXML xml;
    /// The root element's index among the document's top-level pieces.
    std::vector<int> rootPath;

    /// True when nothing unsupported was met. A graphic that cannot be redrawn is shown from its
    /// bitmap fallback, cannot be inserted as a new picture and refuses both edits.
    bool canRedraw() const noexcept { return unsupported.empty(); }

    /// The colours of the elements' paints, each once, in order of first use: each element's fill
    /// before its stroke, a gradient's stops in stop order. This is what `colors` holds.
    static std::vector<std::string> colorsOf(const std::vector<Element> &elements);

    /// Local names the element walk skips with everything inside them: their content is used
    /// by reference, or never.
    static constexpr std::array<std::string_view, 18> ignoredElements{
        "defs",           "style",    "title", "desc",      "metadata", "linearGradient",
        "radialGradient", "clipPath", "mask",  "pattern",   "filter",   "symbol",
        "marker",         "script",   "font",  "font-face", "cursor",   "view"};
    /// The 12 properties an element passes to its children; built once, read-only afterwards.
    static const std::unordered_set<std::string_view> &inheritedProperties();
    /// The 19 attribute names read as style: the inherited properties and "opacity", "display",
    /// "clip-path", "mask", "filter", "stop-color" and "stop-opacity". Built once.
    static const std::unordered_set<std::string_view> &presentationAttributes();

    // ---- Edits -------------------------------------------------------------------------------
    // Both edits change the kept tree on a copy, touching only the attributes, style texts and
    // tags they must, write it, and read the written bytes again: every field is replaced by those
    // of the new graphic, and nothing changes when any step throws.

    /// The properties whose colour values recolouring rewrites, in the order it tries them.
    static constexpr std::array<std::string_view, 6> colorProperties{
        "fill", "stroke", "stop-color", "color", "flood-color", "lighting-color"};
    /// The attributes a basic shape loses when its outline is edited and it becomes a path.
    static constexpr std::array<std::string_view, 15> geometryAttributes{
        "x", "y",  "width", "height", "rx", "ry",     "cx",        "cy",
        "r", "x1", "y1",    "x2",     "y2", "points", "pathLength"};

    /// Replaces every use of one colour by another: colour properties written as attributes,
    /// in style attributes and in style sheets, gradient stops and unused definitions included.
    /// `oldColor` is an entry of `colors` ("FF0000"); `newColor` is hexadecimal digits without
    /// "#" in any case ("00ff00" is written "#00FF00", "0f0" stays three digits).
    ///
    /// Throws ExcelError unsafeEdit "This SVG uses features Ombrel cannot redraw; its colors
    /// cannot be changed safely." for a graphic that cannot be redrawn; invalidInput "Choose a
    /// valid color." when "#" + `newColor` is not a colour; unsafeEdit "This color cannot be
    /// changed in the SVG source." when no byte would change (the colour comes from a default,
    /// an inherited or "currentColor" value, a property name in capitals or an "!important"
    /// declaration); and what `parse` throws for the edited bytes.
    void replaceColor(std::string_view oldColor, std::string_view newColor);

    /// Replaces the outline of element `elementIndex` (an index into `elements`) by `segments`,
    /// written as absolute path data. A basic shape becomes a path element that keeps its other
    /// attributes. Throws ExcelError unsafeEdit "This SVG uses features Ombrel cannot redraw;
    /// its paths cannot be edited safely." for a graphic that cannot be redrawn; invalidInput
    /// "The edited path is not valid." for an index outside `elements`, an empty outline or one
    /// not beginning with a move, or a coordinate that is not finite or of magnitude 10^9 or
    /// more; and what `parse` throws for the edited bytes.
    void replacePath(const std::vector<Segment> &segments, int elementIndex);

    /// Rewrites one piece in place: each attribute of `colorProperties` whose value is the colour
    /// `oldColor` becomes ` name="newColorText"`, a style attribute goes through
    /// `rewriteStyleColors` (and keeps its bytes when nothing in it changed), and so do the text
    /// children of a style element, as written. Values that are not plain colours (url
    /// references, "currentColor", "none") and pieces without a tag are left alone.
    static void recolorElement(XMLPiece &element, std::string_view oldColor,
                               std::string_view newColorText);

    /// Declarations of `text` whose property ends in one of `colorProperties` (written in lower
    /// case; "background-color" matches too) and whose value, up to the next ";", "}" or double
    /// quote, is the colour `oldColor`: the value becomes `newColorText`, followed by one space
    /// when the old value ended with one. Values carrying "!important" are not plain colours
    /// and stay.
    static std::string rewriteStyleColors(std::string_view text, std::string_view oldColor,
                                          std::string_view newColorText);

    /// Sets the "d" attribute of the element at `indexPath` (as `Element::node`) of `tree` to
    /// `pathData`. An element that is not a path becomes one first: its tag keeps its prefix
    /// ("svg:rect" becomes "svg:path"), it loses its `geometryAttributes` with the white space
    /// before each, and keeps every other attribute as written. Throws ExcelError invalidInput
    /// "The edited path is not valid." when the index path names no element.
    static void writePathData(PreservingXML &tree, const std::vector<int> &indexPath,
                              std::string_view pathData);

    /// Absolute path data with the commands M, L, C and Z, one token per segment separated by
    /// single spaces, numbers as `formatCoordinate` writes them: "M0 0 L10.25 0 Z".
    static std::string pathDataText(const std::vector<Segment> &segments);

    /// A number rounded half away from zero to thousandths, written without a point when whole
    /// (below 10^15; negative zero is "0"), else with at most three decimals and no trailing
    /// zeros: 12, -3, 1.5, -0.125.
    static std::string formatCoordinate(double value);

    // ---- Value parsers -----------------------------------------------------------------------

    /// The 68 colour keywords (lower case) with their values; built once, read-only afterwards.
    static const std::unordered_map<std::string, std::string> &namedColors();

    /// Length units with their factors to user units, in the order they are tried. "em" and "ex"
    /// are fixed, not relative to a font.
    static constexpr std::array<std::pair<std::string_view, double>, 8> lengthUnits{{
        {"px", 1.0},
        {"pt", 4.0 / 3.0},
        {"pc", 16.0},
        {"mm", 96.0 / 25.4},
        {"cm", 96.0 / 2.54},
        {"in", 96.0},
        {"em", 16.0},
        {"ex", 8.0},
    }};

    /// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (alpha dropped), "rgb(...)"/"rgba(...)" with
    /// numbers or percentages, or a name of `namedColors`; any letter case, white space around.
    /// None for anything else, "none" and "currentColor" included.
    [[nodiscard]] static std::optional<std::string> parseColor(std::string_view text);

    /// The numbers of a text separated by commas and white space, up to the first token that is
    /// not a finite number.
    static std::vector<double> parseNumberList(std::string_view text);

    /// Reads the number of path data at `index` in `scalars`, after any separators, and moves
    /// `index` past it. None (with `index` after the separators) when no finite number starts
    /// there. An "e" joins the number only when a digit follows it (or its sign).
    [[nodiscard]] static std::optional<double> scanNumber(std::u32string_view scalars,
                                                          std::size_t &index);

    /// A positive, finite length in user units: a number with an optional unit of
    /// `lengthUnits`. None for an absent text, percentages, zero, negatives and anything else.
    [[nodiscard]] static std::optional<double> parseLength(std::optional<std::string_view> text);

    /// "name: value; ..." as a dictionary: names trimmed and lower-cased, values trimmed and
    /// without a trailing "!important", the last declaration of a name winning. Pieces without
    /// both a name and a value part are skipped.
    static std::unordered_map<std::string, std::string> parseDeclarations(std::string_view text);

    /// The product of the transform functions of a list (matrix, translate, scale, rotate,
    /// skewX, skewY), the first applied last. Text between functions is skipped; a function
    /// whose arguments do not fit adds nothing; the identity for an absent text.
    static Transform parseTransform(std::optional<std::string_view> text);

    /// The outline of SVG path data; quadratics and arcs become cubics. Stops at the first error
    /// (a missing number, an unknown command, a number before any command) and returns what was
    /// read before it.
    static std::vector<Segment> parsePathData(std::string_view text);
};

} // namespace excelengine

template <>
struct std::hash<excelengine::SVGGraphic::Segment>
    : zedaridev::HashByHashInto<excelengine::SVGGraphic::Segment> {};
