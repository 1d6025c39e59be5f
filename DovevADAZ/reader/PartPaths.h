#pragma once

#include "DovevADAZ/PartNames.h"

#include <optional>
#include <string>
#include <string_view>

/// The rest of the part-name rules the readers use, beside the public ones in `PartNames.h`.

namespace dovevadaz {

/// The last component of a path.
std::string_view lastPathComponent(std::string_view path) noexcept;

/// The text with every "%XX" escape decoded; none when an escape is malformed or the decoded
/// bytes are not UTF-8.
[[nodiscard]] std::optional<std::string> percentDecoded(std::string_view text);

/// Whether a relationship target lies outside the package: its mode is "External", or it
/// starts with a URI scheme ("file:", "https:").
[[nodiscard]] bool isTargetOutsidePackage(std::string_view target,
                                          const std::optional<std::string> &targetMode) noexcept;

/// The qualified name of a part's root element, from at most its first 4,096 bytes: XML
/// declarations, processing instructions, comments and document type declarations are passed
/// over. None when no element start is found there or the bytes are not UTF-8 (a character cut
/// at the 4,096th byte does not count against them).
[[nodiscard]] std::optional<std::string> partRootElementName(std::string_view bytes);

} // namespace dovevadaz
