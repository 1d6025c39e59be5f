#pragma once

#include <string_view>

namespace excelengine::detail {

/// The text without leading and trailing spaces (general category Zs) and tabs; line breaks
/// stay.
std::string_view trimmedSpacesAndTabs(std::string_view text);
/// The text without leading spaces and tabs; costs a step per byte removed.
std::string_view withoutLeadingSpacesAndTabs(std::string_view text);

} // namespace excelengine::detail
