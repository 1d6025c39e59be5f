#include "ZedarIdev/preservation/PreservationStore.h"

#include "ZedarIdev/support/FieldHash.h"

#include <algorithm>

namespace zedaridev {

bool PreservationStore::isEmpty() const noexcept {
    return parts.empty() && workbookFragments.empty() && styleFragments.empty();
}

bool PreservationStore::hasVBAProject() const noexcept {
    return std::any_of(parts.begin(), parts.end(),
                       [](const auto &entry) { return entry.first.ends_with("vbaProject.bin"); });
}

std::vector<std::string> PreservationStore::partPaths() const {
    std::vector<std::string> paths;
    paths.reserve(parts.size());
    for (const auto &entry : parts)
        paths.push_back(entry.first);
    return paths;
}

std::map<std::string, ByteBuffer> PreservationStore::partData() const {
    std::map<std::string, ByteBuffer> data;
    for (const auto &[path, part] : parts)
        data.emplace_hint(data.end(), path, part.contents());
    return data;
}

void PreservationStore::setPartData(const std::map<std::string, ByteBuffer> &data) {
    std::map<std::string, OpaquePart> rebuilt;
    for (const auto &[path, content] : data) {
        if (content.empty()) {
            const auto kept = parts.find(path);
            if (kept != parts.end() && kept->second.isDamaged()) {
                rebuilt.emplace_hint(rebuilt.end(), path, kept->second);
                continue;
            }
        }
        rebuilt.emplace_hint(rebuilt.end(), path, OpaquePart::bytes(content));
    }
    parts = std::move(rebuilt);
}

void PreservationStore::hashInto(Hasher &hasher) const {
    // cellMetadataSourceID is left out: it is equal to every other identity.
    feedFields(hasher, sourceFormat, cellMetadataPath, dynamicArrayMetadataIndices,
               pureDynamicArrayMetadataIndices, persons, parts, contentTypeDefaults,
               contentTypeOverrides, relationships, workbookFragments, workbookRootAttributes,
               workbookPrAttributes, calcPrAttributes, styleFragments, styleTables, application,
               sharedStrings, sharedStringPhonetics, theme);
}

} // namespace zedaridev
