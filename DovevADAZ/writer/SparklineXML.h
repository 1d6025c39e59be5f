#pragma once

#include "ZedarIdev/features/SparklineGroup.h"

#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// The ext element of a sheet's extension list that holds `groups`, in order. Attributes at
/// their defaults (kind "line", weight 0.75, empty cells as zero, flags off) are left out. A
/// data range without a sheet is written after `sheetName`, quoted where it must be. Well
/// formed also for an empty list.
std::string sparklineExtensionXML(const std::vector<zedaridev::SparklineGroup> &groups,
                                  std::string_view sheetName);

} // namespace dovevadaz
