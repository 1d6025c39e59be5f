#pragma once

#include "ZedarIdev/preservation/XMLFragment.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// The kept extension list without the ext elements that hold one of `uris` anywhere in their
/// text, with `added` inserted before its end tag; a new list when nothing was kept or no ext
/// of it is left. Every byte outside a removed ext stays: the kept start and end tags, other
/// children, and the text and comments between them. Empty when no ext is left at all.
///
/// The list is cut at its top-level children, never parsed: each removal is one pass over the
/// text, so a list of a hundred thousand ext elements costs linear time.
std::string replaceExtensions(const std::optional<zedaridev::XMLFragment> &kept,
                              const std::vector<std::string_view> &uris,
                              const std::vector<std::string> &added);

} // namespace dovevadaz
