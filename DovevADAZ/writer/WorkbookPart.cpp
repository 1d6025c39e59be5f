/*
 * Renders the workbook part and its larger child elements as XML text. workbookPartXML drives the
 * work: it collects each generated child under its element name, takes kept children from the
 * preservation store when the plans say the source is kept, and merges both sets under the root
 * element. The attribute builders start from a copy of the source's attributes and let the
 * workbook's current settings override them. Sheets, their plans and their table plans are matched
 * by the sheet's position in the workbook, so these must agree before the call.
 */
#include "DovevADAZ/writer/WorkbookPart.h"

#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "DovevADAZ/writer/SheetFeatureElements.h"
#include "DovevADAZ/writer/WriterOrder.h"
#include "DovevADAZ/writer/WriterSelectors.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/SheetNames.h"
#include "ZedarIdev/xml/XML.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace dovevadaz {
namespace {

using zedaridev::XML;

/// The map's attributes in attribute-name order, each ` name="escaped value"`.
std::string sortedAttributesXML(const std::map<std::string, std::string> &attributes) {
    // The second argument lists attributes the root element must have; a child element has none to
    // add.
    return rootAttributesXML(attributes, {});
}

/// `<definedName name=".."[ localSheetId=".."][ hidden="1"]>escaped value</definedName>`.
void appendDefinedName(std::string &out, std::string_view name, std::string_view value,
                       std::optional<std::size_t> localSheetId, bool hidden) {
    out += "<definedName";
    out += XML::attribute("name", name);
    // Tests whether an index was given, not its value: the first sheet has index 0 and still needs
    // the attribute, or its name would become global.
    if (localSheetId)
        out += XML::intAttribute("localSheetId", static_cast<long long>(*localSheetId));
    out += XML::flagAttribute("hidden", hidden);
    out += '>';
    out += XML::escapeText(value);
    out += "</definedName>";
}

// Compared again in definedNamesXML, where this name is the one written as hidden.
constexpr std::string_view filterDatabaseName = "_xlnm._FilterDatabase";

/// The names of one sheet: its own, then the print titles, print area and filter database
/// set over them.
std::map<std::string, std::string>
sheetNames(const zedaridev::Sheet &sheet, const std::vector<WorkbookWriter::TablePlan> &tables) {
    // Works on a copy, since the names set below replace entries of the same key: a print area
    // held by the sheet's own settings wins over a stale _xlnm.Print_Area among its names. Without
    // such a setting the sheet's own entry stays.
    std::map<std::string, std::string> names = *sheet.definedNames;
    if (auto titles = sheet.printTitlesText())
        names.insert_or_assign("_xlnm.Print_Titles", std::move(*titles));
    if (auto area = sheet.printAreaText())
        names.insert_or_assign("_xlnm.Print_Area", std::move(*area));
    // A filter that exactly one table owns is written inside that table's part instead.
    if (sheet.autoFilter && !filterOwningTableID(sheet, tables))
        names.insert_or_assign(std::string(filterDatabaseName),
                               zedaridev::quoteSheetName(sheet.name) + "!"
                                   + sheet.autoFilter->absoluteText());
    return names;
}

} // namespace

std::string workbookPrXML(const std::map<std::string, std::string> &kept,
                          const zedaridev::DateEpoch &epoch,
                          const std::optional<std::string> &codeName) {
    std::map<std::string, std::string> attributes = kept;
    // The kept attribute must go when the epoch is not 1904. A source with date1904="1" whose
    // workbook now uses the other epoch would otherwise show each date 1462 days off.
    if (epoch == zedaridev::DateEpoch::system1904())
        attributes.insert_or_assign("date1904", "1");
    else
        attributes.erase("date1904");
    // Without a code name in the model, a kept codeName attribute stays as it was.
    if (codeName)
        attributes.insert_or_assign("codeName", *codeName);
    return "<workbookPr" + sortedAttributesXML(attributes) + "/>";
}

