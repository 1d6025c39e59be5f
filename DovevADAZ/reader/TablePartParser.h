#pragma once

#include "DovevADAZ/reader/AutoFilterReader.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/sheet/FilterColumn.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// Reads one table part into a `StructuredTable`. The table exists only when the root carries
/// a `ref` that reads as a range; a malformed part keeps what was read before the fault.
///
/// Modelled: the root's nine identity attributes (others kept verbatim, namespace declarations
/// left out), `tableColumns` with their totals settings and formulas, `tableStyleInfo` and the
/// table's `autoFilter` with its filter columns and sort state. Every other child of the root
/// (a table-level `sortState`, `extLst`) is kept as a verbatim fragment. The table is built
/// memberwise, so a part without `autoFilter` gives a table without one.
class TablePartParser final : public zedaridev::SAXHandler {
public:
    /// A totals-row function the file names that is none of the known ones.
    struct UnknownTotalsRowFunction {
        std::string column;
        std::string value;
        friend bool operator==(const UnknownTotalsRowFunction &,
                               const UnknownTotalsRowFunction &) = default;
    };

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;
    void didCapture(std::string_view element, std::string_view xml) override;

    std::optional<zedaridev::StructuredTable> &table() noexcept { return m_table; }
    const std::vector<UnknownTotalsRowFunction> &unknownTotalsRowFunctions() const noexcept {
        return m_unknownTotalsRowFunctions;
    }

private:
    void startRoot(const zedaridev::SAXAttributes &attributes);

    std::optional<zedaridev::StructuredTable> m_table;
    std::vector<UnknownTotalsRowFunction> m_unknownTotalsRowFunctions;
    int m_depth = 0;
    /// Inside the table's `autoFilter`, whose content goes to `m_filter`.
    bool m_inAutoFilter = false;
    AutoFilterReader m_filter{AutoFilterReader::Scope::table};
    std::optional<zedaridev::StructuredTableColumn> m_column;
    /// The formula element being read, and its text so far.
    std::optional<std::string> m_formulaElement;
    std::string m_formulaText;
};

} // namespace dovevadaz
