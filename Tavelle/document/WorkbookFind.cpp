/*
 * Finds the next cell whose text contains a query, ignoring case. The query is folded once,
 * `cellMatchesFind` tests a cell's stored text and then its calculated result, and `findNextMatch`
 * walks the stored cells in one pass, wrapping round to the first match. An empty query matches
 * nothing.
 */
#include "Tavelle/document/WorkbookFind.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>

namespace tavelle {

namespace {

bool allASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerASCII(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

FindQuery::FindQuery(std::string_view text)
    : m_folded(zedaridev::caseFolded(text)) {}

bool FindQuery::occursIn(std::string_view text) const {
    // Folding can change a text's length in bytes, so a query with non-ASCII characters only rules
    // out empty text by size.
    if (m_folded.empty() || text.size() < (allASCII(m_folded) ? m_folded.size() : 1))
        return false;
    // Most cells hold ASCII text: compared in place, without folding a copy.
    if (allASCII(text)) {
        // Only the cell's side is lowered, the query being folded already.
        const auto found =
            std::search(text.begin(), text.end(), m_folded.begin(), m_folded.end(),
                        [](char cell, char query) { return lowerASCII(cell) == query; });
        return found != text.end();
    }
    return zedaridev::caseFolded(text).find(m_folded) != std::string::npos;
}

bool cellMatchesFind(const FindQuery &query, zedaridev::CellRef cell, const zedaridev::Cell &stored,
                     const CalculatedValue &calculated) {
    if (query.empty())
        return false;
    if (const zedaridev::CellValue *value = stored.value()) {
        if (query.occursIn(value->editText()))
            return true;
        // A constant has no other text to search; a formula, or a cell without a stored value,
        // goes on to its calculated result.
        if (value->kind() != zedaridev::CellValue::Kind::formula)
            return false;
    }
    if (!calculated)
        return false;
    const std::optional<zedaridev::CellValue> result = calculated(cell);
    return result && query.occursIn(result->editText());
}

std::optional<zedaridev::CellRef> findNextMatch(const zedaridev::Sheet &sheet,
                                                zedaridev::CellRef focus, const FindQuery &query,
                                                const CalculatedValue &calculated) {
    if (query.empty())
        return std::nullopt;
    // With matches in A2 and C5, focus B3 gives `first` A2 and `next` C5, so C5 is returned; focus
    // C5 leaves `next` empty and wraps to A2. A sole match at the focus is returned again.
    std::optional<zedaridev::CellRef> first;
    std::optional<zedaridev::CellRef> next;
    // Storage order is row-major. The walk cannot stop, so once the answer is known the
    // remaining cells are skipped unread; before the focus only the first match is wanted.
    sheet.primaryTable().forEachStoredCell(
        [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
            if (next)
                return;
            const zedaridev::CellRef ref(row, column);
            if (first && !(focus < ref))
                return;
            if (!cellMatchesFind(query, ref, cell, calculated))
                return;
            // A match past the focus with none before it sets both.
            if (!first)
                first = ref;
            if (focus < ref)
                next = ref;
        });
    return next ? next : first;
}

} // namespace tavelle
