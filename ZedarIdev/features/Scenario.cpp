/*
 * Implements lookup, equality and hashing for what-if scenarios, and works out which cells they
 * change. Hashing a list runs down through its scenarios to their input cells, with texts reduced
 * by the same Unicode rule that equality uses. Nothing here modifies a scenario or a sheet.
 */
#include "ZedarIdev/features/Scenario.h"

#include "ZedarIdev/features/detail/FeatureFields.h"
#include "ZedarIdev/support/FieldHash.h"

#include <algorithm>

namespace zedaridev {

std::optional<Scenario::InputCell> Scenario::InputCell::parse(std::string_view reference,
                                                              std::string value) {
    const std::optional<CellRef> ref = CellRef::parse(reference);
    if (!ref)
        return std::nullopt;
    return InputCell{*ref, std::move(value)};
}

// The text is fed as its Unicode hash because equality accepts equivalent spellings: "é" as one
// code point or as "e" plus a combining accent must hash alike.
void Scenario::InputCell::hashInto(Hasher &hasher) const {
    feedFields(hasher, ref, detail::textHash(value), deleted, undone, numberFormatID);
}

bool operator==(const Scenario::InputCell &a, const Scenario::InputCell &b) {
    return a.ref == b.ref && detail::sameText(a.value, b.value) && a.deleted == b.deleted
           && a.undone == b.undone && a.numberFormatID == b.numberFormatID;
}

void Scenario::hashInto(Hasher &hasher) const {
    feedFields(hasher, detail::textHash(name), cells, locked, hidden, detail::textHash(user),
               detail::textHash(comment));
}

// Cells are compared position by position, so the same cells in another order make a different
// scenario.
bool operator==(const Scenario &a, const Scenario &b) {
    return detail::sameText(a.name, b.name) && a.cells == b.cells && a.locked == b.locked
           && a.hidden == b.hidden && detail::sameText(a.user, b.user)
           && detail::sameText(a.comment, b.comment);
}

const Scenario *ScenarioList::scenario(std::string_view name) const {
    const std::string wanted(name);
    const auto found = std::find_if(scenarios.begin(), scenarios.end(), [&](const Scenario &s) {
        return detail::sameText(s.name, wanted);
    });
    return found == scenarios.end() ? nullptr : &*found;
}

MultiCellRange ScenarioList::effectiveRanges() const {
    // Presence alone decides: a stored but empty set is returned as it is, and the cells are not
    // consulted.
    if (ranges)
        return *ranges;
    // Every member is a single cell, so one contains another only when they are equal and the
    // set's own insert does what MultiCellRange::add would, without its scan of every member.
    MultiCellRange result;
    // Two scenarios that both change B2, one of them also changing C3, give two ranges, B2 and C3.
    for (const Scenario &scenario : scenarios)
        for (const Scenario::InputCell &cell : scenario.cells)
            result.ranges.insert(CellRange(cell.ref));
    return result;
}

// Equality of the list is defaulted and picks up a new field by itself; this list of fields has to
// be extended by hand.
void ScenarioList::hashInto(Hasher &hasher) const {
    feedFields(hasher, scenarios, current, shown, ranges);
}

} // namespace zedaridev
