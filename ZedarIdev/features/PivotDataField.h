#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zedaridev {

/// A data field of a pivot table. So far only its summary function, which data consolidation
/// shares.
struct PivotDataField {
    /// How values are summarised; raw values are the OOXML `subtotal` words.
    enum class Function : std::uint8_t {
        sum,
        count,
        average,
        max,
        min,
        product,
        countNums,
        stdDev,
        stdDevp,
        var,
        varp,
    };
    static constexpr std::array<Function, 11> allFunctions = {
        Function::sum,     Function::count,   Function::average,   Function::max,
        Function::min,     Function::product, Function::countNums, Function::stdDev,
        Function::stdDevp, Function::var,     Function::varp};
    static std::string_view toString(Function function) noexcept;
    /// Exact, case-sensitive: "Sum" gives none.
    [[nodiscard]] static std::optional<Function> functionFromString(std::string_view text) noexcept;
    /// The caption word: "Sum", "Count Numbers", "StdDev", ...
    static std::string_view displayName(Function function) noexcept;
};

} // namespace zedaridev
