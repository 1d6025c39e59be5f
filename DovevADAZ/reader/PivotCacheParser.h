#pragma once

#include "ZedarIdev/features/PivotCache.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <optional>
#include <string>
#include <string_view>

namespace dovevadaz {

/// Reads one pivot cache definition part into a `PivotCache`. The records part is not read
/// here: the caller locates it by relationship type and carries its bytes unparsed.
///
/// Modelled: the root's refresh settings, the worksheet source and each field's name, number
/// format and shared items. A source of another kind (external, consolidation, scenario) is
/// kept whole; the other attributes of the root, of each field and of each shared item are kept by
/// name, the root's prefixed namespace declarations by prefix, and the other children of the
/// root and of each field, and every child of a shared item, verbatim. The parser never fails on
/// content: values that do not read fall back to defaults, and items outside a field's shared items
/// are ignored. Only malformed XML (thrown by the driver) ends a read.
class PivotCacheParser final : public zedaridev::SAXHandler {
public:
    PivotCacheParser();

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;
    void didCapture(std::string_view element, std::string_view xml) override;

    zedaridev::PivotCache &cache() noexcept { return m_cache; }
    /// The root's reference to its records part ("r:id", or another attribute ending in ":id").
    const std::optional<std::string> &recordsRelationshipId() const noexcept {
        return m_recordsRelationshipId;
    }

private:
    void startRoot(const zedaridev::SAXAttributes &attributes);

    /// Where a finished capture goes.
    enum class CaptureTarget { root, source, field, item };

    zedaridev::PivotCache m_cache;
    std::optional<std::string> m_recordsRelationshipId;
    int m_depth = 0;
    std::optional<zedaridev::PivotCacheField> m_field;
    bool m_inSharedItems = false;
    /// A shared item of the open field is open: its children are kept with it.
    bool m_inSharedItem = false;
    CaptureTarget m_captureTarget = CaptureTarget::root;
};

} // namespace dovevadaz
