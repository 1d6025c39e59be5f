#include "Tavelle/state/CellMeasure.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <unordered_map>

namespace tavelle {

namespace {

// At most the width a level, unwrapped text takes in a font whose characters advance at
// most `character` points: the count of its characters times that, with a tenth more for
// kerning. Only for text made of printable Latin letters, digits and signs, which the measuring
// font itself draws; any other text (tabs, breaks, other scripts that may come from a wider
// fallback font) or a turned one has no bound short of infinity.
double textWidthBound(const CellMeasure::CellText &text, double character) {
    constexpr double none = std::numeric_limits<double>::infinity();
    if (text.rotation != 0 || !std::isfinite(character))
        return none;
    std::size_t count = 0;
    for (std::string_view rest = text.text; !rest.empty(); ++count) {
        const zedaridev::DecodedScalar decoded = zedaridev::decodeUTF8Scalar(rest);
        const char32_t c = decoded.scalar;
        if (!decoded.valid || c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x24F)
            return none;
        rest.remove_prefix(decoded.length);
    }
    return double(count) * std::max(character, 0.0) * 1.1;
}

} // namespace

CellMeasure::CellMeasure(TextMeasure measure, CharacterBound characterBound)
    : m_measure(std::move(measure))
    , m_characterBound(std::move(characterBound)) {
    assert(m_measure && "a cell measure needs a text measure");
}

zedaridev::Size CellMeasure::measured(const CellText &text, std::optional<double> wrapWidth) const {
    const zedaridev::Size size = m_measure(text.text, text.font, wrapWidth);
    if (text.rotation == 0 || text.rotation == stackedRotation)
        return size;
    // 1...90 turn upward, 91...180 downward by (rotation − 90) degrees; the box of the turned
    // text is what the cell needs.
    const double degrees = text.rotation < 91 ? double(text.rotation) : double(90 - text.rotation);
    const double angle = degrees * std::numbers::pi / 180;
    const double cosine = std::abs(std::cos(angle));
    const double sine = std::abs(std::sin(angle));
    return {size.width * cosine + size.height * sine, size.width * sine + size.height * cosine};
}

std::optional<double>
CellMeasure::widestText(const std::vector<std::pair<CellText, double>> &texts) const {
    if (texts.empty())
        return std::nullopt;
    const auto width = [&](std::size_t i) {
        return measured(texts[i].first, std::nullopt).width + texts[i].second;
    };
    double widest = 0;
    if (!m_characterBound) {
        for (std::size_t i = 0; i < texts.size(); ++i)
            widest = std::max(widest, width(i));
        return widest;
    }
    // Shaping every text of a long column costs far more than finding its widest one: texts
    // are measured from the largest bound down, and once a bound is no more than the widest
    // measured, neither is any text after it.
    std::unordered_map<excelmodel::ExcelFont, double> characterBounds;
    std::vector<std::pair<double, std::size_t>> bounds;
    bounds.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const CellText &text = texts[i].first;
        auto found = characterBounds.find(text.font);
        if (found == characterBounds.end())
            found = characterBounds.emplace(text.font, m_characterBound(text.font)).first;
        bounds.emplace_back(textWidthBound(text, found->second) + texts[i].second, i);
    }
    std::sort(bounds.begin(), bounds.end(), std::greater<>());
    for (const auto &[bound, i] : bounds) {
        if (bound <= widest)
            break;
        widest = std::max(widest, width(i));
    }
    return widest;
}

} // namespace tavelle
