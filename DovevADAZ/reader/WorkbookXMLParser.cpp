/*
 * Turns the SAX events of the workbook part into plain fields that the caller reads once the parse
 * is over. Start events fill most fields straight from attributes, while a defined name spans
 * three events: its start stores name and scope, character data builds the formula, and its end
 * files it. A depth counter tells children of the root from deeper elements, so that unmodelled
 * children can be captured whole. Sheet-scoped names wait under their sheet index until
 * `applyLocalDefinedNames` puts them on sheets that already exist in the workbook.
 */
#include "DovevADAZ/reader/WorkbookXMLParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/RawValueTable.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <array>

namespace dovevadaz {

using zedaridev::SAXAttributes;

namespace {

/// The children of the root this reader models; every other child is kept as a fragment.
constexpr std::array<std::string_view, 7> modelledChildren = {
    "workbookPr", "workbookProtection", "bookViews", "sheets", "definedNames",
    "calcPr",     "pivotCaches"};

// Copies the view into an owned string; an absent attribute stays empty instead of becoming an
// empty string.
std::optional<std::string> text(std::optional<std::string_view> value) {
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::map<std::string, std::string> attributeMap(const SAXAttributes &attributes) {
    std::map<std::string, std::string> map;
    for (const zedaridev::SAXAttribute &attribute : attributes)
        map.insert_or_assign(std::string(attribute.name), std::string(attribute.value));
    return map;
}

bool isTrueIgnoringCase(std::string_view value) {
    const std::string lower = asciiLowercased(value);
    return lower == "1" || lower == "true";
}

} // namespace

void WorkbookXMLParser::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    ++m_depth;
    // The root is at depth 1 and its children at 2. A `sheet` at depth 3 is therefore not
    // captured, although the list of modelled children does not name it.
    if (m_depth == 2
        && std::find(modelledChildren.begin(), modelledChildren.end(), name)
               == modelledChildren.end()) {
        zedaridev::SAXDriver::captureSubtree(*this, false);
        return;
    }
    if (name == "workbookPr") {
        // Written "TRUE" by some producers; any case of "true" selects the 1904 system.
        const std::optional<std::string_view> system = attributes.value("date1904");
        date1904 = system && isTrueIgnoringCase(*system);
        codeName = text(attributes.value("codeName"));
        workbookPrAttributes = attributeMap(attributes);
        // These two have fields of their own; the map is left with only the attributes that are
        // not modelled.
        workbookPrAttributes.erase("date1904");
        workbookPrAttributes.erase("codeName");
    } else if (name == "workbookProtection") {
        protection.locksStructure = isTrueAttribute(attributes.value("lockStructure"));
        protection.locksWindows = isTrueAttribute(attributes.value("lockWindows"));
        protection.locksRevision = isTrueAttribute(attributes.value("lockRevision"));
        protection.passwordHash = text(attributes.value("workbookPassword"));
        protection.revisionsPasswordHash = text(attributes.value("revisionsPassword"));
        protection.algorithmName = text(attributes.value("workbookAlgorithmName"));
        protection.saltedHash = text(attributes.value("workbookHashValue"));
        protection.saltValue = text(attributes.value("workbookSaltValue"));
        protection.spinCount = integerAttribute(attributes.value("workbookSpinCount"));
    } else if (name == "pivotCache") {
        std::optional<std::string_view> id = attributes.value("r:id");
        if (!id)
            if (const std::optional<zedaridev::SAXAttribute> other = idAttributeEntry(attributes))
                id = other->value;
        // An entry without a readable `cacheId` is dropped, while one without a relationship id is
        // kept with an empty `rId`.
        if (const std::optional<std::int64_t> cacheId =
                integerAttribute(attributes.value("cacheId")))
            pivotCaches.push_back({*cacheId, std::string(id.value_or(""))});
    } else if (name == "workbookView") {
        // Each view overwrites the one before, so a last view without `activeTab` resets the index
        // to 0.
        activeTab = integerAttribute(attributes.value("activeTab")).value_or(0);
    } else if (name == "calcPr") {
        calcPrAttributes = attributeMap(attributes);
    } else if (name == "sheet") {
        SheetInfo info;
        std::optional<std::string_view> id = attributes.value("r:id");
        if (!id)
            if (const std::optional<zedaridev::SAXAttribute> other = idAttributeEntry(attributes))
                id = other->value;
        // Last resort for a sheet: an unprefixed `id`. Pivot caches have no such step.
        if (!id)
            id = attributes.value("id");
        info.rId = std::string(id.value_or(""));
        if (const std::optional<std::string_view> state = attributes.value("state"))
            info.state = rawValueCase<zedaridev::SheetState>(*state).value_or(
                zedaridev::SheetState::visible);
        info.name = std::string(attributes.value("name").value_or(""));
        info.sheetId = integerAttribute(attributes.value("sheetId"));
        sheets.push_back(std::move(info));
    } else if (name == "definedName") {
        // A `definedName` without a name leaves this empty, which makes the text and end events
        // ignore the element.
        m_currentName = text(attributes.value("name"));
        m_currentLocal = integerAttribute(attributes.value("localSheetId"));
        // The end event does not empty the buffer, so without this a formula would begin with the
        // previous name's text.
        m_nameText.clear();
    }
}

void WorkbookXMLParser::foundCharacters(std::string_view characters) {
    // Appends because a SAX parser may deliver one text in several pieces.
    if (m_currentName)
        m_nameText += characters;
}

void WorkbookXMLParser::didEndElement(std::string_view name) {
    --m_depth;
    if (name != "definedName" || !m_currentName)
        return;
    // Scopes are kept apart, so the same name can exist on sheets 0 and 2 and workbook-wide;
    // within one scope a repeated name takes the last formula.
    if (m_currentLocal)
        localNames[*m_currentLocal].insert_or_assign(*m_currentName, m_nameText);
    else
        definedNames.insert_or_assign(*m_currentName, m_nameText);
    m_currentName.reset();
}

void WorkbookXMLParser::didCapture(std::string_view element, std::string_view xml) {
    // Balances the increment made when the captured element started, so the next sibling is again
    // seen at depth 2.
    --m_depth;
    fragments.push_back({std::string(element), std::string(xml)});
}

void applyLocalDefinedNames(
    const std::map<std::int64_t, std::map<std::string, std::string>> &localNames,
    zedaridev::Workbook &workbook) {
    const auto sheetCount = static_cast<std::int64_t>(workbook.sheets.size());
    for (const auto &entry : localNames) {
        const std::int64_t index = entry.first;
        // With three sheets, indexes 0 to 2 pass and 3 is skipped. The negative test must precede
        // the cast to `std::size_t`, which would turn -1 into a huge index.
        if (index < 0 || index >= sheetCount)
            continue;
        // Not a structured binding: clang before 16 cannot capture one in the lambda.
        const std::map<std::string, std::string> &names = entry.second;
        workbook.modifySheet(static_cast<std::size_t>(index), [&](zedaridev::Sheet &sheet) {
            for (const auto &[name, formula] : names) {
                if (name == "_xlnm.Print_Titles")
                    sheet.setPrintTitlesText(formula);
                else if (name == "_xlnm.Print_Area")
                    sheet.setPrintAreaText(formula);
                else if (name != "_xlnm._FilterDatabase")
                    sheet.definedNames.write().insert_or_assign(name, formula);
            }
        });
    }
}

} // namespace dovevadaz
