/*
 * Turns palette colours into explicit text, for one colour or for a whole workbook copy. The
 * copy's named styles, differential styles and sheets pass through one walk object, which asks the
 * source workbook for each colour it may replace. Every step reports whether it changed something,
 * and lists and sheets are stored back only on a yes, so the rest stays shared with the source.
 * The walk also carries a cache of resolved cell styles across all sheets, keyed by address, so
 * the source must stay alive and unchanged while it runs.
 */
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zedaridev {

namespace {

// Indexed and theme colours other than the plain text colour (theme 1 without tint) depend on
// the palettes; these are the colours that make a style or a run need resolving.
bool dependsOnPalette(const std::optional<Color> &color) {
    if (!color)
        return false;
    if (color->asIndexed())
        return true;
    // Null for explicit and automatic colours, which therefore count as independent. Theme 1 with
    // tint 0.0 is independent too, while theme 1 with tint 0.5 needs resolving.
    const Color::Theme *theme = color->asTheme();
    return theme && !(theme->index == 1 && theme->tint == 0.0);
}

// A fill that is not a pattern is read as a gradient without a check, so `gradientFill()` must be
// non-null whenever `patternFill()` is null.
bool fillDependsOnPalette(const Fill &fill) {
    if (const PatternFill *pattern = fill.patternFill())
        return dependsOnPalette(pattern->foregroundColor)
               || dependsOnPalette(pattern->backgroundColor);
    for (const GradientFill::Stop &stop : fill.gradientFill()->stops)
        if (dependsOnPalette(stop.color))
            return true;
    return false;
}

// Gate for cell, row and column styles: one whose colours are all explicit is left whole, even
// where `fullRule` would have normalised its fill or border text.
bool styleDependsOnPalette(const CellStyle &style) {
    const Border &border = style.border;
    return dependsOnPalette(style.font.color) || fillDependsOnPalette(style.fill)
           || dependsOnPalette(border.left.color) || dependsOnPalette(border.right.color)
           || dependsOnPalette(border.top.color) || dependsOnPalette(border.bottom.color)
           || dependsOnPalette(border.diagonal.color);
}

// Rewrites colours in place; each method answers whether it changed anything, so callers only
// store back (and so clone) what really changed.
class ColorWalk {
public:
    // Keeps a reference, so the workbook must outlive the walk.
    explicit ColorWalk(const Workbook &workbook)
        : m_workbook(workbook) {}

    // Text-like colours: only palette-dependent ones are replaced, and only when they resolve.
    bool fontRule(std::optional<Color> &color) const {
        if (!dependsOnPalette(color))
            return false;
        return replaceWithResolved(*color);
    }
    bool fontRule(Color &color) const {
        if (!dependsOnPalette(color))
            return false;
        return replaceWithResolved(color);
    }
    // Fill and line colours: every colour that resolves is replaced, explicit text included.
    bool fullRule(std::optional<Color> &color) const {
        // An absent colour stays absent and counts as unchanged.
        return color && replaceWithResolved(*color);
    }
    bool fullRule(Color &color) const { return replaceWithResolved(color); }

    bool fill(Fill &fill) const {
        if (const PatternFill *pattern = fill.patternFill()) {
            PatternFill resolved = *pattern;
            // Both colours are resolved before either result is tested, so a changed foreground
            // does not leave the background unresolved.
            const bool foreground = fullRule(resolved.foregroundColor);
            const bool background = fullRule(resolved.backgroundColor);
            if (!foreground && !background)
                return false;
            fill = Fill(std::move(resolved));
            return true;
        }
        GradientFill resolved = *fill.gradientFill();
        // The call stands to the left of `||` here and in the loops below: the other way round,
        // the first change would short-circuit the calls for the remaining elements.
        bool changed = false;
        for (GradientFill::Stop &stop : resolved.stops)
            changed = fullRule(stop.color) || changed;
        if (changed)
            fill = Fill(std::move(resolved));
        return changed;
    }

    bool border(Border &border) const {
        bool changed = false;
        for (Side *side :
             {&border.left, &border.right, &border.top, &border.bottom, &border.diagonal})
            changed = fullRule(side->color) || changed;
        return changed;
    }

    // The three results are stored before they are combined. Chaining the calls with `||` would
    // stop at the first part that changed and leave the others unresolved.
    bool style(CellStyle &style) const {
        const bool font = fontRule(style.font.color);
        const bool filled = fill(style.fill);
        const bool bordered = border(style.border);
        return font || filled || bordered;
    }

    // Parts the style does not set stay unset. There is no palette gate here, so explicit fill and
    // border texts are normalised even when the style has no palette colour.
    bool differentialStyle(DifferentialStyle &style) const {
        bool changed = false;
        if (style.font)
            changed = fontRule(style.font->color) || changed;
        if (style.fill)
            changed = fill(*style.fill) || changed;
        if (style.border)
            changed = border(*style.border) || changed;
        return changed;
    }

    // The style a cell refers to after resolution: the same object when nothing changes, one
    // new object per distinct source object, none when the result is the default style.
    const RcPtr<const SharedStyle> &cellStyle(const RcPtr<const SharedStyle> &current) {
        // The cache makes cells that share a style object share the resolved one too, across
        // tables and sheets, and each style is worked out once.
        const auto found = m_cellStyles.find(current.get());
        if (found != m_cellStyles.end())
            return found->second;
        // A null reference stands for the default style, so that style is examined like any other
        // and may itself be replaced.
        const CellStyle &effective = current ? current->style() : CellStyle::defaultStyle();
        // Starting from the source object keeps its identity when nothing changes; `resolveTable`
        // compares pointers to detect that.
        RcPtr<const SharedStyle> result = current;
        if (styleDependsOnPalette(effective)) {
            CellStyle resolved = effective;
            // A result equal to the default style is stored as null, the form in which cells refer
            // to the default.
            if (style(resolved))
                result = resolved == CellStyle::defaultStyle()
                             ? RcPtr<const SharedStyle>()
                             : SharedStyle::make(std::move(resolved));
        }
        // The reference returned points into the map. Later insertions do not invalidate it, since
        // `unordered_map` keeps its elements in place when it rehashes.
        return m_cellStyles.emplace(current.get(), std::move(result)).first->second;
    }

    // A row or column style resolved, or none when it has no palette colour to change.
    std::optional<CellStyle> dimensionStyle(const std::optional<CellStyle> &style) const {
        if (!style || !styleDependsOnPalette(*style))
            return std::nullopt;
        CellStyle resolved = *style;
        // `this->` is needed because the parameter hides the method of the same name. False is
        // possible here even after the gate, when no palette colour resolves and the other colours
        // are already normal.
        if (!this->style(resolved))
            return std::nullopt;
        return resolved;
    }

    // Runs are resolved only when one of them has a palette colour.
    std::optional<CellValue> richText(const CellValue &value) const {
        // A first pass over the runs decides whether copying them is worthwhile.
        const auto runs = value.runs();
        bool needed = false;
        for (const TextRun &run : runs)
            needed = needed || (run.font && dependsOnPalette(run.font->color));
        if (!needed)
            return std::nullopt;
        std::vector<TextRun> resolved(runs.begin(), runs.end());
        bool changed = false;
        for (TextRun &run : resolved)
            if (run.font)
                changed = fontRule(run.font->color) || changed;
        // A run may need resolving and still stay as it was, for example when its colour index
        // lies outside the palette.
        if (!changed)
            return std::nullopt;
        return CellValue::richText(std::move(resolved));
    }

private:
    // The single place where a colour is overwritten. A colour that does not resolve is kept, and
    // explicit text that is already normal compares equal and counts as unchanged, so it does not
    // cause a store.
    bool replaceWithResolved(Color &color) const {
        std::optional<std::string> text = m_workbook.resolveColor(color);
        if (!text)
            return false;
        Color resolved = Color::rgb(std::move(*text));
        if (resolved == color)
            return false;
        color = std::move(resolved);
        return true;
    }

    const Workbook &m_workbook;
    // Keyed by the source object (null for cells without a style); the source workbook keeps
    // every key alive for the whole walk.
    std::unordered_map<const SharedStyle *, RcPtr<const SharedStyle>> m_cellStyles;
};

// Applies `change` to a copy of each element and stores the list back only when some element
// changed, so an untouched list keeps its handle.
template <typename T, typename F>
bool changeEach(Cow<std::vector<T>> &list, F &&change) {
    // Filled at the first change only. With three elements of which the second changes, the whole
    // list is copied at index 1 and that slot overwritten, so the first and third come from the
    // copy. `list` itself is untouched until the end, so a throwing `change` leaves it as it was.
    std::vector<T> copy;
    bool changed = false;
    for (std::size_t index = 0; index < list->size(); ++index) {
        T element = (*list)[index];
        if (!change(element))
            continue;
        if (!changed)
            copy = *list;
        copy[index] = std::move(element);
        changed = true;
    }
    if (changed)
        list.assign(std::move(copy));
    return changed;
}

// A replacement cell held back until the walk over the table has ended.
struct ChangedCell {
    std::int64_t row;
    std::int64_t column;
    Cell cell;
};

// The dimensions with resolved styles, or none when no style needs resolving (the map is only
// copied when one does).
template <typename Dimension>
std::optional<std::map<std::int64_t, Dimension>>
resolvedDimensions(const std::map<std::int64_t, Dimension> &dimensions, const ColorWalk &walk) {
    std::optional<std::map<std::int64_t, Dimension>> result;
    for (const auto &[key, dimension] : dimensions) {
        std::optional<CellStyle> style = walk.dimensionStyle(dimension.style);
        if (!style)
            continue;
        if (!result)
            result = dimensions;
        // The key is present because `result` began as a full copy of `dimensions`; the
        // dimension's other members are kept.
        result->at(key).style = std::move(style);
    }
    return result;
}

// Works in two phases: replacements are gathered while the stored cells are visited and written
// afterwards, so the table is not modified during its own iteration.
bool resolveTable(Table &table, ColorWalk &walk) {
    std::vector<ChangedCell> changed;
    table.forEachStoredCell([&](std::int64_t row, std::int64_t column, const Cell &cell) {
        const RcPtr<const SharedStyle> &style = walk.cellStyle(cell.styleRef());
        std::optional<CellValue> value;
        if (cell.value() && cell.value()->kind() == CellValue::Kind::richText)
            value = walk.richText(*cell.value());
        // The same style object and no new value mean the cell needs no write.
        if (style.get() == cell.styleRef().get() && !value)
            return;
        Cell updated = cell;
        updated.setStyleRef(style);
        if (value)
            updated.setValueUnformatted(std::move(value));
        changed.push_back({row, column, std::move(updated)});
    });

    std::optional<std::map<std::int64_t, RowDimension>> rows =
        resolvedDimensions(table.rowDimensions(), walk);
    std::optional<std::map<std::int64_t, ColumnDimension>> columns =
        resolvedDimensions(table.columnDimensions(), walk);

    for (ChangedCell &entry : changed)
        table.storeCell(std::move(entry.cell), entry.row, entry.column);
    if (rows)
        table.setRowDimensions(std::move(*rows));
    if (columns)
        table.setColumnDimensions(std::move(*columns));
    return !changed.empty() || rows || columns;
}

// Expects a sheet the caller may edit. Each list is processed before its result is combined with
// `changed`, so an earlier change does not skip a later list.
bool resolveSheet(Sheet &sheet, ColorWalk &walk) {
    bool changed = walk.fontRule(sheet.properties.tabColor);
    changed = changeEach(sheet.sparklines,
                         [&](SparklineGroup &group) {
                             bool any = false;
                             for (std::optional<Color> *color :
                                  {&group.color, &group.negativeColor, &group.axisColor,
                                   &group.highColor, &group.lowColor, &group.firstColor,
                                   &group.lastColor, &group.markersColor})
                                 any = walk.fontRule(*color) || any;
                             return any;
                         })
              || changed;
    changed = changeEach(sheet.shapes,
                         [&](Shape &shape) {
                             // A shape's fill is a single colour under the font rule, unlike a
                             // cell fill, so the plain text colour survives here.
                             bool any = walk.fontRule(shape.fill);
                             if (shape.outline)
                                 any = walk.fontRule(shape.outline->color) || any;
                             if (shape.font)
                                 any = walk.fontRule(shape.font->color) || any;
                             return any;
                         })
              || changed;
    changed = changeEach(sheet.tables, [&](Table &table) { return resolveTable(table, walk); })
              || changed;
    changed = changeEach(sheet.conditionalFormatting,
                         [&](ConditionalFormatting &formatting) {
                             bool any = false;
                             // One rule may carry a style, a colour scale and a data bar, so each
                             // is checked independently.
                             for (ConditionalFormattingRule &rule : formatting.rules) {
                                 if (rule.style)
                                     any = walk.differentialStyle(*rule.style) || any;
                                 if (rule.colorScale)
                                     for (Color &color : rule.colorScale->colors)
                                         any = walk.fullRule(color) || any;
                                 if (rule.dataBar)
                                     any = walk.fullRule(rule.dataBar->color) || any;
                             }
                             return any;
                         })
              || changed;
    return changed;
}

} // namespace

std::optional<std::string> Workbook::resolveColor(const Color &color) const {
    switch (color.kind()) {
    case Color::Kind::rgb:
        return normalizeHexColor(color.asRgb()->text);
    case Color::Kind::theme: {
        const Color::Theme &entry = *color.asTheme();
        return (theme ? *theme : Theme::defaultTheme()).tintedColor(entry.index, entry.tint);
    }
    case Color::Kind::indexed: {
        const std::int64_t index = color.asIndexed()->index;
        if (index < 0)
            return std::nullopt;
        const auto at = static_cast<std::uint64_t>(index);
        // The workbook's list overrides the defaults entry by entry: with 10 entries, index 9 is
        // read from the list and index 10 from the defaults.
        if (at < indexedColors->size())
            return normalizeHexColor((*indexedColors)[at]);
        const auto &defaults = Color::defaultIndexedColors();
        if (at < defaults.size())
            return defaults[at];
        return std::nullopt;
    }
    case Color::Kind::automatic:
        break;
    }
    return std::nullopt;
}

// The result alone does not tell whether the colour resolved; `resolveColor` does.
Color Workbook::resolvedColor(const Color &color) const {
    if (std::optional<std::string> text = resolveColor(color))
        return Color::rgb(std::move(*text));
    return color;
}

Workbook Workbook::resolvingColors() const {
    Workbook result = *this;
    // Bound to the source rather than to `result`, so the palettes and the cached style addresses
    // do not depend on what is being rewritten.
    ColorWalk walk(*this);
    changeEach(result.namedStyles, [&](NamedStyle &named) { return walk.style(named.style); });
    changeEach(result.differentialStyles,
               [&](DifferentialStyle &style) { return walk.differentialStyle(style); });
    for (std::size_t index = 0; index < sheets.size(); ++index) {
        // The sheet is edited as a local copy, and a sheet without changes is not set, so `result`
        // keeps sharing it.
        Sheet sheet = sheets[index];
        if (resolveSheet(sheet, walk))
            result.sheets.set(index, std::move(sheet));
    }
    return result;
}

} // namespace zedaridev
