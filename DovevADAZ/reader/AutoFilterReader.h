#pragma once

#include "ZedarIdev/sheet/FilterColumn.h"
#include "ZedarIdev/sheet/SortState.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace dovevadaz {

/// Reads what an `autoFilter` element holds below its range: the filter columns with their
/// criteria and the sort state. The worksheet and the table part readers both route every
/// element inside their filter here; where the results go is theirs to decide.
///
/// Nothing fails: a criterion outside a column is ignored, a column never closed is replaced by
/// the next one without being returned, a missing required attribute drops its element and an
/// unknown text falls back to the element's default. A dynamic filter of a type the model does
/// not know is dropped and remembered (`sawUnknownDynamicFilter`).
class AutoFilterReader {
public:
    /// A sheet's filter reads every kind of criterion. A table part's filter reads value lists,
    /// custom filters and top-ten criteria only: its date groups and dynamic, colour and icon
    /// filters leave the column without them.
    enum class Scope : std::uint8_t { sheet, table };

    explicit AutoFilterReader(Scope scope) noexcept
        : m_scope(scope) {}

    /// The start of an element inside the filter. A sort state whose range reads replaces
    /// `*sortState`; its sort conditions are appended to it. `sortState` may be null (the
    /// owner has nowhere to keep one).
    void startElement(std::string_view name, const zedaridev::SAXAttributes &attributes,
                      std::optional<zedaridev::SortState> *sortState);
    /// The end of an element inside the filter: the column that a `filterColumn` end closes.
    std::optional<zedaridev::FilterColumn> endElement(std::string_view name);

    bool sawUnknownDynamicFilter() const noexcept { return m_unknownDynamicFilter; }

private:
    void startCriterion(std::string_view name, const zedaridev::SAXAttributes &attributes);

    Scope m_scope;
    std::optional<zedaridev::FilterColumn> m_column;
    bool m_inSortState = false;
    bool m_unknownDynamicFilter = false;
};

} // namespace dovevadaz
