#pragma once

#include "ExcelLayout/DisplayStyle.h"
#include "ExcelModel/ExcelCellStyle.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <cstddef>
#include <unordered_map>

namespace zedaridev {
class SharedStyle;
}

namespace excellayout {

/// A cache key: a workbook style and the kind of the value shown under it. Equal when the styles
/// are equal by value and the kinds agree; `styleHash` is the style's `std::hash`, kept so that a
/// shared style's stored hash serves instead of walking the style again.
struct ResolvedStyleKey {
    zedaridev::CellStyle style;
    ValueKind kind = ValueKind::other;
    std::size_t styleHash = 0;
};

/// The display styles of one layout call: each distinct (style, value kind) pair is resolved
/// once, so a visible area of thousands of cells with a handful of styles costs a handful of
/// resolutions. Created empty for a call and dropped with it; it only grows.
///
/// Returned references stay valid for the cache's life. A caller that changes a style for one
/// cell changes its own copy; the cached entry stays as resolved. Not for use from several
/// threads.
class ResolvedStyleCache {
public:
    /// The resolver's theme and palette must outlive the cache.
    explicit ResolvedStyleCache(DisplayStyleResolver resolver) noexcept
        : m_resolver(resolver) {}

    /// The display style of `style` for a value of `kind`, resolved on the first request.
    const excelmodel::ExcelCellStyle &displayStyle(const zedaridev::CellStyle &style,
                                                   ValueKind kind);
    /// The same for a cell's shared style (null for a cell without one, the default style),
    /// hashed by the hash the shared style keeps.
    const excelmodel::ExcelCellStyle &displayStyle(const zedaridev::SharedStyle *style,
                                                   ValueKind kind);

    /// Distinct (style, kind) pairs resolved so far.
    std::size_t size() const noexcept { return m_entries.size(); }
    const DisplayStyleResolver &resolver() const noexcept { return m_resolver; }

private:
    // A key to look up without copying the style first.
    struct Probe {
        const zedaridev::CellStyle *style;
        ValueKind kind;
        std::size_t styleHash;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const ResolvedStyleKey &key) const noexcept {
            return combined(key.styleHash, key.kind);
        }
        std::size_t operator()(const Probe &probe) const noexcept {
            return combined(probe.styleHash, probe.kind);
        }
        static std::size_t combined(std::size_t styleHash, ValueKind kind) noexcept;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const ResolvedStyleKey &a, const ResolvedStyleKey &b) const {
            return a.kind == b.kind && a.style == b.style;
        }
        bool operator()(const Probe &a, const ResolvedStyleKey &b) const {
            return a.kind == b.kind && *a.style == b.style;
        }
        bool operator()(const ResolvedStyleKey &a, const Probe &b) const { return (*this)(b, a); }
    };

    const excelmodel::ExcelCellStyle &lookUp(const Probe &probe);

    DisplayStyleResolver m_resolver;
    std::unordered_map<ResolvedStyleKey, excelmodel::ExcelCellStyle, KeyHash, KeyEqual> m_entries;
};

} // namespace excellayout
