/*
 * Converts chart kinds to and from their raw texts through one shared table, whose entries stand
 * in the order in which the enumerators are declared.
 */
#include "ExcelModel/ExcelScene.h"

#include "ZedarIdev/support/EnumText.h"

namespace excelmodel {

namespace {

constexpr std::array<std::string_view, 4> chartKindTexts = {"column", "bar", "line", "pie"};

} // namespace

std::string_view toString(ExcelSceneChart::Kind kind) noexcept {
    return zedaridev::rawText(chartKindTexts, kind);
}

std::optional<ExcelSceneChart::Kind> chartKindFromString(std::string_view text) noexcept {
    return zedaridev::fromRawText<ExcelSceneChart::Kind>(chartKindTexts, text);
}

} // namespace excelmodel