// An all-default protection gives an empty string, which workbookPartXML takes as a sign to write
// no element.
std::string workbookProtectionXML(const zedaridev::WorkbookProtection &protection) {
    if (protection.isDefault())
        return {};
    std::string out = "<workbookProtection";
    out += XML::attribute("workbookPassword", protection.passwordHash);
    out += XML::attribute("revisionsPassword", protection.revisionsPasswordHash);
    out += XML::attribute("workbookAlgorithmName", protection.algorithmName);
    out += XML::attribute("workbookHashValue", protection.saltedHash);
    out += XML::attribute("workbookSaltValue", protection.saltValue);
    if (protection.spinCount)
        out +=
            XML::intAttribute("workbookSpinCount", static_cast<long long>(*protection.spinCount));
    out += XML::flagAttribute("lockStructure", protection.locksStructure);
    out += XML::flagAttribute("lockWindows", protection.locksWindows);
    out += XML::flagAttribute("lockRevision", protection.locksRevision);
    return out + "/>";
}

std::string calcPrXML(const std::map<std::string, std::string> &kept,
                      const zedaridev::CalculationSettings &settings) {
    std::map<std::string, std::string> attributes = kept;
    // try_emplace leaves a kept calcId alone; the number here is used only when the source gave
    // none.
    attributes.try_emplace("calcId", "124519");
    // Every written workbook asks for a full recalculation when it is opened.
    attributes.insert_or_assign("fullCalcOnLoad", "1");
    // Erasing matters as much as setting: with iteration switched off in the model, a kept
    // iterate="1" has to disappear instead of surviving from the source.
    const auto setOrErase = [&](const std::string &name, std::optional<std::string> value) {
        if (value)
            attributes.insert_or_assign(name, std::move(*value));
        else
            attributes.erase(name);
    };
    setOrErase("iterate",
               settings.iterationEnabled ? std::optional<std::string>("1") : std::nullopt);
    setOrErase("iterateCount", settings.iterationSteps
                                   ? std::optional(std::to_string(*settings.iterationSteps))
                                   : std::nullopt);
    // An infinite or NaN difference has no valid number text, so it is treated like an absent one
    // and the attribute is removed.
    const auto &difference = settings.iterationMaximumDifference;
    setOrErase("iterateDelta", difference && std::isfinite(*difference)
                                   ? std::optional(XML::numberText(*difference))
                                   : std::nullopt);
    // The sense is inverted: precision as shown means fullPrecision="0". Full precision is the
    // format's default, so the other case needs no attribute.
    setOrErase("fullPrecision",
               settings.precisionAsShown ? std::optional<std::string>("0") : std::nullopt);
    // Unlike the settings above, an absent mode does not erase: a kept calcMode remains.
    if (settings.calcMode)
        attributes.insert_or_assign(
            "calcMode", std::string(zedaridev::CalculationSettings::toString(*settings.calcMode)));
    return "<calcPr" + sortedAttributesXML(attributes) + "/>";
}

// Adds the sheet to a bare range, because a defined name's reference has to say which sheet it
// means. On a given sheet, "A1:B2" and "2:3" gain the prefix, while a constant such as "0.2" is
// returned unchanged.
std::string qualifiedDefinedNameValue(std::string_view value, std::string_view sheetName) {
    // A '!' anywhere counts as already qualified, which also covers the filter database value
    // built in sheetNames.
    if (value.find('!') != std::string_view::npos)
        return std::string(value);
    // The colon is required before the whole-row or whole-column test, so a lone number such as 5
    // cannot pass there as a row.
    const bool isRange = zedaridev::CellRange::parse(value).has_value()
                         || (value.find(':') != std::string_view::npos
                             && zedaridev::wholeRowsOrColumnsText(value).has_value());
    if (!isRange)
        return std::string(value);
    return zedaridev::quoteSheetName(sheetName) + "!" + std::string(value);
}

std::string definedNamesXML(const zedaridev::Workbook &workbook, const WorkbookPartPlans &plans) {
    std::string names;
    const std::map<std::string, std::string> &workbookNames = *workbook.definedNames;
    // Workbook-wide names are written with their values untouched, as there is no sheet to qualify
    // them with.
    for (const std::string &name : sortedKeys(workbookNames))
        appendDefinedName(names, name, workbookNames.at(name), std::nullopt, false);

    // A named empty list lets the conditional below yield a reference in both cases, so no table
    // plans are copied.
    static const std::vector<WorkbookWriter::TablePlan> noTables;
    for (std::size_t index = 0; index < workbook.sheets.size(); ++index) {
        const zedaridev::Sheet &sheet = workbook.sheets[index];
        const auto tables = plans.tables.find(index);
        const std::map<std::string, std::string> local =
            sheetNames(sheet, tables == plans.tables.end() ? noTables : tables->second);
        // The scope written is the sheet's zero-based position, not its sheetId: a name of the
        // second sheet gets localSheetId="1". The same name may therefore appear once per sheet
        // and once for the workbook.
        for (const std::string &name : sortedKeys(local))
            appendDefinedName(names, name, qualifiedDefinedNameValue(local.at(name), sheet.name),
                              index, name == filterDatabaseName);
    }
    // Empty text tells the caller to leave the element out.
    if (names.empty())
        return {};
    return "<definedNames>" + names + "</definedNames>";
}

