/*
 * Converts the two alignment enums to their raw texts and back. Both directions for an enum read
 * the same table, so a text that is written is also the one that is recognised.
 */
#include "ExcelModel/ExcelCellStyle.h"

#include "ZedarIdev/support/EnumText.h"

namespace excelmodel {

namespace {

// Entries follow the declaration order of the enumerators, so a new or moved case needs the same
// change here.
constexpr std::array<std::string_view, 6> horizontalTexts = {"left",      "center",      "right",
                                                             "justified", "distributed", "fill"};
constexpr std::array<std::string_view, 3> verticalTexts = {"top", "center", "bottom"};

} // namespace

std::string_view toString(ExcelHorizontalAlignment alignment) noexcept {
    return zedaridev::rawText(horizontalTexts, alignment);
}

std::string_view toString(ExcelVerticalAlignment alignment) noexcept {
    return zedaridev::rawText(verticalTexts, alignment);
}

std::optional<ExcelHorizontalAlignment>
horizontalAlignmentFromString(std::string_view text) noexcept {
    return zedaridev::fromRawText<ExcelHorizontalAlignment>(horizontalTexts, text);
}

std::optional<ExcelVerticalAlignment> verticalAlignmentFromString(std::string_view text) noexcept {
    return zedaridev::fromRawText<ExcelVerticalAlignment>(verticalTexts, text);
}

} // namespace excelmodel
