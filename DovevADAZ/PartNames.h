#pragma once

#include "ZedarIdev/zip/PartNames.h"

#include <string>
#include <string_view>

/// How a package names its parts: paths without a leading "/", compared exactly (case-sensitive,
/// no percent-decoding). Relationship targets become part names through
/// `zedaridev::resolveRelationshipTarget`; these rules name a part's relationships part and its
/// directory. Every text gives a result.

namespace dovevadaz {

/// The relationships part of a part: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string relationshipsPartPath(std::string_view path);

/// The path without its last component: "xl/workbook.xml" gives "xl", "workbook.xml" "".
std::string partDirectory(std::string_view path);

} // namespace dovevadaz
