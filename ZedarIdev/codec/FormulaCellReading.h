#pragma once

#include "ZedarIdev/support/EnumText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zedaridev {

/// How a read treats formula cells: `formulas` keeps each formula with its cached result,
/// `cachedValues` keeps only the cached result.
enum class FormulaCellReading : std::uint8_t { formulas, cachedValues };

inline constexpr std::array<FormulaCellReading, 2> allFormulaCellReadings = {
    FormulaCellReading::formulas, FormulaCellReading::cachedValues};

inline constexpr std::array<std::string_view, 2> formulaCellReadingNames = {"formulas",
                                                                           "cachedValues"};

/// The raw text of the reading: "formulas" or "cachedValues".
constexpr std::string_view toString(FormulaCellReading reading) noexcept {
    return rawText(formulaCellReadingNames, reading);
}

/// The reading whose raw text is exactly `text` (case-sensitive); none for any other text.
[[nodiscard]] constexpr std::optional<FormulaCellReading>
formulaCellReadingFromString(std::string_view text) noexcept {
    return fromRawText<FormulaCellReading>(formulaCellReadingNames, text);
}

} // namespace zedaridev
