#pragma once

#include "ZedarIdev/cells/CellExtras.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/cells/detail/CellPayload.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/RcPtr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

namespace detail {

/// The style and annotations of a cell that has annotations, shared like them.
struct AnnotatedStyle final : RefCounted {
    AnnotatedStyle(RcPtr<const SharedStyle> style, RcPtr<const CellExtras> extras) noexcept
        : style(std::move(style))
        , extras(std::move(extras)) {}
    const RcPtr<const SharedStyle> style;
    const RcPtr<const CellExtras> extras;
};

} // namespace detail

/// What the grid stores at one address: an optional value, a shared style and shared
/// annotations, in 24 bytes.
///
/// Invariants: `styleRef()` is null or refers to a style that differs from the default (code
/// that assigns it directly keeps that), and `extras()` is null or holds at least one annotation.
/// Styles and annotations are immutable shared objects; every change points the cell at another
/// object (a new one, a predefined one, or none) and never changes one in place.
///
/// Value setters give a date, time or duration a matching number format when the cell's format
/// shows no date or time (see `applyTemporalFormat`); changing the style never re-runs that rule.
class Cell {
public:
    /// An empty cell: no value, no style, no annotations.
    Cell() noexcept = default;
    Cell(const Cell &other) noexcept
        : m_value(other.m_value)
        , m_styleRef(other.shareStyleWord()) {}
    Cell(Cell &&other) noexcept = default;
    Cell &operator=(const Cell &other) noexcept {
        if (this != &other)
            *this = Cell(other);
        return *this;
    }
    Cell &operator=(Cell &&other) noexcept {
        if (this != &other) {
            releaseAnnotation();
            m_value = std::move(other.m_value);
            m_styleRef = std::move(other.m_styleRef);
        }
        return *this;
    }
    ~Cell() { releaseAnnotation(); }

    /// A cell holding `value` (then `applyTemporalFormat`).
    static Cell withValue(CellValue value);
    /// A cell from all its parts. A style equal to the default is not stored; a hyperlink on a
    /// cell without a value gives it the link's target as text.
    Cell(std::optional<CellValue> value, const CellStyle &style,
         std::optional<Hyperlink> hyperlink = std::nullopt,
         std::optional<CellNote> note = std::nullopt,
         std::optional<CellControl> control = std::nullopt,
         std::optional<PhoneticText> phonetic = std::nullopt,
         std::optional<CommentThread> thread = std::nullopt);

    // ---- Value ----

    /// The value, or null for a cell without one. The pointer lives as long as the cell is
    /// unchanged.
    const CellValue *value() const noexcept {
        return detail::CellValueAccess::isAbsent(m_value) ? nullptr : &m_value;
    }
    bool hasNoValue() const noexcept { return detail::CellValueAccess::isAbsent(m_value); }
    /// Replaces the value (none allowed), then runs `applyTemporalFormat`.
    void setValue(std::optional<CellValue> value);
    /// Stores the value as given, without the temporal-format rule (the readers' path).
    void setValueUnformatted(std::optional<CellValue> value);

    // ---- Style ----

    /// The effective style: the shared style's, or the default.
    const CellStyle &style() const noexcept {
        const RcPtr<const SharedStyle> &shared = styleRef();
        return shared ? shared->style() : CellStyle::defaultStyle();
    }
    /// Refers to a new shared style holding `style`, or to none when it equals the default.
    void setStyle(const CellStyle &style);
    /// Changes the effective style through `change` and writes it back as `setStyle` does.
    template <typename F>
    void modifyStyle(F &&change) {
        CellStyle style = this->style();
        change(style);
        setStyle(style);
    }
    /// The raw reference, for readers that share one object per cell format and writers that
    /// number styles by object. Assigning it is not checked against the default.
    const RcPtr<const SharedStyle> &styleRef() const noexcept {
        return annotated() ? annotation()->style : m_styleRef;
    }
    void setStyleRef(RcPtr<const SharedStyle> style) {
        // Readers set the style of every cell they make, which has no annotations yet.
        if (annotated())
            setFormat(std::move(style), extras());
        else
            m_styleRef = std::move(style);
    }

    const Font &font() const noexcept { return style().font; }
    const Fill &fill() const noexcept { return style().fill; }
    const Border &border() const noexcept { return style().border; }
    const Alignment &alignment() const noexcept { return style().alignment; }
    const Protection &protection() const noexcept { return style().protection; }
    const std::string &numberFormat() const noexcept { return style().numberFormat; }
    void setFont(Font font);
    void setFill(Fill fill);
    void setBorder(Border border);
    void setAlignment(Alignment alignment);
    void setProtection(Protection protection);
    /// Does not run the temporal-format rule.
    void setNumberFormat(std::string code);

