#pragma once

#include <string>
#include <string_view>

/// How a package names its parts: paths without a leading "/", compared exactly (case-sensitive,
/// no percent-decoding). These rules turn relationship targets into part names and name a
/// part's relationships part; every text gives a result.

namespace dovevadaz {

/// The part a relationship target names, seen from the directory `base`: a target starting with
/// "/" is taken from the root as written; otherwise "." pieces are skipped, ".." climbs one
/// directory (never above the root) and empty pieces are dropped.
std::string resolvePartTarget(std::string_view target, std::string_view base);

/// The relationships part of a part: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string relationshipsPartPath(std::string_view path);

/// The path without its last component: "xl/workbook.xml" gives "xl", "workbook.xml" "".
std::string partDirectory(std::string_view path);

} // namespace dovevadaz
