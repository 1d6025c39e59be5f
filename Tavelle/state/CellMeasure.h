#pragma once

#include "ExcelModel/ExcelFont.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelle {

/// Measures cells' texts for a window: the renderer's text engine, so that what is measured is
/// what the grid draws, and optionally a bound on a font's widest character that lets the
/// widest of many texts be found without shaping them all.
class CellMeasure {
public:
    /// Measures a text in a font, unwrapped or wrapped to a width, in sheet points.
    using TextMeasure = std::function<zedaridev::Size(
        std::string_view text, const excelmodel::ExcelFont &font, std::optional<double> wrapWidth)>;
    /// The most any one character of a font advances, in points, or infinity when unknown.
    using CharacterBound = std::function<double(const excelmodel::ExcelFont &font)>;

    /// The font a cell measures in when its style names none.
    static constexpr std::string_view defaultFontFamily = "Calibri";
    static constexpr double defaultFontSize = 11;
    /// The rotation that stacks a text's characters one under the other.
    static constexpr std::int64_t stackedRotation = 255;

    /// A cell's text as measured: the shown text (stacked for rotation 255), its font and its
    /// rotation.
    struct CellText {
        std::string text;
        excelmodel::ExcelFont font;
        std::int64_t rotation = 0;
    };

    /// `measure` is required; without `characterBound` every text is measured.
    CellMeasure(TextMeasure measure, CharacterBound characterBound);

    /// The measure of a prepared text, turned by its rotation.
    zedaridev::Size measured(const CellText &text, std::optional<double> wrapWidth) const;
    /// The widest of unwrapped texts with their padding, none without texts.
    std::optional<double> widestText(const std::vector<std::pair<CellText, double>> &texts) const;

private:
    TextMeasure m_measure;
    CharacterBound m_characterBound;
};

} // namespace tavelle
