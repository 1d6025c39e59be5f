#pragma once

#include "ExcelModel/ExcelColor.h"
#include "ExcelModel/ExcelFont.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/// The display style of a cell once the workbook style, the theme and the conditional formats
/// are applied, and its parts: alignments, border sides, borders and fills. None of these is
/// compared or hashed; callers that need a key build it from the source data.
namespace excelmodel {

/// A definite horizontal alignment; raw texts equal the case names. There is no "general":
/// the layout decides it for each value before it builds a style.
enum class ExcelHorizontalAlignment { left, center, right, justified, distributed, fill };
/// Raw texts equal the case names.
enum class ExcelVerticalAlignment { top, center, bottom };

std::string_view toString(ExcelHorizontalAlignment alignment) noexcept;
std::string_view toString(ExcelVerticalAlignment alignment) noexcept;
/// The case whose raw text is exactly `text` (case-sensitive: "Center" gives none).
[[nodiscard]] std::optional<ExcelHorizontalAlignment>
horizontalAlignmentFromString(std::string_view text) noexcept;
[[nodiscard]] std::optional<ExcelVerticalAlignment>
verticalAlignmentFromString(std::string_view text) noexcept;

/// One drawn edge. Width 0 means no line; an empty dash list means a solid line.
struct ExcelBorderSide {
    double width = 0;
    ExcelColor color = ExcelColor::black();
    /// The alternating dash and gap lengths in points.
    std::vector<double> dash;
    /// Drawn as two parallel lines ("double" is a reserved word in C++).
    bool doubleLine = false;
};

/// The five sides of a cell and the diagonals on which the `diagonal` side is drawn.
struct ExcelBorders {
    ExcelBorderSide left;
    ExcelBorderSide right;
    ExcelBorderSide top;
    ExcelBorderSide bottom;
    ExcelBorderSide diagonal;
    bool diagonalUp = false;
    bool diagonalDown = false;
};

/// One stop of a gradient: `position` 0...1 along it.
struct ExcelGradientStop {
    double position = 0;
    ExcelColor color;
};

/// The fill of a cell: solid, a named pattern, a gradient, or none (the default).
struct ExcelFill {
    struct Solid {
        ExcelColor color;
    };
    /// `name` is the workbook's pattern-type name ("gray125", "darkGrid", ...).
    struct Pattern {
        std::string name;
        ExcelColor foreground;
        ExcelColor background;
    };
    /// `angle` in degrees applies to a linear gradient; a radial one spreads from the centre
    /// of the filled rectangle.
    struct Gradient {
        std::vector<ExcelGradientStop> stops;
        double angle = 0;
        bool radial = false;
    };
    struct None {};

    using Payload = std::variant<Solid, Pattern, Gradient, None>;

    static ExcelFill solid(ExcelColor color) { return {Solid{color}}; }
    static ExcelFill pattern(std::string name, ExcelColor foreground, ExcelColor background) {
        return {Pattern{std::move(name), foreground, background}};
    }
    static ExcelFill gradient(std::vector<ExcelGradientStop> stops, double angle, bool radial) {
        return {Gradient{std::move(stops), angle, radial}};
    }
    static ExcelFill none() { return {None{}}; }

    const Solid *asSolid() const noexcept { return std::get_if<Solid>(&payload); }
    const Pattern *asPattern() const noexcept { return std::get_if<Pattern>(&payload); }
    const Gradient *asGradient() const noexcept { return std::get_if<Gradient>(&payload); }
    bool isNone() const noexcept { return std::holds_alternative<None>(payload); }

    Payload payload = None{};
};

/// The display style of a cell. The default value is Calibri 11 black, no fill, no borders,
/// left and bottom aligned, no wrapping, shrinking, indent or rotation; painters also use its
/// font for text that has no style of its own.
struct ExcelCellStyle {
    ExcelFont font;
    ExcelFill fill;
    ExcelBorders borders;
    ExcelHorizontalAlignment horizontal = ExcelHorizontalAlignment::left;
    ExcelVerticalAlignment vertical = ExcelVerticalAlignment::bottom;
    bool wrapsText = false;
    bool shrinksToFit = false;
    /// The indent level.
    std::int64_t indent = 0;
    /// Whole degrees in the workbook's text-rotation encoding; 0 is horizontal text.
    std::int64_t rotation = 0;
};

} // namespace excelmodel
