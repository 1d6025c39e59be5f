/*
 * Turns the SAX events of a table part into one structured table. A depth counter decides how an
 * element is taken: the root creates the table from its attributes, children the model does not
 * know are captured as raw XML, and the rest fill columns, filter and style. Start and end events
 * share state: a column is gathered on its own and joins the table at its end tag, and formula
 * text builds up between a formula's tags. When the root gives no table, later events still run
 * and keep the depth right, but add nothing to a table.
 */
#include "DovevADAZ/reader/TablePartParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "ZedarIdev/xml/OOXMLEscape.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <array>

namespace dovevadaz {

using zedaridev::CellRange;
using zedaridev::SAXAttributes;

namespace {

// Must list exactly the root attributes that startRoot reads by name. One listed but not read
// would be lost, and one read but not listed would also be kept among the other attributes.
constexpr std::array<std::string_view, 9> modelledRootAttributes = {"id",
                                                                    "name",
                                                                    "displayName",
                                                                    "ref",
                                                                    "headerRowCount",
                                                                    "totalsRowCount",
                                                                    "totalsRowShown",
                                                                    "comment",
                                                                    "tableType"};

// An absent attribute and a text that does not parse as a range both give none, so callers cannot
// tell them apart.
std::optional<CellRange> rangeAttribute(const SAXAttributes &attributes, std::string_view name) {
    const std::optional<std::string_view> text = attributes.value(name);
    return text ? CellRange::parse(*text) : std::nullopt;
}

std::optional<std::string> textAttribute(const SAXAttributes &attributes, std::string_view name) {
    const std::optional<std::string_view> text = attributes.value(name);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

void TablePartParser::startRoot(const SAXAttributes &attributes) {
    const std::optional<CellRange> ref = rangeAttribute(attributes, "ref");
    // Leaves m_table empty, which the later handlers test before they write to it.
    if (!ref)
        return;
    // The two names stand in for each other. With only name="Sales" both become "Sales", with only
    // a display name both take that, and with neither both become "Table".
    const std::optional<std::string> name = textAttribute(attributes, "name");
    std::string displayName =
        textAttribute(attributes, "displayName").value_or(name.value_or("Table"));
    std::map<std::string, std::string> others;
    for (const zedaridev::SAXAttribute &attribute : attributes) {
        // The writer declares the default namespace itself; prefixed declarations stay with
        // the attributes and kept children that use them (mc:Ignorable, xr:uid), or the
        // rewritten part would use prefixes it never binds and namespace-aware readers would
        // refuse the table.
        bool modelled = attribute.name == "xmlns";
        for (std::string_view known : modelledRootAttributes)
            modelled = modelled || attribute.name == known;
        if (!modelled)
            others.insert_or_assign(std::string(attribute.name), std::string(attribute.value));
    }
    // An absent totalsRowShown means shown: that is the schema's default, and the writer leaves
    // the attribute out for a shown totals row.
    m_table = zedaridev::StructuredTable::memberwise(
        name.value_or(displayName), displayName, *ref,
        integerAttribute(attributes.value("headerRowCount")).value_or(1),
        integerAttribute(attributes.value("totalsRowCount")).value_or(0),
        isNotFalseAttribute(attributes.value("totalsRowShown")), {}, std::nullopt, std::nullopt, {},
        std::nullopt, textAttribute(attributes, "comment"), textAttribute(attributes, "tableType"),
        std::move(others), {}, std::nullopt, std::nullopt,
        integerAttribute(attributes.value("id")));
}

void TablePartParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    // Counted before anything else, so the root is seen at depth 1 and its direct children at
    // depth 2.
    ++m_depth;
    if (m_depth == 1) {
        startRoot(attributes);
        return;
    }
    if (m_depth == 2 && name != "autoFilter" && name != "tableColumns"
        && name != "tableStyleInfo") {
        // The captured element gets no handling in didEndElement. didCapture takes its place and
        // undoes the increment made above.
        zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    if (name == "autoFilter") {
        if (m_table)
            m_table->autoFilter = rangeAttribute(attributes, "ref");
        // Set for a direct child of the root alone, because didEndElement clears the flag when the
        // depth is back at 1.
        if (m_depth == 2)
            m_inAutoFilter = true;
    } else if (m_inAutoFilter) {
        // Without a table there is no sort state to fill, so the filter reader gets a null
        // pointer.
        m_filter.startElement(name, attributes, m_table ? &m_table->autoFilterSortState : nullptr);
    } else if (name == "tableColumn") {
        using Column = zedaridev::StructuredTableColumn;
        // Starts from a blank column, so nothing of the previous one carries over.
        m_column = Column{};
        m_column->id = integerAttribute(attributes.value("id")).value_or(0);
        m_column->name = zedaridev::OOXMLEscape::unescape(attributes.value("name").value_or(""));
        m_column->totalsRowLabel = textAttribute(attributes, "totalsRowLabel");
        if (const auto function = attributes.value("totalsRowFunction")) {
            m_column->totalsRowFunction = Column::totalsRowFunctionFromString(*function);
            // A function text the conversion does not know leaves the column's function empty and
            // is recorded with the column's name, which is why the name is read first. The text
            // "none" is not recorded.
            if (!m_column->totalsRowFunction && *function != "none")
                m_unknownTotalsRowFunctions.push_back({m_column->name, std::string(*function)});
        }
    } else if (name == "calculatedColumnFormula" || name == "totalsRowFormula") {
        m_formulaElement = std::string(name);
        m_formulaText.clear();
    } else if (name == "tableStyleInfo") {
        if (m_table)
            m_table->styleInfo =
                zedaridev::TableStyleInfo{textAttribute(attributes, "name"),
                                          isTrueAttribute(attributes.value("showFirstColumn")),
                                          isTrueAttribute(attributes.value("showLastColumn")),
                                          isTrueAttribute(attributes.value("showRowStripes")),
                                          isTrueAttribute(attributes.value("showColumnStripes"))};
    }
}

// Appends because a parser may deliver one text in several pieces. Text outside a formula element
// is dropped.
void TablePartParser::foundCharacters(std::string_view text) {
    if (m_formulaElement)
        m_formulaText.append(text);
}

void TablePartParser::didEndElement(std::string_view name) {
    // Decremented first, so the depth seen below is that of the parent: the end tag of a direct
    // child of the root sees 1.
    --m_depth;
    if (name == "calculatedColumnFormula" || name == "totalsRowFormula") {
        // The formula's end tag comes before its column's, so m_column is still set here. A
        // formula outside any column is dropped.
        if (m_column)
            (name == "calculatedColumnFormula" ? m_column->calculatedColumnFormula
                                               : m_column->totalsRowFormula) = m_formulaText;
        m_formulaElement.reset();
    } else if (name == "tableColumn") {
        if (m_column && m_table)
            m_table->columns.push_back(std::move(*m_column));
        m_column.reset();
    } else if (m_inAutoFilter) {
        // Depth 1 means the table's autoFilter itself has ended. Deeper end tags go to the filter
        // reader, which hands back a filter column once one is complete.
        if (m_depth == 1) {
            m_inAutoFilter = false;
        } else if (std::optional<zedaridev::FilterColumn> column = m_filter.endElement(name)) {
            if (m_table)
                m_table->filterColumns.push_back(std::move(*column));
        }
    }
}

void TablePartParser::didCapture(std::string_view element, std::string_view xml) {
    --m_depth;
    if (m_table)
        m_table->fragments.push_back({std::string(element), std::string(xml)});
}

} // namespace dovevadaz
