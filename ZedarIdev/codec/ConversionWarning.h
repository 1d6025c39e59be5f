#pragma once

#include "ZedarIdev/cells/CellRef.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// One loss reported by a read or a write that still succeeded: what happened (`kind`), to what
/// (`subject`), where (`sheet`, `location`), a sentence for the user and, for some warnings, a
/// machine-readable `context`. Compared and hashed field by field; nothing is validated.
struct ConversionWarning {
    enum class Kind { dropped, degraded, substituted, truncated };
    enum class Subject { macros, objects, formatting, formulas, sheets, tables, other };
    /// Whether the content itself still reaches a later save.
    enum class Preservation { preserved, partial, notPreserved };

    /// An open, text-backed warning code: any text is a valid code, compared by its text.
    struct Code {
        std::string rawValue;

        static Code drawingUnreadable() { return {"drawing.unreadable"}; }
        static Code drawingUnmodelled() { return {"drawing.unmodelled"}; }
        static Code drawingRebuilt() { return {"drawing.rebuilt"}; }
        static Code drawingSimplified() { return {"drawing.simplified"}; }
        static Code dynamicArrayMetadata() { return {"formulas.dynamicArrayMetadata"}; }
        static Code cellsOutsideGrid() { return {"cells.outsideGrid"}; }

        const std::string &description() const noexcept { return rawValue; }
        friend bool operator==(const Code &, const Code &) = default;
    };

    struct Context {
        Code code;
        std::optional<std::string> part;
        std::optional<std::string> object;
        std::optional<Preservation> preservation;

        friend bool operator==(const Context &, const Context &) = default;
    };

    Kind kind = Kind::dropped;
    Subject subject = Subject::other;
    std::optional<std::string> sheet;
    std::optional<CellRef> location;
    std::string message;
    std::optional<Context> context;

    /// One line: "Data!B7: " + message with a sheet and a cell, "Data: " + message with only a
    /// sheet, "B7: " + message with only a cell, the message alone with neither. The sheet name
    /// is used as stored, never quoted.
    std::string description() const;

    /// The warning of `count` cells of `sheet` that lie past the grid's last row or column and
    /// were dropped (kind `truncated`, code `cellsOutsideGrid`).
    static ConversionWarning cellsOutsideGrid(std::string sheet, std::int64_t count);

    friend bool operator==(const ConversionWarning &, const ConversionWarning &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ConversionWarning::Code> {
    std::size_t operator()(const zedaridev::ConversionWarning::Code &code) const noexcept {
        return std::hash<std::string>{}(code.rawValue);
    }
};

template <>
struct std::hash<zedaridev::ConversionWarning::Context> {
    std::size_t operator()(const zedaridev::ConversionWarning::Context &context) const noexcept;
};

template <>
struct std::hash<zedaridev::ConversionWarning> {
    std::size_t operator()(const zedaridev::ConversionWarning &warning) const noexcept;
};
