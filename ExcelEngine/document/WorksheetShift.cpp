#include "ExcelEngine/document/ReferenceShift.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/StartTags.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace excelengine {

using zedaridev::CellRef;
using Axis = zedaridev::FormulaExpr::Axis;

namespace {

// Where a cell's address lands; none when its row or column was deleted or pushed past the
// sheet's limit, which takes the cell with it.
std::optional<CellRef> shiftedCellAddress(CellRef cell, Axis axis, std::int64_t count,
                                          std::int64_t index) {
    std::int64_t &position = axis == Axis::rows ? cell.row : cell.column;
    const std::int64_t limit = axis == Axis::rows ? CellRef::rowLimit : CellRef::columnLimit;
    const std::optional<std::int64_t> moved = shiftedIndex(position, count, index);
    if (!moved || *moved > limit)
        return std::nullopt;
    position = *moved;
    return cell;
}

// The row's cells shifted piece by piece, for a row whose content is a list already.
void shiftCellPieces(XMLPiece &row, Axis axis, std::int64_t count, std::int64_t index) {
    std::vector<XMLPiece> kept;
    kept.reserve(row.childCount());
    bool changed = false;
    for (std::size_t i = 0; i < row.childCount(); ++i) {
        const std::optional<CellRef> cell = detail::cellOfCellOpening(row.childOpening(i));
        if (!cell) {
            kept.push_back(row.child(i));
            continue;
        }
        changed = true;
        if (const std::optional<CellRef> moved = shiftedCellAddress(*cell, axis, count, index)) {
            XMLPiece piece = row.child(i);
            piece.setAttribute("r", moved->description());
            kept.push_back(std::move(piece));
        }
    }
    if (changed)
        row.setChildren(std::move(kept));
}

// The row's start tag with its new number (when it has one) and without "spans".
void appendRowOpening(std::string &text, std::string_view opening,
                      std::optional<std::int64_t> number) {
    // Ranges with flags rather than optionals: at -O2 GCC takes the optionals' payloads for
    // maybe uninitialized.
    const std::optional<ByteRange> scanned =
        number ? XMLPiece::scanAttributeValue(opening, "r") : std::nullopt;
    const bool renumbered = scanned.has_value();
    const ByteRange value = scanned.value_or(ByteRange{});
    const XMLPiece::AttributePlace spans = XMLPiece::attributePlace(opening, "spans");
    const bool unspanned = spans.value.has_value() && spans.replaced.has_value();
    const ByteRange removed = spans.replaced.value_or(ByteRange{});
    std::size_t copied = 0;
    const auto replace = [&](const ByteRange &range, std::string_view with) {
        text.append(opening.substr(copied, range.begin - copied));
        text.append(with);
        copied = range.end;
    };
    const std::string digits = number ? std::to_string(*number) : std::string();
    if (renumbered && unspanned && removed.begin < value.begin) {
        replace(removed, {});
        replace(value, digits);
    } else {
        if (renumbered)
            replace(value, digits);
        if (unspanned)
            replace(removed, {});
    }
    text.append(opening.substr(copied));
}

// Appends the content of a row still in its written form with its cells' addresses moved, or
// returns false, appending nothing, for a row whose content is a list.
bool appendShiftedCells(std::string &text, const XMLPiece::ChildView &view, Axis axis,
                        std::int64_t count, std::int64_t index) {
    const std::optional<std::string_view> content = view.writtenContent();
    if (!content)
        return false;
    std::size_t copied = 0;
    const bool written = view.forEachWrittenChild([&](const XMLPiece::WrittenChild &child) {
        const std::optional<CellRef> cell = detail::cellOfCellOpening(child.opening);
        if (!cell)
            return true;
        const std::optional<CellRef> moved = shiftedCellAddress(*cell, axis, count, index);
        if (!moved) {
            text.append(content->substr(copied, child.begin - copied));
            copied = child.end;
            return true;
        }
        const std::optional<ByteRange> value = XMLPiece::scanAttributeValue(child.opening, "r");
        const std::size_t valueBegin = child.begin + value->begin;
        text.append(content->substr(copied, valueBegin - copied));
        text += moved->description();
        copied = child.begin + value->end;
        return true;
    });
    if (!written)
        return false;
    text.append(content->substr(copied));
    return true;
}

// The whole sheetData written anew as one text and kept as one buffer, where every row still
// lies in its source text: a million rows then cost one buffer and no node each. False,
// changing nothing, where some row or the sheetData itself is not in that form.
bool shiftSheetDataText(XMLPiece &sheetData, Axis axis, std::int64_t count, std::int64_t index) {
    if (sheetData.closing().empty())
        return false;
    std::string text(sheetData.opening());
    text.reserve(static_cast<std::size_t>(sheetData.length()) + 64);
    bool whole = true;
    sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &view) {
        const std::optional<std::string_view> source = sheetData.childSourceText(view.index());
        if (!source) {
            whole = false;
            return false;
        }
        const std::string_view opening = view.opening();
        if (detail::localNameOfOpening(opening) != "row") {
            text.append(*source);
            return true;
        }
        std::optional<std::int64_t> number;
        if (axis == Axis::rows)
            if ((number = detail::integerAttribute(opening, "r"))) {
                number = shiftedIndex(*number, count, index);
                if (!number || *number > CellRef::rowLimit)
                    return true; // deleted, or pushed off the sheet, with its cells
            }
        const std::size_t start = text.size();
        appendRowOpening(text, opening, number);
        if (opening.ends_with("/>"))
            return true;
        const std::optional<std::string_view> content = view.writtenContent();
        if (!content || !appendShiftedCells(text, view, axis, count, index)) {
            text.resize(start);
            whole = false;
            return false;
        }
        text.append(source->substr(opening.size() + content->size()));
        return true;
    });
    if (!whole)
        return false;
    text.append(sheetData.closing());
    std::optional<XMLPiece> rewritten = XMLPiece::writtenElement(
        sheetData.tag(), text, sheetData.opening().size(), sheetData.closing().size());
    if (!rewritten)
        return false;
    if (const ChildKeying *keying = sheetData.childKeying())
        rewritten->useChildKeying(*keying);
    sheetData = std::move(*rewritten);
    return true;
}