std::string workbookPartXML(const zedaridev::Workbook &workbook, const WorkbookPartPlans &plans,
                            const std::vector<WorkbookWriter::CachePlan> &caches) {
    // The sheet loop below indexes plans.sheets by workbook position without a further check, so a
    // shorter plan list would be read past its end.
    assert(plans.sheets.size() == workbook.sheets.size() && "one sheet plan per sheet");
    static const std::map<std::string, std::string> none;
    const zedaridev::PreservationStore &store = *workbook.preserved;
    const bool kept = plans.keptSource;

    // Each child is stored with its element name, by which the merge at the end can place it among
    // the kept ones.
    std::vector<WrittenChild> written;
    written.push_back({"workbookPr", workbookPrXML(kept ? store.workbookPrAttributes : none,
                                                   workbook.epoch, workbook.codeName)});
    if (std::string protection = workbookProtectionXML(workbook.protection); !protection.empty())
        written.push_back({"workbookProtection", std::move(protection)});
    // activeTab counts from 0 in the order of the sheets element and has nothing to do with
    // sheetId.
    written.push_back({"bookViews", "<bookViews><workbookView"
                                        + XML::intAttribute("activeTab", workbook.activeIndex())
                                        + "/></bookViews>"});

    std::string sheets = "<sheets>";
    for (std::size_t index = 0; index < workbook.sheets.size(); ++index) {
        const zedaridev::Sheet &sheet = workbook.sheets[index];
        const WorkbookWriter::SheetPlan &plan = plans.sheets[index];
        sheets += "<sheet";
        sheets += XML::attribute("name", sheet.name);
        sheets += XML::intAttribute("sheetId", plan.sheetId);
        // Visible is the format's default state, so only other states are spelled out.
        if (sheet.state != zedaridev::SheetState::visible)
            sheets += XML::attribute("state", zedaridev::toString(sheet.state));
        // Escaped although ids are plain: a kept id comes from the source file.
        sheets += XML::attribute("r:id", plan.rId) + "/>";
    }
    written.push_back({"sheets", sheets + "</sheets>"});

    if (std::string names = definedNamesXML(workbook, plans); !names.empty())
        written.push_back({"definedNames", std::move(names)});
    written.push_back(
        {"calcPr", calcPrXML(kept ? store.calcPrAttributes : none, workbook.calculationSettings)});
    if (!caches.empty()) {
        std::string elements = "<pivotCaches>";
        for (const std::string &element : pivotCacheElements(caches))
            elements += element;
        written.push_back({"pivotCaches", elements + "</pivotCaches>"});
    }

    // Without a kept source the list is empty and the store's fragments are ignored, just as its
    // attributes are replaced by the empty map.
    const std::vector<zedaridev::XMLFragment> keptChildren =
        kept ? keptWorkbookChildren(store.workbookFragments)
             : std::vector<zedaridev::XMLFragment>{};

    std::string out(namespaces::xmlDeclaration);
    out += "<workbook";
    // Both namespaces are required whatever the source declared: the elements are in the main one,
    // and r:id on each sheet needs the xmlns:r prefix.
    out += rootAttributesXML(kept ? store.workbookRootAttributes : none,
                             {{"xmlns", std::string(namespaces::spreadsheetMain)},
                              {"xmlns:r", std::string(namespaces::officeRelationships)}});
    out += '>';
    // The schema fixes the sequence of the workbook's children, so generated and kept ones are
    // joined against one order list rather than simply concatenated.
    out += mergeChildElementsInOrder(written, keptChildren, workbookChildOrder());
    out += "</workbook>";
    return out;
}

} // namespace dovevadaz
