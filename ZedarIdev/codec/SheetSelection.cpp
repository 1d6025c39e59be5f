/*
 * Tests sheets against a selection and hashes selections. Both work on the one variant that holds
 * either names or positions, so a sheet is matched by its name or by its index, never by both.
 */
#include "ZedarIdev/codec/SheetSelection.h"

#include "ZedarIdev/support/FieldHash.h"

#include <algorithm>

namespace zedaridev {

bool SheetSelection::includes(std::string_view name, std::int64_t index) const {
    if (const auto *named = std::get_if<Named>(&m_payload))
        return std::find(named->names.begin(), named->names.end(), name) != named->names.end();
    const auto &positions = std::get<Indices>(m_payload).indices;
    return std::find(positions.begin(), positions.end(), index) != positions.end();
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::SheetSelection>::operator()(
    const zedaridev::SheetSelection &selection) const noexcept {
    zedaridev::Hasher hasher;
    // The alternative's index goes in first, so an empty name list and an empty position list feed
    // different input.
    hasher.add(selection.payload().index());
    std::visit([&](const auto &list) {
        if constexpr (std::is_same_v<std::decay_t<decltype(list)>, zedaridev::SheetSelection::Named>)
            zedaridev::feedField(hasher, list.names);
        else
            zedaridev::feedField(hasher, list.indices);
    }, selection.payload());
    return hasher.value();
}
