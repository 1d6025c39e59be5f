#pragma once

#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/features/ConditionalFormattingRule.h"
#include "ZedarIdev/features/ConditionalValue.h"
#include "ZedarIdev/features/DataValidation.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/sheet/DynamicFilter.h"
#include "ZedarIdev/sheet/FilterCondition.h"
#include "ZedarIdev/sheet/SheetState.h"
#include "ZedarIdev/styles/Alignment.h"
#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/Fill.h"
#include "ZedarIdev/styles/Font.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dovevadaz {

/// The accepted texts of one closed enumeration of the file format, in case order: the text at
/// position i selects case i. Lookups are exact and case-sensitive. A table of 18 texts or more
/// also holds a hash index built with it, so its lookup does not compare entry by entry.
///
/// The tables are built once per process (function-local statics) and only read afterwards, so
/// any thread may look up in them. The texts are views of static storage.
class RawValueTable {
public:
    explicit RawValueTable(std::vector<std::string_view> texts);

    std::size_t size() const noexcept { return m_texts.size(); }
    std::span<const std::string_view> texts() const noexcept { return m_texts; }

    /// The position of `text`, or `size()` when no entry equals it.
    std::size_t indexOf(std::string_view text) const noexcept;

private:
    std::vector<std::string_view> m_texts;
    std::unordered_map<std::string_view, std::size_t> m_index;
};

/// The position of `text` in `table`, or the table's size for a text it does not hold, which
/// every caller reads as an unknown text and answers with its own default.
[[nodiscard]] inline std::size_t rawValueIndex(std::string_view text,
                                               const RawValueTable &table) noexcept {
    return table.indexOf(text);
}

/// The table of enumeration `E`'s file texts. Defined for the twenty enumerations that part
/// readers take from attribute text (see the explicit specialisations below).
template <typename E>
const RawValueTable &rawValueTable();

/// The case of `E` that `text` names, or none for an unknown text.
template <typename E>
[[nodiscard]] std::optional<E> rawValueCase(std::string_view text) {
    const RawValueTable &table = rawValueTable<E>();
    const std::size_t index = rawValueIndex(text, table);
    if (index == table.size())
        return std::nullopt;
    return static_cast<E>(index);
}

// clang-format off
template <> const RawValueTable &rawValueTable<zedaridev::PatternFill::PatternType>();
template <> const RawValueTable &rawValueTable<zedaridev::Side::Style>();
template <> const RawValueTable &rawValueTable<zedaridev::Alignment::Horizontal>();
template <> const RawValueTable &rawValueTable<zedaridev::Alignment::Vertical>();
template <> const RawValueTable &rawValueTable<zedaridev::Font::Underline>();
template <> const RawValueTable &rawValueTable<zedaridev::Font::VerticalAlignment>();
template <> const RawValueTable &rawValueTable<zedaridev::Font::Scheme>();
template <> const RawValueTable &rawValueTable<zedaridev::GradientFill::Kind>();
template <> const RawValueTable &rawValueTable<zedaridev::PhoneticText::Kind>();
template <> const RawValueTable &rawValueTable<zedaridev::PhoneticText::Alignment>();
template <> const RawValueTable &rawValueTable<zedaridev::SheetState>();
template <> const RawValueTable &rawValueTable<zedaridev::DynamicFilter::Kind>();
template <> const RawValueTable &rawValueTable<zedaridev::ConditionalFormattingRule::Kind>();
template <> const RawValueTable &rawValueTable<zedaridev::ConditionalFormattingRule::Operator>();
template <> const RawValueTable &rawValueTable<zedaridev::ConditionalFormattingRule::TimePeriod>();
template <> const RawValueTable &rawValueTable<zedaridev::ConditionalValue::Kind>();
template <> const RawValueTable &rawValueTable<zedaridev::FilterCondition::Comparison>();
template <> const RawValueTable &rawValueTable<zedaridev::DataValidation::Kind>();
template <> const RawValueTable &rawValueTable<zedaridev::DataValidation::Operator>();
template <> const RawValueTable &rawValueTable<zedaridev::StructuredTableColumn::TotalsRowFunction>();
// clang-format on

} // namespace dovevadaz
