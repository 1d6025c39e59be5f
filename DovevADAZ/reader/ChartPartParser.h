#pragma once

#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// Reads a chart part (root `chartSpace`) in one pass into what the model's `Chart` holds: the
/// kind of the plot area's first chart group, the chart's own title text, the legend switch and
/// each series' references. Axes, formatting, data labels and cached points are not read, and
/// namespaces are not checked. One parser per part; it never fails on content (a malformed part
/// fails in the driver).
class ChartPartParser final : public zedaridev::SAXHandler {
public:
    ChartPartParser() = default;

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;

    /// The chart read, without placement; none when the plot area held no chart group the
    /// parser knows.
    [[nodiscard]] std::optional<zedaridev::Chart> makeChart() const;

    /// True for the 16 chart-group element names ("barChart", "pie3DChart", ...).
    static bool isChartGroup(std::string_view name);

private:
    std::optional<std::string> m_kind;
    std::optional<std::string> m_groupElement;
    std::string m_barDir = "col";
    bool m_inPlotArea = false;
    bool m_inTitle = false;
    bool m_inText = false;
    bool m_inSeries = false;
    std::string m_titleText;
    bool m_legend = false;
    std::vector<zedaridev::Chart::Series> m_series;
    /// The series child being read: tx, cat, val, xVal or yVal.
    std::optional<std::string> m_slot;
    /// strRef or numRef within the slot; recorded, not used.
    std::optional<std::string> m_refKind;
    bool m_inF = false;
    bool m_inV = false;
    std::string m_buffer;
    std::optional<std::string> m_seriesName;
    std::optional<std::string> m_seriesNameRef;
    std::optional<std::string> m_categories;
    std::optional<std::string> m_values;
};

} // namespace dovevadaz
