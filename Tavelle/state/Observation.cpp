/*
 * Keeps the current observation in a thread-local pointer that scopes swap in and restore, so a
 * field learns who is reading it. A read stores that observation weakly in the field's list; a
 * change takes the list and moves each live observation from active through changing to spent. No
 * observation returns to active, so one listed by several fields, or twice by one, hears of a
 * single change.
 */
#include "Tavelle/state/Observation.h"

#include <algorithm>

namespace tavelle {

namespace {

thread_local std::shared_ptr<Observation> currentObservation;

} // namespace

std::shared_ptr<Observation> Observation::make(Handler willChange, Handler didChange) {
    return std::shared_ptr<Observation>(
        new Observation(std::move(willChange), std::move(didChange)));
}

Observation *Observation::current() noexcept {
    return currentObservation.get();
}

void Observation::announceWillChange() {
    if (m_state != State::active)
        return;
    m_state = State::changing;
    if (m_willChange)
        m_willChange();
}

void Observation::announceDidChange() {
    // A handler that cancels its observation during the first announcement leaves it spent, so the
    // second is not made.
    if (m_state != State::changing)
        return;
    m_state = State::spent;
    if (m_didChange)
        m_didChange();
}

ObservationScope::ObservationScope(std::shared_ptr<Observation> observation)
    : m_observation(std::move(observation))
    , m_previous(std::exchange(currentObservation, m_observation)) {}

ObservationScope::~ObservationScope() {
    currentObservation = std::move(m_previous);
}

void TrackedField::registerRead() const {
    const std::shared_ptr<Observation> &reader = currentObservation;
    if (!reader || !reader->isActive())
        return;
    // A reader that reads the field again and again is recorded once in a row.
    if (!m_readers.empty() && m_readers.back().lock() == reader)
        return;
    m_readers.push_back(reader);
    // Sweeping at growing sizes keeps reads cheap: 8 entries with 6 still active set the next
    // sweep at 12, with 3 active at 8.
    if (m_readers.size() >= m_sweepAt) {
        std::erase_if(m_readers, [](const std::weak_ptr<Observation> &entry) {
            const auto alive = entry.lock();
            return !alive || !alive->isActive();
        });
        m_sweepAt = std::max<std::size_t>(8, m_readers.size() * 2);
    }
}

// The returned pointers own the readers, so none dies between its two announcements.
std::vector<std::shared_ptr<Observation>> TrackedField::takeReaders() {
    std::vector<std::shared_ptr<Observation>> readers;
    readers.reserve(m_readers.size());
    for (const auto &entry : m_readers)
        if (auto alive = entry.lock(); alive && alive->isActive())
            readers.push_back(std::move(alive));
    m_readers.clear();
    m_sweepAt = 8;
    return readers;
}

} // namespace tavelle
