#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zedaridev {

/// The tracing (detective) state of one cell of an OpenDocument spreadsheet: the ranges its
/// arrows mark and the detective operations applied, kept so a rewrite loses nothing.
struct CellDetective {
    struct HighlightedRange {
        /// Raw values are the OpenDocument words ("from-another-table", ...).
        enum class Direction : std::uint8_t { fromAnotherTable, toAnotherTable, fromSameTable };
        static constexpr std::array<Direction, 3> allDirections = {
            Direction::fromAnotherTable, Direction::toAnotherTable, Direction::fromSameTable};
        static std::string_view toString(Direction direction) noexcept;
        [[nodiscard]] static std::optional<Direction>
        directionFromString(std::string_view text) noexcept;

        std::optional<CellRange> range;
        Direction direction = Direction::fromSameTable;
        bool containsError = false;

        friend bool operator==(const HighlightedRange &, const HighlightedRange &) = default;
    };

    struct Operation {
        enum class Name : std::uint8_t {
            traceDependents,
            removeDependents,
            tracePrecedents,
            removePrecedents,
            traceErrors,
        };
        static constexpr std::array<Name, 5> allNames = {
            Name::traceDependents, Name::removeDependents, Name::tracePrecedents,
            Name::removePrecedents, Name::traceErrors};
        /// "trace-dependents", ...: hyphenated, unlike the model's other raw values.
        static std::string_view toString(Name name) noexcept;
        [[nodiscard]] static std::optional<Name> nameFromString(std::string_view text) noexcept;

        Name name = Name::traceDependents;
        /// The operation's sequence number as the document states it.
        std::int64_t index = 0;

        friend bool operator==(const Operation &, const Operation &) = default;
    };

    std::vector<HighlightedRange> highlighted;
    std::vector<Operation> operations;

    bool isEmpty() const noexcept { return highlighted.empty() && operations.empty(); }

    friend bool operator==(const CellDetective &, const CellDetective &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CellDetective> {
    std::size_t operator()(const zedaridev::CellDetective &detective) const noexcept;
};
