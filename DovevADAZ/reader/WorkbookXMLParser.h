#pragma once

#include "ZedarIdev/features/WorkbookProtection.h"
#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/sheet/SheetState.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {
class Workbook;
}

namespace dovevadaz {

/// The reader of the workbook part: the sheet list and the workbook-wide settings it models
/// (date system, code name, protection, active tab, defined names, pivot cache references),
/// and, for a faithful rewrite, the root's attributes, the unmodelled `workbookPr` attributes,
/// every `calcPr` attribute and every unmodelled child of the root as a verbatim fragment.
///
/// An event handler for one parse; the caller reads the fields afterwards. It never reports a
/// failure: attributes it cannot read give their defaults.
class WorkbookXMLParser final : public zedaridev::SAXHandler {
public:
    /// One `sheet` element.
    struct SheetInfo {
        std::string name;
        /// The relationship id of the sheet's part; empty when the element names none.
        std::string rId;
        std::optional<std::int64_t> sheetId;
        zedaridev::SheetState state = zedaridev::SheetState::visible;

        friend bool operator==(const SheetInfo &, const SheetInfo &) = default;
    };

    /// One usable `pivotCache` element.
    struct PivotCacheEntry {
        std::int64_t cacheId = 0;
        std::string rId;

        friend bool operator==(const PivotCacheEntry &, const PivotCacheEntry &) = default;
    };

    std::vector<SheetInfo> sheets;
    bool date1904 = false;
    std::optional<std::string> codeName;
    std::map<std::string, std::string> workbookPrAttributes;
    /// The active sheet index of the last `workbookView`.
    std::int64_t activeTab = 0;
    /// Workbook-scoped defined names: name to formula text, exactly as written.
    std::map<std::string, std::string> definedNames;
    zedaridev::WorkbookProtection protection;
    std::map<std::string, std::string> calcPrAttributes;
    std::vector<PivotCacheEntry> pivotCaches;
    /// Sheet-scoped defined names: sheet index to (name to formula text).
    std::map<std::int64_t, std::map<std::string, std::string>> localNames;
    /// Unmodelled children of the root, verbatim, in document order.
    std::vector<zedaridev::XMLFragment> fragments;

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;
    void didCapture(std::string_view element, std::string_view xml) override;

private:
    std::int64_t m_depth = 0;
    std::optional<std::string> m_currentName;
    std::optional<std::int64_t> m_currentLocal;
    std::string m_nameText;
};

/// Places sheet-scoped defined names on their sheets: print titles and print area become the
/// sheet's settings, the filter database name is dropped, any other name becomes a sheet-level
/// name. Entries for sheet indexes outside the workbook are dropped. Never fails.
void applyLocalDefinedNames(
    const std::map<std::int64_t, std::map<std::string, std::string>> &localNames,
    zedaridev::Workbook &workbook);

} // namespace dovevadaz
