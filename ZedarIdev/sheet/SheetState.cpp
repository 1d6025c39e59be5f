/*
 * Maps sheet states to and from their raw texts through one shared table, so both directions use
 * the same words. Decoding turns a failed lookup into an exception.
 */
#include "ZedarIdev/sheet/SheetState.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/EnumText.h"

#include <array>
#include <string>

namespace zedaridev {

namespace {

// Listed in the enumerators' order: hidden is 1 in the enum and here.
constexpr std::array<std::string_view, 3> stateTexts = {"visible", "hidden", "veryHidden"};

} // namespace

std::string_view toString(SheetState state) noexcept {
    return rawText(stateTexts, state);
}

std::optional<SheetState> sheetStateFromString(std::string_view text) noexcept {
    return fromRawText<SheetState>(stateTexts, text);
}

SheetState decodeSheetState(std::string_view text) {
    if (const auto state = sheetStateFromString(text))
        return *state;
    throw SheetError::corruptedContainer("the sheet state \"" + std::string(text)
                                         + "\" is not visible, hidden or veryHidden");
}

} // namespace zedaridev
