#pragma once

#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/preservation/PreservedPartKind.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

namespace zedaridev {

struct PreservationStore;
struct SheetPreservation;

/// A short account of what a workbook carries beyond its cells: where it came from, how many
/// parts it keeps, whether one is a macro project, and its kept content counted by kind.
/// Compared and hashed field by field.
struct PreservationSummary {
    std::optional<SheetFormat> sourceFormat;
    std::int64_t opaquePartCount = 0;
    bool hasVBAProject = false;
    /// `PreservationStore::partCounts` for the workbook's sheets.
    std::map<PreservedPartKind, std::int64_t> parts;

    /// The summary of `store` and the preservation records of the workbook's sheets; pass
    /// `themeIsModelled` when the workbook holds a theme of its own.
    static PreservationSummary of(const PreservationStore &store,
                                  std::span<const SheetPreservation *const> sheets,
                                  bool themeIsModelled);

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PreservationSummary &, const PreservationSummary &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PreservationSummary>
    : zedaridev::HashByHashInto<zedaridev::PreservationSummary> {};
