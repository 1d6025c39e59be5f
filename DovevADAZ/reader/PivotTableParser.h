#pragma once

#include "ZedarIdev/features/PivotTable.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace dovevadaz {

/// Reads one pivot table definition part into a `PivotTable` whose cache is a placeholder:
/// the caller attaches the workbook's cache named by `cacheId`.
///
/// Modelled: the root's name, caption and grand totals, the location, the fields with their
/// items, the row, column, page and data fields, and the style. The other attributes of the
/// root, of each field, item, page field and data field are kept by name, the root's prefixed
/// namespace declarations by prefix, and the other children of the root and of each field, and
/// every child of a data field, verbatim. The table exists from the root element on. The parser
/// never fails on content: values that do not read fall back to defaults, and a field, page field
/// or data field without its index is dropped. Only malformed XML (thrown by the driver) ends a
/// read.
class PivotTableParser final : public zedaridev::SAXHandler {
public:
    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;
    void didCapture(std::string_view element, std::string_view xml) override;

    /// None when the part had no root element.
    std::optional<zedaridev::PivotTable> &table() noexcept { return m_table; }
    std::optional<std::int64_t> cacheId() const noexcept { return m_cacheId; }

private:
    void startRoot(const zedaridev::SAXAttributes &attributes);

    std::optional<zedaridev::PivotTable> m_table;
    std::optional<std::int64_t> m_cacheId;
    int m_depth = 0;
    std::optional<zedaridev::PivotField> m_field;
    bool m_inRowFields = false;
    bool m_inColumnFields = false;
    /// The last data field is open: its children are kept with it.
    bool m_inDataField = false;
};

} // namespace dovevadaz
