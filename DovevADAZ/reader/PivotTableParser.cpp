/*
 * Turns the SAX events of one pivot table part into a PivotTable. The root element creates the
 * table with defaults, and later start tags fill it in. A pivot field is gathered in m_field and
 * joins the table at its end tag, while a data field is appended at its start tag and then marked
 * open. Children the model has no place for are captured as XML and come back through didCapture,
 * which uses m_depth to find their owner. Each start tag raises m_depth, and either didEndElement
 * or didCapture lowers it again.
 */
#include "DovevADAZ/reader/PivotTableParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <string>

namespace dovevadaz {

using zedaridev::PivotTable;
using zedaridev::SAXAttributes;

namespace {

// The attributes startRoot reads into members of their own. A name missing from this list is also
// kept in otherAttributes.
constexpr std::array<std::string_view, 5> consumedTableRootAttributes = {
    "name", "cacheId", "dataCaption", "rowGrandTotals", "colGrandTotals"};
// Root children that didStartElement handles itself. A name added here is no longer captured as
// XML, so it needs a branch there or its content is lost.
constexpr std::array<std::string_view, 7> modelledTableChildren = {
    "location",   "pivotFields", "rowFields",          "colFields",
    "pageFields", "dataFields",  "pivotTableStyleInfo"};

// Keeps an absent attribute (none) apart from an empty one (an empty string).
std::optional<std::string> pivotAttributeText(const SAXAttributes &attributes, std::string_view name) {
    const std::optional<std::string_view> text = attributes.value(name);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

/// Every attribute but the listed ones, by name.
std::map<std::string, std::string> attributesExcept(const SAXAttributes &attributes,
                                                    std::initializer_list<std::string_view> known) {
    // For a page field with fld="2" and hier="-1", where fld, item and name are known, the result
    // holds only hier with "-1".
    std::map<std::string, std::string> others;
    for (const zedaridev::SAXAttribute &attribute : attributes) {
        bool consumed = false;
        for (std::string_view name : known)
            consumed = consumed || attribute.name == name;
        if (!consumed)
            others.insert_or_assign(std::string(attribute.name), std::string(attribute.value));
    }
    return others;
}

/// The placeholder a table keeps until the workbook's cache of its id is attached: source A1,
/// no fields, refreshed on load.
zedaridev::PivotCache placeholderCache() {
    return zedaridev::PivotCache(zedaridev::CellRange(zedaridev::CellRef{1, 1}), "", {},
                                 std::nullopt, /*refreshesOnLoad=*/true, std::nullopt);
}

} // namespace

void PivotTableParser::startRoot(const SAXAttributes &attributes) {
    // Kept on the parser, not in the table: the caller uses it to find the cache that replaces the
    // placeholder.
    m_cacheId = integerAttribute(attributes.value("cacheId"));
    // The location starts at A1 with 1, 2 and 1, the same numbers the location branch falls back
    // to, so a part without a usable location still gives a complete table.
    PivotTable table(std::string(attributes.value("name").value_or("PivotTable")),
                     zedaridev::PivotLocation{zedaridev::CellRange(zedaridev::CellRef{1, 1}), 1,
                                              2, 1},
                     {}, placeholderCache(), {}, {}, {}, {},
                     std::string(attributes.value("dataCaption").value_or("Values")),
                     isNotFalseAttribute(attributes.value("rowGrandTotals")),
                     isNotFalseAttribute(attributes.value("colGrandTotals")), std::nullopt);
    for (const zedaridev::SAXAttribute &attribute : attributes) {
        const std::string_view name = attribute.name;
        // The six characters of "xmlns:" are cut off, so "xmlns:xr" is stored under "xr".
        if (name.starts_with("xmlns:"))
            table.namespaces.insert_or_assign(std::string(name.substr(6)),
                                              std::string(attribute.value));
        // Matches the default declaration "xmlns" as well as the prefixed ones stored above, which
        // keeps both out of otherAttributes.
        bool consumed = name.starts_with("xmlns");
        for (std::string_view known : consumedTableRootAttributes)
            consumed = consumed || name == known;
        if (!consumed)
            table.otherAttributes.insert_or_assign(std::string(name),
                                                   std::string(attribute.value));
    }
    m_table = std::move(table);
}

void PivotTableParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    // The number of open ancestors: 0 for the root, 1 for pivotFields, 2 for pivotField, 3 for
    // items and 4 for item. The checks below rely on these levels.
    const int depth = m_depth++;
    if (depth == 0) {
        startRoot(attributes);
        return;
    }
    if (depth == 1
        && std::find(modelledTableChildren.begin(), modelledTableChildren.end(), name)
               == modelledTableChildren.end()) {
        // The increment above has already counted this element; didCapture takes it back, so the
        // depth is right for the next sibling.
        zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    // The children of a field other than its items (auto-sort scopes, extensions). A field
    // inside a field is read as a field and replaces the open one.
    if (depth == 3 && m_field && name != "items" && name != "pivotField") {
        zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    // Any child of an open data field is captured, whatever its name, and didCapture adds it to
    // the last entry of dataFields.
    if (depth == 3 && m_inDataField) {
        zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    // From here on elements are chosen by name without looking at their depth; where the parent
    // matters, m_field or the row and column flags stand for it.
    if (name == "location") {
        const std::optional<std::string_view> ref = attributes.value("ref");
        std::optional<zedaridev::CellRange> range =
            ref ? zedaridev::CellRange::parse(*ref) : std::nullopt;
        // A missing or unreadable ref leaves the whole default location, including the header and
        // data offsets this element may carry.
        if (!range || !m_table)
            return;
        m_table->location = zedaridev::PivotLocation{
            std::move(*range), integerAttribute(attributes.value("firstHeaderRow")).value_or(1),
            integerAttribute(attributes.value("firstDataRow")).value_or(2),
            integerAttribute(attributes.value("firstDataCol")).value_or(1),
            integerAttribute(attributes.value("rowPageCount")),
            integerAttribute(attributes.value("colPageCount"))};
    } else if (name == "pivotField") {
        const std::optional<std::string_view> axis = attributes.value("axis");
        // Held outside the table until the end tag, because its items and captured children are
        // still to come.
        m_field.emplace(pivotAttributeText(attributes, "name"),
                        axis ? zedaridev::PivotField::axisFromString(*axis) : std::nullopt,
                        isTrueAttribute(attributes.value("dataField")),
                        isTrueAttribute(attributes.value("showAll")),
                        isNotFalseAttribute(attributes.value("defaultSubtotal")),
                        std::vector<zedaridev::PivotFieldItem>{});
        m_field->otherAttributes = attributesExcept(
            attributes, {"name", "axis", "dataField", "showAll", "defaultSubtotal"});
    } else if (name == "item") {
        // An item belongs to the open field; without one there is nothing to add it to.
        if (!m_field)
            return;
        // The index stays optional, since a subtotal item such as one with only t="default" refers
        // to no shared item.
        m_field->items.push_back({integerAttribute(attributes.value("x")), pivotAttributeText(attributes, "t"),
                                  isTrueAttribute(attributes.value("h")),
                                  attributesExcept(attributes, {"x", "t", "h"})});
    } else if (name == "rowFields") {
        m_inRowFields = true;
    } else if (name == "colFields") {
        m_inColumnFields = true;
    } else if (name == "field") {
        const std::optional<std::int64_t> index = integerAttribute(attributes.value("x"));
        if (!index || !m_table)
            return;
        // Row and column lists use the same element name for their entries, so the flag set by the
        // enclosing list decides where the index goes.
        if (m_inRowFields)
            m_table->rowFields.push_back(*index);
        else if (m_inColumnFields)
            m_table->columnFields.push_back(*index);
    } else if (name == "pageField") {
        const std::optional<std::int64_t> field = integerAttribute(attributes.value("fld"));
        if (!field || !m_table)
            return;
        m_table->pageFields.push_back({*field, integerAttribute(attributes.value("item")),
                                       pivotAttributeText(attributes, "name"),
                                       attributesExcept(attributes, {"fld", "item", "name"})});
    } else if (name == "dataField") {
        const std::optional<std::int64_t> field = integerAttribute(attributes.value("fld"));
        if (!field || !m_table)
            return;
        const std::optional<std::string_view> subtotal = attributes.value("subtotal");
        zedaridev::PivotDataField dataField;
        dataField.name = pivotAttributeText(attributes, "name");
        dataField.field = *field;
        // Both a missing subtotal and one that functionFromString does not know end up as sum.
        dataField.function = (subtotal ? zedaridev::PivotDataField::functionFromString(*subtotal)
                                       : std::nullopt)
                                 .value_or(zedaridev::PivotDataField::Function::sum);
        dataField.numberFormatID = integerAttribute(attributes.value("numFmtId"));
        dataField.showDataAs = pivotAttributeText(attributes, "showDataAs");
        dataField.baseField = integerAttribute(attributes.value("baseField"));
        dataField.baseItem = integerAttribute(attributes.value("baseItem"));
        dataField.otherAttributes =
            attributesExcept(attributes, {"name", "fld", "subtotal", "numFmtId", "showDataAs",
                                          "baseField", "baseItem"});
        m_table->dataFields.push_back(std::move(dataField));
        // Set only at depth 2, because the capture check and didCapture expect this field's
        // children at depth 3. The field is already in the table by now, so they can reach it with
        // back().
        m_inDataField = depth == 2;
    } else if (name == "pivotTableStyleInfo") {
        if (!m_table)
            return;
        m_table->styleInfo = zedaridev::PivotStyleInfo{
            pivotAttributeText(attributes, "name"), isTrueAttribute(attributes.value("showRowHeaders")),
            isTrueAttribute(attributes.value("showColHeaders")),
            isTrueAttribute(attributes.value("showRowStripes")),
            isTrueAttribute(attributes.value("showColStripes")),
            isTrueAttribute(attributes.value("showLastColumn"))};
    }
}

// Everything the model takes from this part is in attributes, so text between tags is ignored.
void PivotTableParser::foundCharacters(std::string_view) {}

void PivotTableParser::didEndElement(std::string_view name) {
    --m_depth;
    if (name == "pivotField") {
        // The field joins the table only here, complete with items and fragments, so fields keep
        // the order of their end tags.
        if (m_field && m_table)
            m_table->fields.push_back(std::move(*m_field));
        // Cleared so that later items or captured elements are not attached to a closed field.
        m_field.reset();
    } else if (name == "rowFields") {
        m_inRowFields = false;
    } else if (name == "colFields") {
        m_inColumnFields = false;
    } else if (name == "dataField") {
        m_inDataField = false;
    }
}

void PivotTableParser::didCapture(std::string_view element, std::string_view xml) {
    // Stands in for the end tag of the captured element. Afterwards m_depth is the level that
    // element started at: a child of a field goes from 4 to 3, a child of the root from 2 to 1.
    --m_depth;
    zedaridev::XMLFragment fragment{std::string(element), std::string(xml)};
    // Level 3 belongs to the open pivot field or data field; what remains is a child of the root
    // and goes to the table.
    if (m_depth == 3 && m_field)
        m_field->fragments.push_back(std::move(fragment));
    else if (m_depth == 3 && m_inDataField)
        m_table->dataFields.back().fragments.push_back(std::move(fragment));
    else if (m_table)
        m_table->fragments.push_back(std::move(fragment));
}

} // namespace dovevadaz
