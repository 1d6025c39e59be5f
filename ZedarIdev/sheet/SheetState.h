#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zedaridev {

/// Whether a sheet's tab is visible; `veryHidden` is the file format's stronger hiding, which
/// the application's own commands do not undo.
enum class SheetState : std::uint8_t { visible, hidden, veryHidden };

/// "visible", "hidden" or "veryHidden"; also the state's serialised form.
std::string_view toString(SheetState state) noexcept;

/// The state whose raw text is exactly `text` (case-sensitive); none for any other text.
[[nodiscard]] std::optional<SheetState> sheetStateFromString(std::string_view text) noexcept;

/// The state read back from its serialised form. Throws SheetError::corruptedContainer naming
/// the text when it is not one of the three raw texts exactly.
SheetState decodeSheetState(std::string_view text);

} // namespace zedaridev
