#pragma once

#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// How a workbook's formulas are calculated. XLSX keeps the mode, the iteration settings and the
/// precision setting; the rest exists only in OpenDocument files, and `describeChanges` words
/// what a save in another format would drop.
struct CalculationSettings {
    /// When formulas are recalculated.
    enum class CalcMode : std::uint8_t { automatic, autoNoTable, manual };
    static constexpr std::array<CalcMode, 3> allCalcModes = {
        CalcMode::automatic, CalcMode::autoNoTable, CalcMode::manual};
    /// "auto", "autoNoTable", "manual".
    static std::string_view toString(CalcMode mode) noexcept;
    [[nodiscard]] static std::optional<CalcMode> calcModeFromString(std::string_view text) noexcept;

    bool caseSensitive = false;
    bool precisionAsShown = false;
    bool searchCriteriaMustApplyToWholeCell = true;
    bool automaticFindLabels = true;
    bool usesRegularExpressions = false;
    bool usesWildcards = true;
    /// First year of the hundred-year window two-digit years fall into.
    std::optional<std::int64_t> nullYear;
    bool iterationEnabled = false;
    std::optional<std::int64_t> iterationSteps;
    std::optional<double> iterationMaximumDifference;
    std::optional<CalcMode> calcMode;

    /// The default settings with null year 1930: the baseline a save describes losses against.
    static const CalculationSettings &standard();

    bool isDefault() const { return *this == CalculationSettings{}; }

    /// One user-facing sentence for each described setting in which these settings ("here")
    /// differ from `other` ("there"). The automatic label search and the mode are never
    /// described.
    std::vector<std::string> describeChanges(const CalculationSettings &other) const;

    friend bool operator==(const CalculationSettings &, const CalculationSettings &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CalculationSettings> {
    std::size_t operator()(const zedaridev::CalculationSettings &settings) const noexcept;
};
