#pragma once

/// The text of a chart part and of the cell markers that drawing anchors are made of. A chart
/// is written as one plot (clustered column or bar, line, or pie) with its series given only as
/// sheet references: no cached values and no formatting, so a reader recomputes what it shows.
/// Everything is written without white space between elements, after the XML declaration and
/// its single line feed. Pure functions that build text; none fails.

#include "ZedarIdev/drawing/Chart.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dovevadaz {

/// The whole chart part for a chart on the sheet named `sheetName`. Kinds other than column,
/// bar, line and pie get an empty plot area with both axes; callers write only those four.
std::string chartPartXML(const zedaridev::Chart &chart, std::string_view sheetName);

/// The plot element with its series; empty for a kind other than column, bar, line and pie.
std::string chartPlotXML(const zedaridev::Chart &chart, std::string_view sheetName);

/// One `c:ser` element for the series at 0-based `index`. A name reference wins over a literal
/// name; line series carry no markers and are not smoothed.
std::string chartSeriesXML(const zedaridev::Chart::Series &series, std::size_t index,
                           const zedaridev::Chart::Kind &kind, std::string_view sheetName);

/// The formula text of a series reference: text that already names a sheet ("!" anywhere)
/// unchanged; a cell or a range of two complete corners made absolute with both corners
/// written ($A$1:$A$1 for A1); anything else (B:B, a defined name) kept as written. The last
/// two get the sheet's name in front, quoted when it could be misread ('Q1 Sales', '2019').
std::string chartReferenceText(std::string_view reference, std::string_view sheetName);

/// The body of an anchor marker for a 1-based `column` and `row`: the 0-based cell and zero
/// offsets.
std::string drawingMarkerXML(std::int64_t column, std::int64_t row);

} // namespace dovevadaz