// The row with its new start tag and its cells' addresses written into a copy of its text,
// which becomes one buffer: no cell of it is made a piece. None where the row's content is
// not in its written form, or the text so written would not stand alone.
std::optional<XMLPiece> rewrittenRowText(const XMLPiece::ChildView &view, const XMLPiece &row,
                                         Axis axis, std::int64_t count, std::int64_t index) {
    std::string text(row.opening());
    const std::size_t openingSize = text.size();
    if (!appendShiftedCells(text, view, axis, count, index))
        return std::nullopt;
    text.append(row.closing());
    return XMLPiece::writtenElement(row.tag(), text, openingSize, row.closing().size());
}

// A bound read from the part plus a bounded count; a sum past the 64-bit range lies past the
// sheet either way.
std::int64_t saturatedSum(std::int64_t value, std::int64_t count) noexcept {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(value, count, &sum))
        return count > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace

void shiftSheetDataRows(XMLPiece &sheetData, Axis axis, std::int64_t count, std::int64_t index) {
    if (shiftSheetDataText(sheetData, axis, count, index))
        return;
    std::vector<XMLPiece> children;
    children.reserve(sheetData.childCount());
    sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &view) {
        if (detail::localNameOfOpening(view.opening()) != "row") {
            children.push_back(view.piece());
            return true;
        }
        XMLPiece row = view.piece();
        if (axis == Axis::rows) {
            if (const std::optional<std::int64_t> number =
                    detail::integerAttribute(view.opening(), "r")) {
                const std::optional<std::int64_t> moved = shiftedIndex(*number, count, index);
                if (!moved || *moved > CellRef::rowLimit)
                    return true; // deleted, or pushed off the sheet, with its cells
                row.setAttribute("r", std::to_string(*moved));
            }
        }
        row.setAttribute("spans", std::nullopt);
        if (std::optional<XMLPiece> rewritten = rewrittenRowText(view, row, axis, count, index)) {
            children.push_back(std::move(*rewritten));
        } else {
            shiftCellPieces(row, axis, count, index);
            children.push_back(std::move(row));
        }
        return true;
    });
    sheetData.setChildren(std::move(children));
}

void shiftColumnDefinitions(XMLPiece &cols, std::int64_t count, std::int64_t index) {
    // Bounds are at most 18 digits; a count or index past the sheets' scale acts as this bound
    // does (every later column moves off the sheet, or the band holds it), with no overflow.
    constexpr std::int64_t bound = std::int64_t{1} << 40;
    count = std::clamp(count, -bound, bound);
    index = std::clamp(index, -bound, bound);
    std::vector<XMLPiece> kept;
    kept.reserve(cols.childCount());
    for (std::size_t i = 0; i < cols.childCount(); ++i) {
        const std::string_view opening = cols.childOpening(i);
        const std::optional<std::int64_t> min = detail::localNameOfOpening(opening) == "col"
                                                    ? detail::integerAttribute(opening, "min")
                                                    : std::nullopt;
        const std::optional<std::int64_t> max =
            min ? detail::integerAttribute(opening, "max") : std::nullopt;
        if (!max) {
            kept.push_back(cols.child(i));
            continue;
        }
        std::int64_t newMin = *min;
        std::int64_t newMax = *max;
        if (count < 0) {
            // A range starting inside the band now starts where the band was; one ending inside
            // it ends just before.
            if (newMin >= index)
                newMin = std::max(index, saturatedSum(newMin, count));
            if (newMax >= index)
                newMax = newMax >= index - count ? saturatedSum(newMax, count) : index - 1;
        } else if (count > 0) {
            if (newMin >= index)
                newMin = saturatedSum(newMin, count);
            if (newMax >= index)
                newMax = saturatedSum(newMax, count);
            newMax = std::min(newMax, CellRef::columnLimit);
        }
        if (newMax < newMin || newMin > CellRef::columnLimit)
            continue;
        XMLPiece col = cols.child(i);
        col.setAttribute("min", std::to_string(newMin));
        col.setAttribute("max", std::to_string(newMax));
        kept.push_back(std::move(col));
    }
    cols.setChildren(std::move(kept));
}

} // namespace excelengine