    /// True when the cell refers to a style that differs from the default.
    bool hasCustomStyle() const;
    /// True for a date, time or duration value; for no value, an integer or a number, true when
    /// the number format shows a date or time; false for every other kind.
    bool isDateOrTime() const;

    // ---- Annotations ----

    const RcPtr<const CellExtras> &extras() const noexcept {
        return annotated() ? annotation()->extras : s_noExtras;
    }
    const std::optional<Hyperlink> &hyperlink() const noexcept;
    const std::optional<CellNote> &note() const noexcept;
    const std::optional<CellControl> &control() const noexcept;
    const std::optional<PhoneticText> &phonetic() const noexcept;
    const std::optional<CommentThread> &thread() const noexcept;
    /// Writing a hyperlink to a cell without a value gives it the target as text; removing the
    /// link later leaves that text.
    void setHyperlink(std::optional<Hyperlink> hyperlink);
    void setNote(std::optional<CellNote> note);
    void setControl(std::optional<CellControl> control);
    void setPhonetic(std::optional<PhoneticText> phonetic);
    void setThread(std::optional<CommentThread> thread);

    /// No value, no annotations and the default style: the grid drops such a cell.
    bool isEmpty() const;

    /// Gives a date, time or duration value a date or time number format when the style shows
    /// none: a cell without a style refers to the matching predefined style; a styled cell gets
    /// a copy of its style with the format replaced. Other values and formulas are left alone.
    void applyTemporalFormat();

    /// The predefined styles (the default style with only the number format changed) that
    /// every cell receiving a date, time or duration without a style shares.
    static const RcPtr<const SharedStyle> &sharedDateStyle();
    static const RcPtr<const SharedStyle> &sharedDateTimeStyle();
    static const RcPtr<const SharedStyle> &sharedTimeStyle();
    static const RcPtr<const SharedStyle> &sharedDurationStyle();

    /// By value: values, then the five annotations, then the effective styles (shared objects
    /// only as a shortcut).
    friend bool operator==(const Cell &a, const Cell &b);
    std::size_t hash() const;

private:
    void setExtras(std::optional<Hyperlink> hyperlink, std::optional<CellNote> note,
                   std::optional<CellControl> control, std::optional<PhoneticText> phonetic,
                   std::optional<CommentThread> thread);
    void storeValue(std::optional<CellValue> value);
    /// Makes the cell refer to the style and the annotations (either may be null).
    void setFormat(RcPtr<const SharedStyle> style, RcPtr<const CellExtras> extras);

    // The style and the annotations share one word: `m_styleRef` holds the style itself while
    // the cell has no annotations (nearly always), and once it has some the word is tagged
    // (low bit set) and refers to a `detail::AnnotatedStyle` that holds both. Only the members
    // below look at the word directly; everything else goes through `styleRef()`.
    bool annotated() const noexcept {
        return (reinterpret_cast<std::uintptr_t>(m_styleRef.get()) & 1) != 0;
    }
    const detail::AnnotatedStyle *annotation() const noexcept {
        return reinterpret_cast<const detail::AnnotatedStyle *>(
            reinterpret_cast<std::uintptr_t>(m_styleRef.get()) & ~std::uintptr_t(1));
    }
    // A new reference to the word, for a copy.
    RcPtr<const SharedStyle> shareStyleWord() const noexcept {
        if (!annotated())
            return m_styleRef;
        RcPtr<const detail::AnnotatedStyle>(annotation()).detach();
        return RcPtr<const SharedStyle>::adopt(m_styleRef.get());
    }
    // Drops the reference a tagged word holds and leaves the word null.
    void releaseAnnotation() noexcept {
        if (annotated()) {
            const RcPtr<const detail::AnnotatedStyle> owner =
                RcPtr<const detail::AnnotatedStyle>::adopt(annotation());
            m_styleRef.detach();
        }
    }

    static const RcPtr<const CellExtras> s_noExtras;

    CellValue m_value = detail::CellValueAccess::absent();
    RcPtr<const SharedStyle> m_styleRef;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Cell> {
    std::size_t operator()(const zedaridev::Cell &cell) const { return cell.hash(); }
};
