/*
 * Renders a sheet's sparkline groups as one extension-list element. The public function writes the
 * wrapper with its namespaces and URI, then hands each group to a helper that appends to the same
 * string. The helper writes the attributes while the start tag is still open, then the colour
 * elements, then one entry per sparkline. Nothing is kept between calls.
 */
#include "DovevADAZ/writer/SparklineXML.h"

#include "DovevADAZ/reader/ExtensionFragment.h"
#include "DovevADAZ/writer/StyleElements.h"
#include "ZedarIdev/cells/SheetNames.h"
#include "ZedarIdev/xml/XML.h"

#include <array>
#include <utility>

namespace dovevadaz {

using zedaridev::SparklineGroup;
using zedaridev::XML;

namespace {

void appendSparklineGroup(std::string &out, const SparklineGroup &group,
                          std::string_view sheetName) {
    out += "<x14:sparklineGroup";
    if (group.kind.rawValue != "line") {
        out += " type=\"";
        XML::appendEscaped(out, group.kind.rawValue);
        out += '"';
    }
    // An unset weight and an exact 0.75 give the same output, so a reader of the file cannot tell
    // them apart.
    if (group.lineWidth && *group.lineWidth != 0.75) {
        out += " lineWeight=\"";
        XML::appendNumberText(out, *group.lineWidth);
        out += '"';
    }
    if (group.emptyCells != SparklineGroup::EmptyCells::zero) {
        out += " displayEmptyCellsAs=\"";
        out += zedaridev::toString(group.emptyCells);
        out += '"';
    }
    const std::array<std::pair<std::string_view, bool>, 7> flags = {{
        {"markers", group.showsMarkers},
        {"high", group.showsHighPoint},
        {"low", group.showsLowPoint},
        {"first", group.showsFirstPoint},
        {"last", group.showsLastPoint},
        {"negative", group.showsNegativePoints},
        {"displayXAxis", group.showsAxis},
    }};
    for (const auto &[name, on] : flags)
        out += XML::flagAttribute(name, on);
    out += '>';
    // An absent colour adds no text here. The eight calls follow the sequence the x14 schema fixes
    // for these children, so they must not be reordered.
    out += colorElementXML("x14:colorSeries", group.color);
    out += colorElementXML("x14:colorNegative", group.negativeColor);
    out += colorElementXML("x14:colorAxis", group.axisColor);
    out += colorElementXML("x14:colorMarkers", group.markersColor);
    out += colorElementXML("x14:colorFirst", group.firstColor);
    out += colorElementXML("x14:colorLast", group.lastColor);
    out += colorElementXML("x14:colorHigh", group.highColor);
    out += colorElementXML("x14:colorLow", group.lowColor);
    out += "<x14:sparklines>";
    // On a sheet named Q1 Sales, the range B2:F2 becomes 'Q1 Sales'!B2:F2, while a range that
    // already holds an exclamation mark is kept unchanged.
    const std::string qualifier = zedaridev::quoteSheetNameIfNeeded(sheetName) + "!";
    for (const SparklineGroup::Sparkline &sparkline : group.sparklines) {
        out += "<x14:sparkline><xm:f>";
        // Escaping comes after joining, so an ampersand in the sheet name is covered as well as
        // one in the range.
        out += XML::escapeText(sparkline.dataRange.find('!') == std::string::npos
                                   ? qualifier + sparkline.dataRange
                                   : sparkline.dataRange);
        out += "</xm:f><xm:sqref>";
        out += sparkline.location.description();
        out += "</xm:sqref></x14:sparkline>";
    }
    out += "</x14:sparklines></x14:sparklineGroup>";
}

} // namespace

std::string sparklineExtensionXML(const std::vector<SparklineGroup> &groups,
                                  std::string_view sheetName) {
    std::string out = "<ext xmlns:x14=\"";
    out += worksheetExtensions::x14Namespace;
    out += "\" uri=\"";
    out += worksheetExtensions::sparklineURI;
    out += "\"><x14:sparklineGroups xmlns:xm=\"";
    out += worksheetExtensions::xmNamespace;
    out += "\">";
    for (const SparklineGroup &group : groups)
        appendSparklineGroup(out, group, sheetName);
    out += "</x14:sparklineGroups></ext>";
    return out;
}

} // namespace dovevadaz
