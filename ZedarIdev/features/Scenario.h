#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/MultiCellRange.h"
#include "ZedarIdev/support/Hash.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// A what-if scenario of a sheet: a named set of replacement values for input cells. The record
/// carries the scenario from read to write; nothing here applies its values. Built as an
/// aggregate, fields in this order. Texts compare as Unicode text (case matters; composed and
/// decomposed spellings are equal) and hash alike.
struct Scenario {
    /// One cell the scenario changes. Built as an aggregate, fields in this order.
    struct InputCell {
        CellRef ref{};
        /// The replacement value as the file writes it.
        std::string value{};
        bool deleted = false;
        bool undone = false;
        std::optional<std::int64_t> numberFormatID{};

        /// The cell at an A1 reference ("$" signs are skipped) with `value`; not deleted, not
        /// undone, no number format. None when the reference does not read.
        [[nodiscard]] static std::optional<InputCell> parse(std::string_view reference,
                                                            std::string value);

        void hashInto(Hasher &hasher) const;

        friend bool operator==(const InputCell &a, const InputCell &b);
    };

    std::string name{};
    /// In document order.
    std::vector<InputCell> cells{};
    bool locked = false;
    bool hidden = false;
    std::optional<std::string> user{};
    std::optional<std::string> comment{};

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Scenario &a, const Scenario &b);
};

/// The scenarios of a sheet, with the stored positions of the current and the shown scenario and
/// the ranges the scenarios change. `current` and `shown` are kept as the file gave them and may
/// lie outside the list: code that uses them as positions checks them first. Equality and
/// hashing cover every field; texts as in Scenario.
struct ScenarioList {
    std::vector<Scenario> scenarios;
    std::optional<std::int64_t> current;
    /// The file's "show".
    std::optional<std::int64_t> shown;
    std::optional<MultiCellRange> ranges;

    /// The empty list a new sheet holds.
    ScenarioList() = default;
    ScenarioList(std::vector<Scenario> scenarios, std::optional<std::int64_t> current,
                 std::optional<std::int64_t> shown, std::optional<MultiCellRange> ranges)
        : scenarios(std::move(scenarios))
        , current(current)
        , shown(shown)
        , ranges(std::move(ranges)) {}
    /// The scenarios alone: no current or shown scenario, no ranges.
    ScenarioList(std::initializer_list<Scenario> list)
        : scenarios(list) {}

    std::size_t size() const noexcept { return scenarios.size(); }
    bool empty() const noexcept { return scenarios.empty(); }
    auto begin() const noexcept { return scenarios.begin(); }
    auto end() const noexcept { return scenarios.end(); }
    /// `index` must be below size().
    const Scenario &operator[](std::size_t index) const noexcept {
        assert(index < scenarios.size() && "scenario index past the end of the list");
        return scenarios[index];
    }
    /// The scenarios from `first` up to, not including, `last`; first <= last <= size().
    std::span<const Scenario> slice(std::size_t first, std::size_t last) const noexcept {
        assert(first <= last && last <= scenarios.size() && "scenario slice past the list");
        return std::span<const Scenario>(scenarios).subspan(first, last - first);
    }

    void append(Scenario scenario) { scenarios.push_back(std::move(scenario)); }

    /// The first scenario whose name equals `name` as Unicode text (case matters), or none. The
    /// pointer lives as long as the list is not changed.
    const Scenario *scenario(std::string_view name) const;

    /// The stored ranges when present; otherwise one single-cell range for each input cell of
    /// every scenario, without sheet, a cell already covered added once. Empty when no scenario
    /// changes a cell.
    MultiCellRange effectiveRanges() const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const ScenarioList &, const ScenarioList &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Scenario::InputCell>
    : zedaridev::HashByHashInto<zedaridev::Scenario::InputCell> {};

template <>
struct std::hash<zedaridev::Scenario> : zedaridev::HashByHashInto<zedaridev::Scenario> {};

template <>
struct std::hash<zedaridev::ScenarioList> : zedaridev::HashByHashInto<zedaridev::ScenarioList> {};
