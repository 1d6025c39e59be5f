#pragma once

#include <string>
#include <string_view>

namespace zedaridev {

/// The package path a relationship target names, seen from a part in `baseDirectory` (a path
/// without the part's own name, such as "xl/worksheets"). A target starting with "/" is taken
/// from the package root. "." components and empty ones (doubled or trailing slashes) are
/// dropped, and ".." removes the previous component but never climbs above the root, so the
/// result has no empty, "." or ".." component: from "xl/worksheets", "../comments1.xml" names
/// "xl/comments1.xml" and "../../../x.xml" names "x.xml".
std::string resolveRelationshipTarget(std::string_view target, std::string_view baseDirectory);

} // namespace zedaridev
