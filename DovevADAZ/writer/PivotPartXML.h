#pragma once

/// The text of pivot table and pivot cache definition parts, from the root start tag to its
/// end tag, without the XML declaration. What the model holds is generated; kept attributes
/// follow the generated ones in ascending order of name without overriding any, and kept
/// children are merged with the generated ones in the part's schema order. The root declares
/// the namespaces the writer uses, then every prefixed declaration the source root made, so
/// that kept attributes (mc:Ignorable, xr:uid) and kept children stay bound.

#include "ZedarIdev/features/PivotCache.h"
#include "ZedarIdev/features/PivotTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovevadaz {

/// The cache definition; `recordsRelationshipId` names its records part, and without one the
/// part says that it saves no records.
std::string pivotCacheDefinitionXML(const zedaridev::PivotCache &cache,
                                    std::optional<std::string_view> recordsRelationshipId);

/// The table definition, referring to its cache by `cacheId`.
std::string pivotTableDefinitionXML(const zedaridev::PivotTable &table, std::int64_t cacheId);

/// The relationships part of a cache definition at `definitionPath` whose records are at
/// `recordsPath`: the one relationship "rId1".
std::string pivotCacheRelationshipsXML(std::string_view definitionPath,
                                       std::string_view recordsPath);

} // namespace dovevadaz
