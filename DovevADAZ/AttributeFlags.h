#pragma once

#include <optional>
#include <string_view>

/// How the part readers read a Boolean attribute, for the modules that edit parts as text.

namespace dovevadaz {

/// A flag whose default is off: only "1" and "true" (exactly) are true; absent is false.
[[nodiscard]] bool isTrueAttribute(std::optional<std::string_view> text) noexcept;

/// A flag whose default is on: only "0" and "false" (exactly) are false; absent is true.
[[nodiscard]] bool isNotFalseAttribute(std::optional<std::string_view> text) noexcept;

} // namespace dovevadaz
