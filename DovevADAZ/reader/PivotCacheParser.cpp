/*
 * Builds a PivotCache from the events of one cache definition part and keeps what it does not
 * model as attribute maps or verbatim XML. didStartElement decides by depth and by the open field
 * or item whether to read an element or have the SAX driver capture its subtree; didCapture then
 * stores the fragment where m_captureTarget points. A field grows in m_field and joins the cache
 * at its end element. m_depth counts open elements, and each start is balanced by either
 * didEndElement or didCapture.
 */
#include "DovevADAZ/reader/PivotCacheParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <array>

namespace dovevadaz {

using zedaridev::PivotItem;
using zedaridev::SAXAttributes;

namespace {

// Root attributes that startRoot stores in members of their own. One that is modelled later must
// be added here too, or it would also land in otherAttributes.
constexpr std::array<std::string_view, 4> consumedCacheRootAttributes = {
    "refreshOnLoad", "recordCount", "refreshedBy", "r:id"};

// An absent attribute stays none, which keeps it distinct from an empty one.
std::optional<std::string> cacheAttributeText(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

PivotItem dateItem(std::string_view text) {
    // A date alone reads as that date at midnight; a time of day or a duration is no date and
    // stays text.
    if (const std::optional<zedaridev::CellValue> value = zedaridev::CellValue::parseISO8601(text))
        if (const std::optional<zedaridev::CivilDateTime> date = value->dateTimeValue())
            return PivotItem::date(*date);
    // Text that is no date still becomes an item, so the items after it keep their positions in
    // the list.
    return PivotItem::text(std::string(text));
}

} // namespace

// Starts from placeholders: cell A1, an empty sheet name and no fields. startRoot and
// worksheetSource replace them as far as the part provides values.
PivotCacheParser::PivotCacheParser()
    : m_cache(zedaridev::CellRange(zedaridev::CellRef{1, 1}), "", {}, std::nullopt,
              /*refreshesOnLoad=*/true, std::nullopt) {}

void PivotCacheParser::startRoot(const SAXAttributes &attributes) {
    m_cache.refreshesOnLoad = isTrueAttribute(attributes.value("refreshOnLoad"));
    m_cache.recordCount = integerAttribute(attributes.value("recordCount"));
    m_cache.refreshedBy = cacheAttributeText(attributes.value("refreshedBy"));
    m_recordsRelationshipId = cacheAttributeText(attributes.value("r:id"));
    for (const zedaridev::SAXAttribute &attribute : attributes) {
        const std::string_view name = attribute.name;
        // Reached without an id only when there is no exact "r:id"; the first attribute ending in
        // ":id" then wins, since later ones find the id set.
        if (!m_recordsRelationshipId && name.ends_with(":id"))
            m_recordsRelationshipId = std::string(attribute.value);
        // "xmlns:x14" is stored under "x14", the six characters of "xmlns:" being cut. Fragments
        // kept verbatim may use these prefixes, so their declarations are needed with them.
        if (name.starts_with("xmlns:"))
            m_cache.namespaces.insert_or_assign(std::string(name.substr(6)),
                                                std::string(attribute.value));
        bool consumed = name.starts_with("xmlns") || name.ends_with(":id");
        for (std::string_view known : consumedCacheRootAttributes)
            consumed = consumed || name == known;
        if (!consumed)
            m_cache.otherAttributes.insert_or_assign(std::string(name),
                                                     std::string(attribute.value));
    }
}

void PivotCacheParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    // Holds the element's own depth: root 0, cacheFields 1, cacheField 2, sharedItems 3, an item
    // 4. The counter rises before any early return because the matching end or capture always
    // lowers it.
    const int depth = m_depth++;
    if (depth == 0) {
        startRoot(attributes);
        return;
    }
    if (depth == 1 && name != "cacheSource" && name != "cacheFields") {
        m_captureTarget = CaptureTarget::root;
        // The children of a captured element are not delivered as events, so none of the branches
        // below can mistake them for fields or items.
        zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    // A missing type also differs from "worksheet", so such a source is captured whole and its
    // children never reach the worksheetSource branch.
    if (depth == 1 && name == "cacheSource" && attributes.value("type") != "worksheet") {
        m_captureTarget = CaptureTarget::source;
        zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    // The children of a field other than its shared items (groups, member maps, extensions).
    // A field inside a field is read as a field and replaces the open one.
    if (depth == 3 && m_field && name != "sharedItems" && name != "cacheField") {
        m_captureTarget = CaptureTarget::field;
        zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    // Whatever opens inside a shared item is captured. The next end element seen while
    // m_inSharedItem is set is therefore the item's own, which didEndElement relies on.
    if (m_inSharedItem) {
        m_captureTarget = CaptureTarget::item;
        zedaridev::SAXDriver::captureSubtree(*this, /*deliveringEvents=*/false);
        return;
    }
    if (name == "worksheetSource") {
        // A missing or unreadable "ref" leaves the current range in place, as for a source given
        // by name only.
        if (const std::optional<std::string_view> ref = attributes.value("ref"))
            if (std::optional<zedaridev::CellRange> range = zedaridev::CellRange::parse(*ref))
                m_cache.sourceRef = std::move(*range);
        m_cache.sourceName = cacheAttributeText(attributes.value("name"));
        m_cache.sourceSheet = std::string(attributes.value("sheet").value_or(""));
    } else if (name == "cacheField") {
        m_field.emplace(std::string(attributes.value("name").value_or("")),
                        integerAttribute(attributes.value("numFmtId")),
                        std::vector<PivotItem>{});
        // The two attributes already passed to the constructor are left out, so nothing is kept
        // twice.
        for (const zedaridev::SAXAttribute &attribute : attributes)
            if (attribute.name != "name" && attribute.name != "numFmtId")
                m_field->otherAttributes.insert_or_assign(std::string(attribute.name),
                                                          std::string(attribute.value));
    } else if (name == "sharedItems") {
        if (!m_field)
            return;
        m_inSharedItems = true;
        // "count" is not kept, since the list of items carries its own size.
        for (const zedaridev::SAXAttribute &attribute : attributes)
            if (attribute.name != "count")
                m_field->sharedItemAttributes.insert_or_assign(std::string(attribute.name),
                                                               std::string(attribute.value));
    } else if (m_inSharedItems && m_field && name.size() == 1) {
        const std::optional<std::string_view> value = attributes.value("v");
        std::vector<PivotItem> &items = m_field->sharedItems;
        switch (name[0]) {
        case 's':
            items.push_back(PivotItem::text(std::string(value.value_or(""))));
            break;
        case 'n':
            // An unreadable number becomes 0 instead of being skipped, so the positions of later
            // items do not shift.
            items.push_back(PivotItem::number(decimalAttribute(value).value_or(0.0)));
            break;
        case 'b':
            items.push_back(PivotItem::boolean(isTrueAttribute(value)));
            break;
        case 'e':
            items.push_back(PivotItem::error(std::string(value.value_or(""))));
            break;
        case 'm':
            items.push_back(PivotItem::missing());
            break;
        case 'd':
            items.push_back(dateItem(value.value_or("")));
            break;
        default:
            // Leaves before m_inSharedItem is set: nothing was pushed, so items.back() would be an
            // earlier item or, in an empty list, undefined behaviour.
            return;
        }
        m_inSharedItem = true;
        for (const zedaridev::SAXAttribute &attribute : attributes)
            if (attribute.name != "v")
                items.back().otherAttributes.insert_or_assign(std::string(attribute.name),
                                                              std::string(attribute.value));
    }
}

// Character data is dropped, as the modelled values all come from attributes.
void PivotCacheParser::foundCharacters(std::string_view) {}

void PivotCacheParser::didEndElement(std::string_view name) {
    --m_depth;
    if (m_inSharedItem) {
        m_inSharedItem = false;
    } else if (name == "sharedItems") {
        m_inSharedItems = false;
    } else if (name == "cacheField") {
        if (m_field)
            m_cache.fields.push_back(std::move(*m_field));
        // Moving from the field leaves the optional engaged; without the reset, later elements
        // would still see an open field.
        m_field.reset();
    }
}

void PivotCacheParser::didCapture(std::string_view element, std::string_view xml) {
    // No end event follows for a captured element, so its depth is given back here.
    --m_depth;
    zedaridev::XMLFragment fragment{std::string(element), std::string(xml)};
    switch (m_captureTarget) {
    case CaptureTarget::root:
        m_cache.fragments.push_back(std::move(fragment));
        break;
    case CaptureTarget::source:
        m_cache.sourceFragment = std::move(fragment);
        break;
    case CaptureTarget::field:
        if (m_field)
            m_field->fragments.push_back(std::move(fragment));
        break;
    case CaptureTarget::item:
        // The last item is the open one, because a new item cannot start while m_inSharedItem is
        // set.
        if (m_field && !m_field->sharedItems.empty())
            m_field->sharedItems.back().fragments.push_back(std::move(fragment));
        break;
    }
}

} // namespace dovevadaz
