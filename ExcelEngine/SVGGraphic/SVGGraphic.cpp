/*
 * Gives outline segments their end point and hash, and supplies the two colour tables of a
 * graphic: the colours its elements paint with and the fixed keyword values. Hashing builds on the
 * end point, so a segment that ends somewhere feeds its coordinates and a close feeds its kind
 * alone. The colour list is computed afresh from the elements on each call, while the keyword map
 * is built on first use and then shared by all callers.
 */
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"

#include <algorithm>
#include <unordered_set>

namespace excelengine {

namespace {

// The CSS and SVG 1.1 values of the keywords (green is 008000, not 00FF00).
constexpr std::array<std::pair<std::string_view, std::string_view>, 68> svgColorKeywords{{
    {"black", "000000"},         {"white", "FFFFFF"},          {"red", "FF0000"},
    {"green", "008000"},         {"blue", "0000FF"},           {"yellow", "FFFF00"},
    {"cyan", "00FFFF"},          {"aqua", "00FFFF"},           {"magenta", "FF00FF"},
    {"fuchsia", "FF00FF"},       {"gray", "808080"},           {"grey", "808080"},
    {"silver", "C0C0C0"},        {"maroon", "800000"},         {"olive", "808000"},
    {"lime", "00FF00"},          {"teal", "008080"},           {"navy", "000080"},
    {"purple", "800080"},        {"orange", "FFA500"},         {"pink", "FFC0CB"},
    {"brown", "A52A2A"},         {"gold", "FFD700"},           {"darkgray", "A9A9A9"},
    {"darkgrey", "A9A9A9"},      {"lightgray", "D3D3D3"},      {"lightgrey", "D3D3D3"},
    {"darkblue", "00008B"},      {"darkgreen", "006400"},      {"darkred", "8B0000"},
    {"skyblue", "87CEEB"},       {"steelblue", "4682B4"},      {"tomato", "FF6347"},
    {"coral", "FF7F50"},         {"crimson", "DC143C"},        {"indigo", "4B0082"},
    {"violet", "EE82EE"},        {"salmon", "FA8072"},         {"khaki", "F0E68C"},
    {"beige", "F5F5DC"},         {"ivory", "FFFFF0"},          {"lavender", "E6E6FA"},
    {"tan", "D2B48C"},           {"chocolate", "D2691E"},      {"orchid", "DA70D6"},
    {"plum", "DDA0DD"},          {"turquoise", "40E0D0"},      {"whitesmoke", "F5F5F5"},
    {"gainsboro", "DCDCDC"},     {"dimgray", "696969"},        {"dimgrey", "696969"},
    {"slategray", "708090"},     {"slategrey", "708090"},      {"royalblue", "4169E1"},
    {"dodgerblue", "1E90FF"},    {"firebrick", "B22222"},      {"seagreen", "2E8B57"},
    {"forestgreen", "228B22"},   {"limegreen", "32CD32"},      {"darkorange", "FF8C00"},
    {"hotpink", "FF69B4"},       {"deeppink", "FF1493"},       {"midnightblue", "191970"},
    {"darkslategray", "2F4F4F"}, {"darkslategrey", "2F4F4F"},  {"lightblue", "ADD8E6"},
    {"lightgreen", "90EE90"},    {"cornflowerblue", "6495ED"},
}};

// Feeds x before y, so (1, 2) and (2, 1) give the hasher different sequences.
void addPoint(zedaridev::Hasher &hasher, SVGGraphic::Point point) {
    hasher.add(point.x).add(point.y);
}

} // namespace

// Switches on the kind, which is the variant's index, so each std::get names the alternative
// actually held; a mismatch would throw out of a noexcept function and terminate. The order of
// Kind and of Payload must therefore stay the same.
std::optional<SVGGraphic::Point> SVGGraphic::Segment::endPoint() const noexcept {
    switch (kind()) {
    case Kind::move:
        return std::get<Move>(m_payload).point;
    case Kind::line:
        return std::get<Line>(m_payload).point;
    case Kind::cubic:
        return std::get<Cubic>(m_payload).end;
    case Kind::close:
        break;
    }
    return std::nullopt;
}

void SVGGraphic::Segment::hashInto(zedaridev::Hasher &hasher) const {
    // The kind goes first so that a move and a line to the same point feed different input.
    hasher.add(static_cast<int>(kind()));
    // Cubics are taken before the general case because endPoint() answers for them too, and would
    // leave both control points out of the hash.
    if (const auto *cubic = asCubic()) {
        addPoint(hasher, cubic->control1);
        addPoint(hasher, cubic->control2);
        addPoint(hasher, cubic->end);
    } else if (const auto end = endPoint()) {
        addPoint(hasher, *end);
    }
}

std::vector<std::string> SVGGraphic::colorsOf(const std::vector<Element> &elements) {
    std::vector<std::string> colors;
    // The views point into the strings of `elements`, which outlive this call, and not into
    // `colors`, whose strings may move when the vector grows.
    std::unordered_set<std::string_view> seen;
    const auto add = [&](const std::string &color) {
        if (seen.insert(color).second)
            colors.push_back(color);
    };
    // A paint of kind none matches neither branch and adds nothing.
    const auto addPaint = [&](const Paint &paint) {
        if (const auto *color = paint.asColor())
            add(color->text);
        else if (const auto *gradient = paint.asGradient())
            for (const auto &stop : gradient->stops)
                add(stop.color);
    };
    // A fill of FF0000 and a stroke gradient with stops 0000FF and FF0000 give FF0000, 0000FF.
    for (const auto &element : elements) {
        addPaint(element.fill);
        addPaint(element.stroke);
    }
    return colors;
}

const std::unordered_map<std::string, std::string> &SVGGraphic::namedColors() {
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned reference stays valid between calls. Keys are lower case and lookup is exact,
    // so callers must lower-case a name first.
    static const auto table = [] {
        std::unordered_map<std::string, std::string> names;
        for (const auto &[name, value] : svgColorKeywords)
            names.emplace(name, value);
        return names;
    }();
    return table;
}

} // namespace excelengine
