#include "DovevADAZ/reader/SparklineParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "ZedarIdev/cells/CellRef.h"

#include <array>
#include <utility>

namespace dovevadaz {

using zedaridev::SparklineGroup;

namespace {

using SparklineColor = std::optional<zedaridev::Color> SparklineGroup::*;

constexpr std::array<std::pair<std::string_view, SparklineColor>, 8> sparklineColorElements = {{
    {"colorSeries", &SparklineGroup::color},
    {"colorNegative", &SparklineGroup::negativeColor},
    {"colorAxis", &SparklineGroup::axisColor},
    {"colorMarkers", &SparklineGroup::markersColor},
    {"colorFirst", &SparklineGroup::firstColor},
    {"colorLast", &SparklineGroup::lastColor},
    {"colorHigh", &SparklineGroup::highColor},
    {"colorLow", &SparklineGroup::lowColor},
}};

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

SparklineGroup groupFromAttributes(const zedaridev::SAXAttributes &attributes) {
    SparklineGroup group(
        SparklineGroup::Kind(std::string(attributes.value("type").value_or("line"))), {});
    group.lineWidth = decimalAttribute(attributes.value("lineWeight"));
    const auto emptyCells = attributes.value("displayEmptyCellsAs");
    if (emptyCells == "gap")
        group.emptyCells = SparklineGroup::EmptyCells::gap;
    else if (emptyCells == "span")
        group.emptyCells = SparklineGroup::EmptyCells::span;
    group.showsMarkers = isTrueAttribute(attributes.value("markers"));
    group.showsHighPoint = isTrueAttribute(attributes.value("high"));
    group.showsLowPoint = isTrueAttribute(attributes.value("low"));
    group.showsFirstPoint = isTrueAttribute(attributes.value("first"));
    group.showsLastPoint = isTrueAttribute(attributes.value("last"));
    group.showsNegativePoints = isTrueAttribute(attributes.value("negative"));
    group.showsAxis = isTrueAttribute(attributes.value("displayXAxis"));
    return group;
}

} // namespace

void SparklineParser::didStartElement(std::string_view name,
                                      const zedaridev::SAXAttributes &attributes) {
    if (name == "sparklineGroups") {
        m_inGroups = true;
    } else if (name == "sparklineGroup") {
        // A group left open by a malformed list is dropped.
        if (m_inGroups)
            m_group = groupFromAttributes(attributes);
    } else if (name == "sparkline") {
        m_formula.reset();
        m_sqref.reset();
    } else if (name == "f" || name == "sqref") {
        if (!m_group)
            return;
        m_field = name == "f" ? Field::formula : Field::sqref;
        m_buffer.clear();
    } else if (m_group) {
        for (const auto &[element, member] : sparklineColorElements)
            if (name == element) {
                (*m_group).*member = parseColorAttributes(attributes);
                return;
            }
    }
}

void SparklineParser::foundCharacters(std::string_view text) {
    if (m_field != Field::none)
        m_buffer += text;
}

void SparklineParser::didEndElement(std::string_view name) {
    if (name == "f") {
        m_formula = std::move(m_buffer);
        m_buffer.clear();
        m_field = Field::none;
    } else if (name == "sqref") {
        m_sqref = std::move(m_buffer);
        m_buffer.clear();
        m_field = Field::none;
    } else if (name == "sparkline") {
        if (!m_formula || !m_sqref)
            return;
        const std::optional<zedaridev::CellRef> location =
            zedaridev::CellRef::parse(trimmedSpacesAndTabs(*m_sqref));
        if (location && m_group)
            m_group->sparklines.push_back({*m_formula, *location});
    } else if (name == "sparklineGroup") {
        if (m_group)
            m_groups.push_back(std::move(*m_group));
        m_group.reset();
    } else if (name == "sparklineGroups") {
        m_inGroups = false;
    }
}

} // namespace dovevadaz
