/*
 * Keeps a set of cell ranges and moves it to and from blank-separated text. The text overloads
 * parse first and then hand over to the typed ones. Since the set has no fixed iteration order,
 * description() goes through sortedRanges(), and the hash combines members in a way that ignores
 * order.
 */
#include "ZedarIdev/cells/MultiCellRange.h"

#include "ZedarIdev/support/Hash.h"

#include <algorithm>

namespace zedaridev {

std::optional<MultiCellRange> MultiCellRange::parse(std::string_view text) {
    MultiCellRange result;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        // The last piece has no blank after it; find then gives npos, which min cuts down to the
        // remaining length.
        const std::size_t end = std::min(text.find(' '), text.size());
        auto range = CellRange::parse(text.substr(0, end));
        if (!range)
            return std::nullopt;
        // Inserted directly rather than through add(), so contained ranges stay: "A1:B2 A1" gives
        // two members.
        result.ranges.insert(std::move(*range));
        text.remove_prefix(end);
    }
    return result;
}

// The outcome depends on call order: A1 after A1:B2 is dropped, while A1:B2 after A1 leaves both
// in the set.
void MultiCellRange::add(const CellRange &range) {
    for (const CellRange &member : ranges)
        if (member.contains(range))
            return;
    ranges.insert(range);
}

void MultiCellRange::add(std::string_view rangeText) {
    if (auto range = CellRange::parse(rangeText))
        add(*range);
}

// Only an equal member goes. Removing A1 from a set holding A1:B2 changes nothing and returns
// false.
bool MultiCellRange::remove(const CellRange &range) {
    return ranges.erase(range) > 0;
}

bool MultiCellRange::remove(std::string_view rangeText) {
    const auto range = CellRange::parse(rangeText);
    return range && remove(*range);
}

bool MultiCellRange::contains(std::int64_t row, std::int64_t column) const noexcept {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const CellRange &range) { return range.contains(row, column); });
}

bool MultiCellRange::contains(std::string_view cellText) const {
    const auto cell = CellRef::parse(cellText);
    return cell && contains(cell->row, cell->column);
}

std::vector<CellRange> MultiCellRange::sortedRanges() const {
    std::vector<CellRange> sorted(ranges.begin(), ranges.end());
    // Ranges with the same text on different sheets are not ordered by the list order; the sheet
    // decides between them so that the result never depends on the set's iteration order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CellRange &a, const CellRange &b) {
        // Asking both ways round separates "before" from "tied"; the sheet may decide only a tie,
        // or the comparison would no longer be a consistent ordering.
        if (CellRange::sortsBefore(a, b))
            return true;
        if (CellRange::sortsBefore(b, a))
            return false;
        return a.sheet < b.sheet;
    });
    return sorted;
}

std::string MultiCellRange::description() const {
    std::string text;
    for (const CellRange &range : sortedRanges()) {
        if (!text.empty())
            text.push_back(' ');
        text += range.description();
    }
    return text;
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::MultiCellRange>::operator()(
    const zedaridev::MultiCellRange &set) const noexcept {
    // A sum of member hashes does not depend on iteration order.
    std::size_t sum = 0;
    const std::hash<zedaridev::CellRange> hashRange;
    for (const auto &range : set.ranges)
        sum += hashRange(range);
    // The member count is mixed in beside the sum, so sets of different sizes differ in more than
    // the total.
    return zedaridev::Hasher().add(set.ranges.size()).addHash(sum).value();
}
