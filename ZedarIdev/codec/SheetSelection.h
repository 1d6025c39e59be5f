#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zedaridev {

/// Which sheets a read takes: those with the given names, or those at the given 0-based
/// positions in the workbook's own sheet order. Names match by exact text, so "Data" does not
/// select a sheet named "data". A selection naming nothing selects no sheet.
class SheetSelection {
public:
    struct Named {
        std::vector<std::string> names;
        friend bool operator==(const Named &, const Named &) = default;
    };
    struct Indices {
        std::vector<std::int64_t> indices;
        friend bool operator==(const Indices &, const Indices &) = default;
    };
    using Payload = std::variant<Named, Indices>;

    static SheetSelection named(std::vector<std::string> names) {
        return SheetSelection(Named{std::move(names)});
    }
    static SheetSelection indices(std::vector<std::int64_t> indices) {
        return SheetSelection(Indices{std::move(indices)});
    }

    const Payload &payload() const noexcept { return m_payload; }

    /// True when the sheet called `name` at position `index` is selected.
    bool includes(std::string_view name, std::int64_t index) const;

    friend bool operator==(const SheetSelection &, const SheetSelection &) = default;

private:
    explicit SheetSelection(Payload payload)
        : m_payload(std::move(payload)) {}

    Payload m_payload;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SheetSelection> {
    std::size_t operator()(const zedaridev::SheetSelection &selection) const noexcept;
};
