/*
 * Pulls rows from a walk made up front, holding back a failure to make it until the first pull.
 */
#include "ZedarIdev/streaming/StreamingRowSequence.h"

#include <utility>

namespace zedaridev {

StreamingRowSequence StreamingRowSequence::make(const WalkFactory &makeWalk) {
    StreamingRowSequence sequence;
    try {
        sequence.m_walk = makeWalk();
    } catch (...) {
        sequence.m_setupError = std::current_exception();
    }
    return sequence;
}

std::optional<StreamedRow> StreamingRowSequence::next() {
    // The exchange clears the error, so the next call finds no walk and returns none.
    if (m_setupError)
        std::rethrow_exception(std::exchange(m_setupError, nullptr));
    if (!m_walk)
        return std::nullopt;
    std::optional<StreamedRow> row = m_walk->next();
    if (!row)
        m_walk.reset();
    return row;
}

} // namespace zedaridev
