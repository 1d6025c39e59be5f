#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Part names are package paths without a leading "/", compared exactly (case-sensitive, no
/// percent-decoding). These rules turn relationship targets into part names and name a part's
/// relationships part; every text gives a result.

namespace dovevadaz {

/// The part a relationship target names, seen from the directory `base`: a target starting with
/// "/" is taken from the root as written; otherwise "." pieces are skipped, ".." climbs one
/// directory (never above the root) and empty pieces are dropped.
std::string resolvePartTarget(std::string_view target, std::string_view base);

/// The relationships part of a part: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string relationshipsPartPath(std::string_view path);

/// The path without its last component: "xl/workbook.xml" gives "xl", "workbook.xml" "".
std::string partDirectory(std::string_view path);

/// The last component of a path.
std::string_view lastPathComponent(std::string_view path) noexcept;

/// The text with every "%XX" escape decoded; none when an escape is malformed or the decoded
/// bytes are not UTF-8.
[[nodiscard]] std::optional<std::string> percentDecoded(std::string_view text);

/// The qualified name of a part's root element, from at most its first 4,096 bytes: XML
/// declarations, processing instructions, comments and document type declarations are passed
/// over. None when no element start is found there or the bytes are not UTF-8 (a character cut
/// at the 4,096th byte does not count against them).
[[nodiscard]] std::optional<std::string> partRootElementName(std::string_view bytes);

} // namespace dovevadaz
