#pragma once

#include "ZedarIdev/codec/ConversionWarning.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/codec/WriteOptions.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zedaridev {

/// What a write produced: the bytes, the losses it reported in the order they arose, and an
/// optional proposal of a format that would have kept them.
struct WriteResult {
    /// A format that would keep what this write dropped, with the sentence for the user.
    struct Suggestion {
        SheetFormat format = SheetFormat::xlsx;
        std::string message;

        friend bool operator==(const Suggestion &, const Suggestion &) = default;
    };

    ByteBuffer data;
    std::vector<ConversionWarning> warnings;
    std::optional<Suggestion> suggestion;

    /// The suggestion for a write to `target` that reported `warnings`, or none. Below the
    /// options' threshold only a dropped warning without a cell (a loss wider than one cell)
    /// earns one. The proposal is xlsm when macros were dropped, numbers when every dropped
    /// warning concerns tables, else xlsx; none when that is the target itself or when the
    /// proposal would keep none of the reported losses.
    [[nodiscard]] static std::optional<Suggestion>
    makeSuggestion(std::span<const ConversionWarning> warnings, SheetFormat target,
                   const WriteOptions &options);

    friend bool operator==(const WriteResult &, const WriteResult &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::WriteResult::Suggestion> {
    std::size_t operator()(const zedaridev::WriteResult::Suggestion &suggestion) const noexcept {
        return zedaridev::Hasher().add(suggestion.format).add(suggestion.message).value();
    }
};

template <>
struct std::hash<zedaridev::WriteResult> {
    std::size_t operator()(const zedaridev::WriteResult &result) const noexcept;
};
