/*
 * Builds the XML of a chart part as one string, from the chart's title, series, kind and legend.
 * The part wraps a plot, the plot wraps its series, and each series points at worksheet cells
 * through references made absolute and tied to a sheet. Nothing is cached from the cells, so the
 * output holds formulas but no values. Elements are appended in the sequence the chart schema
 * fixes, so the order of the calls matters. The functions keep no state between calls; a separate
 * helper gives the cell position markers for a drawing.
 */
#include "DovevADAZ/writer/ChartPartXML.h"

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/SheetNames.h"
#include "ZedarIdev/xml/XML.h"

namespace dovevadaz {

using zedaridev::Chart;

namespace {

// `<name val="value"/>`, the form of every single-valued chart setting.
void appendUnescapedValElement(std::string &out, std::string_view name, std::string_view value) {
    // The value goes in raw, so pass only fixed words or decimal numbers, as the callers here do;
    // user text belongs in `appendChartTextElement`.
    out += '<';
    out += name;
    out += " val=\"";
    out += value;
    out += "\"/>";
}

// An element holding escaped text; self-closing when the text is empty, as every element
// without content in a chart part is.
void appendChartTextElement(std::string &out, std::string_view name, std::string_view text) {
    out += '<';
    out += name;
    if (text.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    out += zedaridev::XML::escapeText(text);
    out += "</";
    out += name;
    out += '>';
}

// The reference is completed before escaping, because the sheet name it gains may itself contain
// characters such as `&`.
void appendFormula(std::string &out, std::string_view reference, std::string_view sheetName) {
    out += "<c:f>";
    out += zedaridev::XML::escapeText(chartReferenceText(reference, sheetName));
    out += "</c:f>";
}

// Takes the row first but writes the column first: row 2 in column B gives `$B$2`.
std::string absoluteCorner(std::int64_t row, std::int64_t column) {
    return "$" + zedaridev::CellRef::columnLetters(column) + "$" + std::to_string(row);
}

// `crossId` must be the id of the other axis, since the two axes refer to each other.
void appendAxis(std::string &out, std::string_view element, std::string_view id,
                std::string_view position, std::string_view crossId) {
    out += '<';
    out += element;
    out += '>';
    appendUnescapedValElement(out, "c:axId", id);
    out += "<c:scaling>";
    appendUnescapedValElement(out, "c:orientation", "minMax");
    out += "</c:scaling>";
    appendUnescapedValElement(out, "c:delete", "0");
    appendUnescapedValElement(out, "c:axPos", position);
    appendUnescapedValElement(out, "c:crossAx", crossId);
    out += "</";
    out += element;
    out += '>';
}

// The category axis is always id 1 and the value axis id 2; a bar chart turns both sideways.
void appendAxes(std::string &out, bool bar) {
    // Ids 1 and 2 must match the `c:axId` values that `chartPlotXML` writes inside the plot
    // element.
    appendAxis(out, "c:catAx", "1", bar ? "l" : "b", "2");
    appendAxis(out, "c:valAx", "2", bar ? "b" : "l", "1");
}

} // namespace

// A reference that already names a sheet is returned untouched. Otherwise B2:B5 becomes
// `$B$2:$B$5` behind the sheet name, quoted if needed; text that does not parse as a range follows
// the sheet name unchanged.
std::string chartReferenceText(std::string_view reference, std::string_view sheetName) {
    if (reference.find('!') != std::string_view::npos)
        return std::string(reference);
    std::string body(reference);
    // A cell comes out as two equal corners, so every reference a chart writes is a range.
    if (const auto range = zedaridev::CellRange::parse(reference))
        body = absoluteCorner(range->minRow, range->minColumn) + ":"
               + absoluteCorner(range->maxRow, range->maxColumn);
    return zedaridev::quoteSheetNameIfNeeded(sheetName) + "!" + body;
}

std::string chartSeriesXML(const Chart::Series &series, std::size_t index, const Chart::Kind &kind,
                           std::string_view sheetName) {
    // `c:marker` and `c:smooth` are written for line series only, as bar and pie series have no
    // such children in the schema.
    const bool line = kind == Chart::Kind::line();
    const std::string position = std::to_string(index);
    std::string out = "<c:ser>";
    // The zero-based position serves as both `c:idx` and `c:order`, so series stay distinct and
    // keep their order in the chart.
    appendUnescapedValElement(out, "c:idx", position);
    appendUnescapedValElement(out, "c:order", position);
    // A reference to a name cell wins over a literal name; with neither, no `c:tx` is written.
    if (series.nameReference) {
        out += "<c:tx><c:strRef>";
        appendFormula(out, *series.nameReference, sheetName);
        out += "</c:strRef></c:tx>";
    } else if (series.name) {
        out += "<c:tx>";
        appendChartTextElement(out, "c:v", *series.name);
        out += "</c:tx>";
    }
    if (line) {
        out += "<c:marker>";
        appendUnescapedValElement(out, "c:symbol", "none");
        out += "</c:marker>";
    }
    if (series.categories) {
        out += "<c:cat><c:strRef>";
        appendFormula(out, *series.categories, sheetName);
        out += "</c:strRef></c:cat>";
    }
    // Unlike name and categories, the values element is always written.
    out += "<c:val><c:numRef>";
    appendFormula(out, series.values, sheetName);
    out += "</c:numRef></c:val>";
    if (line)
        appendUnescapedValElement(out, "c:smooth", "0");
    out += "</c:ser>";
    return out;
}

std::string chartPlotXML(const Chart &chart, std::string_view sheetName) {
    const Chart::Kind &kind = chart.kind;
    // Remembers which element was opened, so the shared code at the end can close it.
    std::string_view element;
    std::string out;
    if (kind == Chart::Kind::column() || kind == Chart::Kind::bar()) {
        element = "c:barChart";
        out += "<c:barChart>";
        // Column and bar charts share one element and differ only in direction.
        appendUnescapedValElement(out, "c:barDir", kind == Chart::Kind::bar() ? "bar" : "col");
        appendUnescapedValElement(out, "c:grouping", "clustered");
        appendUnescapedValElement(out, "c:varyColors", "0");
    } else if (kind == Chart::Kind::line()) {
        element = "c:lineChart";
        out += "<c:lineChart>";
        appendUnescapedValElement(out, "c:grouping", "standard");
        appendUnescapedValElement(out, "c:varyColors", "0");
    } else if (kind == Chart::Kind::pie()) {
        element = "c:pieChart";
        out += "<c:pieChart>";
        appendUnescapedValElement(out, "c:varyColors", "1");
    } else {
        // Any other kind gives an empty string, with no series written.
        return {};
    }
    for (std::size_t i = 0; i < chart.series.size(); ++i)
        out += chartSeriesXML(chart.series[i], i, kind, sheetName);
    // A pie has no axes, so it writes a slice angle where the other kinds list their axis ids.
    if (kind == Chart::Kind::pie()) {
        appendUnescapedValElement(out, "c:firstSliceAng", "0");
    } else {
        // This chart-level marker setting is separate from the per-series `c:marker` and must come
        // before the axis ids.
        if (kind == Chart::Kind::line())
            appendUnescapedValElement(out, "c:marker", "1");
        appendUnescapedValElement(out, "c:axId", "1");
        appendUnescapedValElement(out, "c:axId", "2");
    }
    out += "</";
    out += element;
    out += '>';
    return out;
}

std::string chartPartXML(const Chart &chart, std::string_view sheetName) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<c:chartSpace"
                      " xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\""
                      " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships\"><c:chart>";
    if (chart.title) {
        out += "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:r>";
        appendChartTextElement(out, "a:t", *chart.title);
        out += "</a:r></a:p></c:rich></c:tx>";
        appendUnescapedValElement(out, "c:overlay", "0");
        out += "</c:title>";
        appendUnescapedValElement(out, "c:autoTitleDeleted", "0");
    }
    out += "<c:plotArea><c:layout/>";
    out += chartPlotXML(chart, sheetName);
    // Follows the plot element and skips pies, matching the axis ids `chartPlotXML` left out for
    // them.
    if (chart.kind != Chart::Kind::pie())
        appendAxes(out, chart.kind == Chart::Kind::bar());
    out += "</c:plotArea>";
    if (chart.legend) {
        out += "<c:legend>";
        appendUnescapedValElement(out, "c:legendPos", "r");
        appendUnescapedValElement(out, "c:overlay", "0");
        out += "</c:legend>";
    }
    appendUnescapedValElement(out, "c:plotVisOnly", "1");
    out += "</c:chart></c:chartSpace>";
    return out;
}

// Takes one-based positions and writes zero-based ones: column 3, row 5 gives 2 and 4. Zero
// offsets put the marker at the cell's top-left corner. The enclosing XML must bind the `xdr`
// prefix.
std::string drawingMarkerXML(std::int64_t column, std::int64_t row) {
    return "<xdr:col>" + std::to_string(column - 1) + "</xdr:col><xdr:colOff>0</xdr:colOff>"
           + "<xdr:row>" + std::to_string(row - 1) + "</xdr:row><xdr:rowOff>0</xdr:rowOff>";
}

} // namespace dovevadaz
