/*
 * Turns the pivot cache and pivot table models into the XML of their parts. Each definition
 * function builds its root attributes, renders the children the model knows as named pieces, and
 * merges these with the fragments kept from the source in the order the schema demands. Attributes
 * the model does not hold travel beside it and are added after the modelled ones, filtered by a
 * list of names so that the elements below the root carry no attribute twice. The table and its
 * cache are tied together only by ids and positions that callers supply, and nothing here checks
 * that they match.
 */
#include "DovevADAZ/writer/PivotPartXML.h"

#include "DovevADAZ/PartNames.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/xml/RootAttributes.h"
#include "ZedarIdev/xml/XML.h"

#include <cmath>
#include <map>
#include <type_traits>
#include <variant>
#include <vector>

namespace dovevadaz {

using zedaridev::XML;

namespace {

// The schema defines these children as a sequence, so their order is part of the format. The list
// also names elements that are never built here, such as calculatedItems, because kept fragments
// need a place too. The static is built once, on first use, and handed out by reference.
const std::vector<std::string> &cacheChildOrder() {
    static const std::vector<std::string> order = {
        "cacheSource",       "cacheFields", "cacheHierarchies", "kpis",
        "tupleCache",        "calculatedItems", "calculatedMembers", "dimensions",
        "measureGroups",     "maps",        "extLst"};
    return order;
}

// Same role as the cache's list. For example, rowItems is not built from the model, but a kept one
// has to land between rowFields and colFields.
const std::vector<std::string> &tableChildOrder() {
    static const std::vector<std::string> order = {
        "location",         "pivotFields",         "rowFields",           "rowItems",
        "colFields",        "colItems",            "pageFields",          "dataFields",
        "formats",          "conditionalFormats",  "chartFormats",        "pivotHierarchies",
        "pivotTableStyleInfo", "filters",          "rowHierarchiesUsage", "colHierarchiesUsage",
        "extLst"};
    return order;
}

/// The writer's own declarations, then the source root's other prefixes.
std::map<std::string, std::string> rootNamespaces(std::map<std::string, std::string> fixed,
                                                  const std::map<std::string, std::string> &kept) {
    // emplace leaves an existing prefix alone, so a source that bound "r" to another URI cannot
    // change the meaning of the r:id the writer emits. The empty prefix is skipped because the
    // default namespace is the writer's to set.
    for (const auto &[prefix, uri] : kept)
        if (!prefix.empty())
            fixed.emplace(prefix, uri);
    return fixed;
}

// Applies no filter of its own, unlike appendKeptAttributes, which drops the names its caller has
// dealt with.
void addKept(zedaridev::RootAttributes &root, const std::map<std::string, std::string> &kept) {
    for (const auto &[name, value] : kept)
        root.add(name, value);
}

/// ` name="value"` for each kept attribute whose name is not in `written`, in name order.
void appendKeptAttributes(std::string &out, const std::map<std::string, std::string> &kept,
                          std::initializer_list<std::string_view> written) {
    // An attribute that occurs twice makes XML malformed, so callers must list every name they
    // write themselves. When an attribute is added to the model and written by hand, its name has
    // to join the caller's list as well.
    for (const auto &[name, value] : kept) {
        bool taken = false;
        for (std::string_view fixed : written)
            taken = taken || name == fixed;
        if (!taken)
            out += XML::attribute(name, value);
    }
}

// Fragments are finished XML and go out unescaped, in their stored order.
void appendFragments(std::string &out, const std::vector<zedaridev::XMLFragment> &fragments) {
    for (const zedaridev::XMLFragment &fragment : fragments)
        out += fragment.xml;
}

std::string decimalText(std::int64_t value) {
    return zedaridev::integerText(value);
}

/// The item's element, its value attribute `v` from the model, then its kept attributes and
/// children.
std::string sharedItemXML(const zedaridev::PivotItem &item) {
    std::string out = std::visit(
        [](const auto &value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            using zedaridev::PivotItem;
            // Each branch leaves its start tag open, so that kept attributes can still be
            // appended. Element names must stay one letter long, because the end tag is rebuilt
            // from the second character of the text. NaN and infinity are written as 0, and
            // whatever matches no other type becomes the missing item, m, which has no value.
            if constexpr (std::is_same_v<T, PivotItem::Text>)
                return "<s" + XML::attribute("v", value.text);
            else if constexpr (std::is_same_v<T, PivotItem::Number>)
                return "<n v=\"" + (std::isfinite(value.value) ? XML::numberText(value.value) : "0")
                       + "\"";
            else if constexpr (std::is_same_v<T, PivotItem::Bool>)
                return value.value ? "<b v=\"1\"" : "<b v=\"0\"";
            else if constexpr (std::is_same_v<T, PivotItem::Date>)
                return "<d v=\"" + value.value.iso8601Text() + "\"";
            else if constexpr (std::is_same_v<T, PivotItem::Error>)
                return "<e" + XML::attribute("v", value.code);
            else
                return "<m";
        },
        item.value);
    // The name "v" is held back for the missing item too, so a kept value cannot turn up on an
    // element that should have none.
    appendKeptAttributes(out, item.otherAttributes, {"v"});
    // Without children the tag closes itself: the number 2.5 with nothing kept becomes a single n
    // element whose v is 2.5.
    if (item.fragments.empty())
        return out + "/>";
    out += ">";
    appendFragments(out, item.fragments);
    // The element's one-letter name follows its "<".
    return out + "</" + out[1] + ">";
}

std::string cacheFieldXML(const zedaridev::PivotCacheField &field) {
    // A field without a number format gets id 0, which is the General format.
    std::string out = "<cacheField" + XML::attribute("name", field.name)
                      + " numFmtId=\"" + decimalText(field.numberFormatID.value_or(0)) + "\"";
    appendKeptAttributes(out, field.otherAttributes, {"name", "numFmtId"});
    out += "><sharedItems";
    // Both flags default to true in the schema, so leaving them out would announce text and blanks
    // in a field for which nothing is known. They are written only when no attributes were kept,
    // as kept ones may already include them.
    if (field.sharedItemAttributes.empty() && field.sharedItems.empty())
        out += " containsSemiMixedTypes=\"0\" containsString=\"0\"";
    // A kept count is dropped because items may have been added or removed since it was read; the
    // real one is written from the vector below. With no items, no count is written at all.
    for (const auto &[name, value] : field.sharedItemAttributes)
        if (name != "count")
            out += XML::attribute(name, value);
    if (field.sharedItems.empty()) {
        out += "/>";
    } else {
        out += " count=\"" + decimalText(static_cast<std::int64_t>(field.sharedItems.size())) + "\">";
        for (const zedaridev::PivotItem &item : field.sharedItems)
            out += sharedItemXML(item);
        out += "</sharedItems>";
    }
    // The schema puts sharedItems first in a cache field, so the kept children, a field group for
    // instance, have to follow it.
    appendFragments(out, field.fragments);
    out += "</cacheField>";
    return out;
}

std::string cacheSourceXML(const zedaridev::PivotCache &cache) {
    // A kept source element is returned whole and takes precedence over the modelled name, range
    // and sheet; changes to those have no effect on the output while the fragment is set.
    if (cache.sourceFragment)
        return cache.sourceFragment->xml;
    std::string out = "<cacheSource type=\"worksheet\"><worksheetSource";
    // A source is given either by name or by range, never both, with the name winning. The sheet
    // attribute is written in both cases.
    if (cache.sourceName)
        out += XML::attribute("name", *cache.sourceName);
    else
        out += XML::attribute("ref", cache.sourceRef.description());
    out += XML::attribute("sheet", cache.sourceSheet);
    out += "/></cacheSource>";
    return out;
}

// Returns only the start tag. The caller must write exactly `count` children and then the matching
// end tag.
std::string countedStart(std::string_view element, std::size_t count) {
    return "<" + std::string(element) + " count=\"" + decimalText(static_cast<std::int64_t>(count))
           + "\">";
}

std::string pivotFieldXML(const zedaridev::PivotField &field) {
    std::string out = "<pivotField";
    if (field.name)
        out += XML::attribute("name", *field.name);
    if (field.axis)
        out += XML::attribute("axis", toString(*field.axis));
    if (field.isDataField)
        out += " dataField=\"1\"";
    if (field.showsAll)
        out += " showAll=\"1\"";
    // The schema's default is true, so only the false case needs writing.
    if (!field.defaultSubtotal)
        out += " defaultSubtotal=\"0\"";
    // The list includes names that may have been left out above. A model whose default subtotal is
    // on writes nothing, and a kept defaultSubtotal of 0 slipping through would switch it off
    // again.
    appendKeptAttributes(out, field.otherAttributes,
                         {"name", "axis", "dataField", "showAll", "defaultSubtotal"});
    out += ">";
    // A field with no items of its own still gets an items element, holding the single default
    // entry, and the count is fixed at 1 to match.
    if (field.items.empty()) {
        out += "<items count=\"1\"><item t=\"default\"/></items>";
    } else {
        out += countedStart("items", field.items.size());
        for (const zedaridev::PivotFieldItem &item : field.items) {
            out += "<item";
            // The index is a zero-based position among the shared items of the matching cache
            // field, so it holds only while cacheFieldXML writes those items in the same order.
            // Entries such as subtotals are marked by their type and may have no index.
            if (item.index)
                out += " x=\"" + decimalText(*item.index) + "\"";
            if (item.itemType)
                out += XML::attribute("t", *item.itemType);
            if (item.hidden)
                out += " h=\"1\"";
            appendKeptAttributes(out, item.otherAttributes, {"x", "t", "h"});
            out += "/>";
        }
        out += "</items>";
    }
    // Kept children come after items because the schema places them there, a sort scope for
    // example.
    appendFragments(out, field.fragments);
    out += "</pivotField>";
    return out;
}

// The element name serves both the start and the end tag. Indexes are positions in pivotFields,
// and they are signed because the format uses -2 for the values field: rows by field 0 and then
// the values give x 0 followed by x -2.
std::string fieldIndexesXML(std::string_view element, const std::vector<std::int64_t> &indexes) {
    std::string out = countedStart(element, indexes.size());
    for (const std::int64_t index : indexes)
        out += "<field x=\"" + decimalText(index) + "\"/>";
    return out + "</" + std::string(element) + ">";
}

std::string styleFlag(bool value) {
    return value ? "1" : "0";
}

} // namespace

std::string pivotCacheDefinitionXML(const zedaridev::PivotCache &cache,
                                    std::optional<std::string_view> recordsRelationshipId) {
    zedaridev::RootAttributes root(
        "pivotCacheDefinition",
        rootNamespaces({{"", std::string(namespaces::spreadsheetMain)},
                        {"r", std::string(namespaces::officeRelationships)}},
                       cache.namespaces));
    // Depends on the "r" prefix declared just above. The id must be the one that the cache's
    // relationships part gives to its records.
    root.add("r:id", recordsRelationshipId);
    root.add("refreshedBy", cache.refreshedBy.value_or("Corvane"));
    root.add("recordCount", decimalText(cache.recordCount.value_or(0)));
    root.add("createdVersion", "8");
    root.add("refreshedVersion", "8");
    root.add("minRefreshableVersion", "3");
    if (cache.refreshesOnLoad)
        root.add("refreshOnLoad", "1");
    // Tells the reader that no records are stored with this cache, so it does not look for a
    // records part that has no relationship.
    if (!recordsRelationshipId)
        root.add("saveData", "0");
    addKept(root, cache.otherAttributes);

    // Written even for a cache without fields, with a count of 0, since the schema requires the
    // element.
    std::string fields = countedStart("cacheFields", cache.fields.size());
    for (const zedaridev::PivotCacheField &field : cache.fields)
        fields += cacheFieldXML(field);
    fields += "</cacheFields>";
    const std::vector<WrittenChild> written = {{"cacheSource", cacheSourceXML(cache)},
                                               {"cacheFields", std::move(fields)}};
    // Kept fragments are merged rather than appended, because some of them, extLst for one, must
    // come after every other child.
    return root.startTag() + mergeChildElementsInOrder(written, cache.fragments, cacheChildOrder())
           + "</pivotCacheDefinition>";
}

std::string pivotTableDefinitionXML(const zedaridev::PivotTable &table, std::int64_t cacheId) {
    // Only the default namespace is fixed here. Prefixes used inside kept fragments are declared
    // through the table's own namespaces, and losing those would leave the fragments with
    // undeclared prefixes.
    zedaridev::RootAttributes root(
        "pivotTableDefinition",
        rootNamespaces({{"", std::string(namespaces::spreadsheetMain)}}, table.namespaces));
    root.add("name", table.name);
    // Has to equal the cacheId under which the workbook lists this table's cache; it is the link
    // between the two.
    root.add("cacheId", decimalText(cacheId));
    for (const char *name : {"applyNumberFormats", "applyBorderFormats", "applyFontFormats",
                             "applyPatternFormats", "applyAlignmentFormats"})
        root.add(name, "0");
    root.add("applyWidthHeightFormats", "1");
    root.add("dataCaption", table.dataCaption);
    // The first pair spells out its type so that the bare braces after it can be read as pairs of
    // the same type.
    for (const auto &[name, value] :
         {std::pair{"updatedVersion", "8"}, {"minRefreshableVersion", "3"}, {"createdVersion", "8"},
          {"itemPrintTitles", "1"}, {"useAutoFormatting", "1"}, {"indent", "0"}, {"outline", "1"},
          {"outlineData", "1"}, {"multipleFieldFilters", "0"}})
        root.add(name, value);
    // Grand totals are on by default in the schema, so these attributes appear only to turn them
    // off.
    if (!table.showsRowGrandTotals)
        root.add("rowGrandTotals", "0");
    if (!table.showsColumnGrandTotals)
        root.add("colGrandTotals", "0");
    addKept(root, table.otherAttributes);

    std::vector<WrittenChild> written;
    const zedaridev::PivotLocation &location = table.location;
    // `out` is a scratch string that each section below starts afresh by assignment; a section
    // must push its text to `written` before the next one begins. The three header and data
    // positions are offsets within the ref range, not sheet coordinates.
    std::string out = "<location" + XML::attribute("ref", location.ref.description())
                      + " firstHeaderRow=\"" + decimalText(location.firstHeaderRow)
                      + "\" firstDataRow=\"" + decimalText(location.firstDataRow)
                      + "\" firstDataCol=\"" + decimalText(location.firstDataColumn) + "\"";
    if (location.rowPageCount)
        out += " rowPageCount=\"" + decimalText(*location.rowPageCount) + "\"";
    if (location.columnPageCount)
        out += " colPageCount=\"" + decimalText(*location.columnPageCount) + "\"";
    written.push_back({"location", out + "/>"});

    // Row, column, page and data fields refer to these entries by position, and each entry
    // describes the cache field at the same position. Dropping or reordering one would shift the
    // meaning of all those indexes.
    out = countedStart("pivotFields", table.fields.size());
    for (const zedaridev::PivotField &field : table.fields)
        out += pivotFieldXML(field);
    written.push_back({"pivotFields", out + "</pivotFields>"});

    // A table without row fields leaves the element out instead of writing an empty one; the
    // column, page and data sections do the same.
    if (!table.rowFields.empty())
        written.push_back({"rowFields", fieldIndexesXML("rowFields", table.rowFields)});
    if (!table.columnFields.empty())
        written.push_back({"colFields", fieldIndexesXML("colFields", table.columnFields)});
    if (!table.pageFields.empty()) {
        out = countedStart("pageFields", table.pageFields.size());
        for (const zedaridev::PivotPageField &page : table.pageFields) {
            out += "<pageField fld=\"" + decimalText(page.field) + "\"";
            if (page.item)
                out += " item=\"" + decimalText(*page.item) + "\"";
            if (page.name)
                out += XML::attribute("name", *page.name);
            // An OLAP page field names its hierarchy; a relational one has none (-1).
            const auto hierarchy = page.otherAttributes.find("hier");
            out += XML::attribute("hier", hierarchy != page.otherAttributes.end()
                                              ? std::string_view(hierarchy->second)
                                              : std::string_view("-1"));
            // "hier" is listed because it was written above in either case, from the kept value or
            // as -1.
            appendKeptAttributes(out, page.otherAttributes, {"fld", "item", "name", "hier"});
            out += "/>";
        }
        written.push_back({"pageFields", out + "</pageFields>"});
    }
    if (!table.dataFields.empty()) {
        out = countedStart("dataFields", table.dataFields.size());
        for (const zedaridev::PivotDataField &data : table.dataFields) {
            out += "<dataField";
            if (data.name)
                out += XML::attribute("name", *data.name);
            out += " fld=\"" + decimalText(data.field) + "\"";
            // Sum is the schema's default and is left implicit. The name still stands in the skip
            // list below, so a kept "subtotal" cannot override a model that says sum.
            if (data.function != zedaridev::PivotDataField::Function::sum)
                out += XML::attribute("subtotal",
                                      zedaridev::PivotDataField::toString(data.function));
            if (data.showDataAs)
                out += XML::attribute("showDataAs", *data.showDataAs);
            if (data.baseField)
                out += " baseField=\"" + decimalText(*data.baseField) + "\"";
            if (data.baseItem)
                out += " baseItem=\"" + decimalText(*data.baseItem) + "\"";
            if (data.numberFormatID)
                out += " numFmtId=\"" + decimalText(*data.numberFormatID) + "\"";
            appendKeptAttributes(out, data.otherAttributes,
                                 {"name", "fld", "subtotal", "showDataAs", "baseField",
                                  "baseItem", "numFmtId"});
            // Only a data field with kept children needs an end tag; the others close themselves.
            if (data.fragments.empty()) {
                out += "/>";
            } else {
                out += ">";
                appendFragments(out, data.fragments);
                out += "</dataField>";
            }
        }
        written.push_back({"dataFields", out + "</dataFields>"});
    }
    // Without style information the element is left out. With it, all five flags are written, on
    // or off, so the reader never has to fall back on a default.
    if (table.styleInfo) {
        const zedaridev::PivotStyleInfo &style = *table.styleInfo;
        out = "<pivotTableStyleInfo";
        if (style.name)
            out += XML::attribute("name", *style.name);
        out += " showRowHeaders=\"" + styleFlag(style.showsRowHeaders) + "\" showColHeaders=\""
               + styleFlag(style.showsColumnHeaders) + "\" showRowStripes=\""
               + styleFlag(style.showsRowStripes) + "\" showColStripes=\""
               + styleFlag(style.showsColumnStripes) + "\" showLastColumn=\""
               + styleFlag(style.showsLastColumn) + "\"/>";
        // Moving is fine here because `out` is not read again; a section added after this one must
        // assign to it first.
        written.push_back({"pivotTableStyleInfo", std::move(out)});
    }
    return root.startTag() + mergeChildElementsInOrder(written, table.fragments, tableChildOrder())
           + "</pivotTableDefinition>";
}

// The records are the only relationship of a cache definition, so the id is fixed. Callers have to
// pass the same "rId1" to pivotCacheDefinitionXML, or its r:id will point at nothing.
std::string pivotCacheRelationshipsXML(std::string_view definitionPath,
                                       std::string_view recordsPath) {
    zedaridev::Relationship records;
    records.id = "rId1";
    records.type = std::string(namespaces::officeRelationships) + "/pivotCacheRecords";
    // Relationship targets are resolved from the folder of the part that owns them, so the base is
    // the definition's directory and not the package root.
    records.target = relationshipTarget(recordsPath, partDirectory(definitionPath));
    return "<Relationships xmlns=\"" + std::string(namespaces::packageRelationships) + "\">"
           + relationshipXML(records) + "</Relationships>";
}

} // namespace dovevadaz
