/*
 * Converts control kinds to their case names and back through one shared name table.
 */
#include "ZedarIdev/cells/CellControl.h"
#include "ZedarIdev/support/EnumText.h"

namespace zedaridev {

namespace {
// Indexed by the enum's numeric value, so the order must match Kind's declaration: slider is 2 and
// reads the third entry.
constexpr std::array<std::string_view, 4> controlKindNames = {"checkbox", "stepper", "slider",
                                                              "rating"};
}

std::string_view CellControl::toString(Kind kind) noexcept {
    return controlKindNames[static_cast<std::size_t>(kind)];
}

std::optional<CellControl::Kind> CellControl::kindFromString(std::string_view text) noexcept {
    return fromRawText<Kind>(controlKindNames, text);
}

} // namespace zedaridev
