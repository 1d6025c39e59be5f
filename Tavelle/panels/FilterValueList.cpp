#include "Tavelle/panels/FilterValueList.h"

#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <numeric>
#include <string_view>

namespace tavelle {
namespace {

QCollator filterCollator(Qt::CaseSensitivity sensitivity) {
    // Qt collates the C locale by code point, which would drop the numeric and case-blind
    // order; a process started under LANG=C gets the English collation instead.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator{locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(sensitivity);
    return collator;
}

/// Sorts the distinct texts. Sort keys are made once per text (a column of a million rows has
/// at most as many keys as distinct texts); the case-sensitive keys only for texts that tie
/// without regard to case, which are few.
void sortFilterTexts(std::vector<std::string> &texts) {
    const QCollator folded = filterCollator(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const auto &text : texts)
        keys.push_back(folded.sortKey(QString::fromStdString(text)));
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto byFoldedKey = [&](std::size_t a, std::size_t b) {
        // The empty text heads the list whatever the collation makes of it.
        if (texts[a].empty() != texts[b].empty())
            return texts[a].empty();
        return keys[a].compare(keys[b]) < 0;
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (byFoldedKey(a, b))
            return true;
        if (byFoldedKey(b, a))
            return false;
        return texts[a] < texts[b];
    });

    // Runs that tie without regard to case are put in the case-sensitive collation's order;
    // texts that still tie keep their code-point order from above.
    const QCollator cased = filterCollator(Qt::CaseSensitive);
    std::size_t begin = 0;
    while (begin < order.size()) {
        std::size_t end = begin + 1;
        while (end < order.size() && !byFoldedKey(order[begin], order[end]))
            ++end;
        if (end - begin > 1) {
            std::vector<std::pair<QCollatorSortKey, std::size_t>> run;
            for (std::size_t at = begin; at < end; ++at)
                run.emplace_back(cased.sortKey(QString::fromStdString(texts[order[at]])),
                                 order[at]);
            std::stable_sort(run.begin(), run.end(), [](const auto &a, const auto &b) {
                return a.first.compare(b.first) < 0;
            });
            for (std::size_t at = begin; at < end; ++at)
                order[at] = run[at - begin].second;
        }
        begin = end;
    }

    std::vector<std::string> sorted;
    sorted.reserve(texts.size());
    for (const std::size_t index : order)
        sorted.push_back(std::move(texts[index]));
    texts = std::move(sorted);
}

/// The distinct texts of a column as it is read: an open-addressing table of positions into
/// the list, probed linearly, with each text's hash kept beside its position. A column of a
/// million rows is almost all repeats, and this answers a repeat with one hash, usually one
/// probe and one comparison, where a node-based set chased a pointer per lookup.
class DistinctTexts {
public:
    void insert(std::string text) {
        if ((m_texts.size() + 1) * 2 > m_slots.size())
            grow();
        const std::size_t hash = std::hash<std::string_view>{}(text);
        for (std::size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            Slot &slot = m_slots[at];
            if (slot.position == empty) {
                slot = {hash, m_texts.size()};
                m_texts.push_back(std::move(text));
                return;
            }
            if (slot.hash == hash && m_texts[slot.position] == text)
                return;
        }
    }

    std::vector<std::string> take() { return std::move(m_texts); }

private:
    static constexpr std::size_t empty = std::size_t(-1);
    struct Slot {
        std::size_t hash = 0;
        std::size_t position = empty;
    };

    /// Doubles the table (a power of two, at least 64) and places every text again.
    void grow() {
        std::vector<Slot> slots(std::max<std::size_t>(64, m_slots.size() * 2));
        for (const Slot &slot : m_slots) {
            if (slot.position == empty)
                continue;
            std::size_t at = slot.hash & (slots.size() - 1);
            while (slots[at].position != empty)
                at = (at + 1) & (slots.size() - 1);
            slots[at] = slot;
        }
        m_slots = std::move(slots);
    }

    std::vector<Slot> m_slots;
    std::vector<std::string> m_texts;
};

} // namespace

FilterValueList FilterValueList::read(const zedaridev::CellRange &range, std::int64_t column,
                                      const CellText &value) {
    FilterValueList list;
    if (range.minRow >= range.maxRow)
        return list;
    DistinctTexts distinct;
    for (std::int64_t row = range.minRow + 1; row <= range.maxRow; ++row)
        distinct.insert(value(zedaridev::CellRef(row, column)));
    list.m_texts = distinct.take();
    sortFilterTexts(list.m_texts);
    return list;
}

FilterValueList FilterValueList::fromTexts(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    FilterValueList list;
    list.m_texts = std::move(texts);
    sortFilterTexts(list.m_texts);
    return list;
}

std::vector<std::size_t> FilterValueList::shownPositions(std::string_view query) const {
    std::vector<std::size_t> shown;
    shown.reserve(m_texts.size());
    const std::string folded = zedaridev::caseFolded(query);
    for (std::size_t at = 0; at < m_texts.size(); ++at)
        if (query.empty()
            || (!m_texts[at].empty()
                && zedaridev::caseFolded(m_texts[at]).find(folded) != std::string::npos))
            shown.push_back(at);
    return shown;
}

FilterSelection FilterValueList::loadSelection(const FilterColumns *columns,
                                               std::int64_t column) const {
    if (columns) {
        const auto stored = columns->find(column);
        if (stored != columns->end())
            return stored->second;
    }
    return all();
}

std::optional<FilterSelection> FilterValueList::decision(const FilterSelection &selected) const {
    // Equal as sets: the list is distinct, so equal sizes and every listed text selected.
    const bool everything =
        selected.size() == m_texts.size()
        && std::all_of(m_texts.begin(), m_texts.end(),
                       [&](const std::string &text) { return selected.contains(text); });
    if (everything)
        return std::nullopt;
    return selected;
}

zedaridev::CellRange filterRange(const zedaridev::Sheet &sheet,
                                 const std::optional<zedaridev::CellRange> &existing) {
    std::optional<zedaridev::CellRange> range = existing ? existing : sheet.autoFilter;
    if (!range) {
        sheet.primaryTable().forEachStoredCell(
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                if (cell.hasNoValue())
                    return;
                if (!range) {
                    range = zedaridev::CellRange(row, column, row, column);
                    return;
                }
                range->minRow = std::min(range->minRow, row);
                range->maxRow = std::max(range->maxRow, row);
                range->minColumn = std::min(range->minColumn, column);
                range->maxColumn = std::max(range->maxColumn, column);
            });
    }
    zedaridev::CellRange bare = range.value_or(zedaridev::CellRange(1, 1, 1, 1));
    bare.sheet.reset();
    return bare;
}

} // namespace tavelle
