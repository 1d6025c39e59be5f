/*
 * Collects a chart from a stream of XML events, with flags and optionals recording where in the
 * tree the parser stands. Start events open a state, character data goes to the title or to a
 * shared buffer, and end events store that buffer according to the open slot. Finished series
 * gather in `m_series`. `makeChart` copies what has been collected so far, so it belongs after the
 * last event.
 */
#include "DovevADAZ/reader/ChartPartParser.h"

#include <array>
#include <utility>

namespace dovevadaz {

namespace {

bool isSeriesSlot(std::string_view name) {
    return name == "tx" || name == "cat" || name == "val" || name == "xVal" || name == "yVal";
}

} // namespace

bool ChartPartParser::isChartGroup(std::string_view name) {
    static constexpr std::array<std::string_view, 16> groups = {
        "areaChart",  "area3DChart",   "lineChart",      "line3DChart",
        "stockChart", "radarChart",    "scatterChart",   "pieChart",
        "pie3DChart", "doughnutChart", "barChart",       "bar3DChart",
        "ofPieChart", "surfaceChart",  "surface3DChart", "bubbleChart"};
    for (std::string_view group : groups)
        if (group == name)
            return true;
    return false;
}

void ChartPartParser::didStartElement(std::string_view name,
                                      const zedaridev::SAXAttributes &attributes) {
    if (name == "plotArea") {
        // Titles and legends count only outside the plot area. Axis titles lie inside it and would
        // otherwise be added to the chart's title.
        m_inPlotArea = true;
    } else if (name == "title" && !m_inPlotArea && !m_inSeries) {
        m_inTitle = true;
    } else if (name == "t" && m_inTitle) {
        m_inText = true;
    } else if (name == "legend" && !m_inPlotArea) {
        m_legend = true;
    } else if (m_inPlotArea && !m_kind && isChartGroup(name)) {
        // Once a kind is set, later groups of a combined chart do not change it, but their series
        // are still collected.
        m_groupElement = std::string(name);
    } else if (name == "barDir" && m_groupElement) {
        m_barDir = std::string(attributes.value("val").value_or("col"));
    } else if (name == "ser" && m_inPlotArea) {
        m_inSeries = true;
        // Cleared so that a series without a name or categories does not inherit those of the one
        // before.
        m_seriesName.reset();
        m_seriesNameRef.reset();
        m_categories.reset();
        m_values.reset();
    } else if (m_inSeries && isSeriesSlot(name)) {
        m_slot = std::string(name);
    } else if ((name == "strRef" || name == "numRef") && m_slot) {
        m_refKind = std::string(name);
    } else if (name == "f" && m_slot) {
        m_inF = true;
        m_buffer.clear();
    } else if (name == "v" && m_slot == "tx") {
        // Cached values are read only for the series name; those of categories and values are
        // skipped. The buffer is shared with `f`, so each start clears it.
        m_inV = true;
        m_buffer.clear();
    }
}

void ChartPartParser::foundCharacters(std::string_view text) {
    // Text may arrive in several pieces, so it is appended. The texts of several title runs join
    // without a separator.
    if (m_inText)
        m_titleText += text;
    else if (m_inF || m_inV)
        m_buffer += text;
}

void ChartPartParser::didEndElement(std::string_view name) {
    if (name == "plotArea") {
        m_inPlotArea = false;
    } else if (name == "title" && m_inTitle) {
        m_inTitle = false;
    } else if (name == "t" && m_inTitle) {
        m_inText = false;
    } else if (m_groupElement && name == *m_groupElement) {
        // Decided at the group's end because `barDir` is a child element, known only by then. A
        // `barChart` is "bar" or "column" by direction, while an `areaChart` keeps its element
        // name.
        if (name == "barChart")
            m_kind = m_barDir == "bar" ? "bar" : "column";
        else if (name == "lineChart")
            m_kind = "line";
        else if (name == "pieChart")
            m_kind = "pie";
        else
            m_kind = std::string(name);
        m_groupElement.reset();
    } else if (name == "ser" && m_inSeries) {
        // A series without a values reference is kept, with an empty string in its place.
        m_series.push_back(
            {m_values.value_or(std::string()), m_categories, m_seriesName, m_seriesNameRef});
        m_inSeries = false;
    } else if (name == "f" && m_inF) {
        m_inF = false;
        // `xVal` and `yVal` fill the same fields as `cat` and `val`, so scatter series need no
        // separate handling.
        if (m_slot == "tx")
            m_seriesNameRef = m_buffer;
        else if (m_slot == "cat" || m_slot == "xVal")
            m_categories = m_buffer;
        else if (m_slot == "val" || m_slot == "yVal")
            m_values = m_buffer;
    } else if (name == "v" && m_inV) {
        m_inV = false;
        if (m_slot == "tx")
            m_seriesName = m_buffer;
    } else if (m_slot && name == *m_slot) {
        // With no slot open, an `f` elsewhere in the series is ignored.
        m_slot.reset();
        m_refKind.reset();
    }
}

std::optional<zedaridev::Chart> ChartPartParser::makeChart() const {
    // The kind is set when a group ends, so there is no chart before that.
    if (!m_kind)
        return std::nullopt;
    zedaridev::Chart chart(zedaridev::Chart::Kind{*m_kind},
                           m_titleText.empty() ? std::nullopt
                                               : std::optional<std::string>(m_titleText));
    chart.series = m_series;
    chart.legend = m_legend;
    return chart;
}

} // namespace dovevadaz
