#pragma once

#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/support/RcPtr.h"

#include <cstddef>

namespace zedaridev {

/// One `CellStyle` shared by reference between the cells that use it. Immutable: a cell whose
/// style changes is pointed at another object, never at a changed one. The hash is computed once
/// at construction, so comparing and numbering styles by value stays cheap; so is whether its
/// number format shows a date or time, which every date value stored under it asks.
class SharedStyle final : public RefCounted {
public:
    explicit SharedStyle(CellStyle style)
        : m_style(std::move(style))
        , m_hash(std::hash<CellStyle>{}(m_style))
        , m_showsDateOrTime(NumberFormat::isDateFormat(m_style.numberFormat)) {}

    static RcPtr<const SharedStyle> make(CellStyle style) {
        return RcPtr<const SharedStyle>(new SharedStyle(std::move(style)));
    }

    const CellStyle &style() const noexcept { return m_style; }
    /// `std::hash<CellStyle>` of the style.
    std::size_t hash() const noexcept { return m_hash; }
    /// `NumberFormat::isDateFormat` of the style's number format.
    bool showsDateOrTime() const noexcept { return m_showsDateOrTime; }

private:
    CellStyle m_style;
    std::size_t m_hash;
    bool m_showsDateOrTime;
};

} // namespace zedaridev
