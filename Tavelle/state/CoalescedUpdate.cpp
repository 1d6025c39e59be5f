/*
 * Runs an update under a fresh observation each time; the first change that observation reports
 * posts one rerun, and the shared `pending` flag tells the posted task whether the rerun is still
 * owed.
 */
#include "Tavelle/state/CoalescedUpdate.h"

#include "Tavelle/state/Observation.h"

namespace tavelle {

struct CoalescedUpdate::State {
    Scheduler &scheduler;
    std::function<void()> update;
    std::shared_ptr<Observation> observation;
    bool pending = false;
    std::uint64_t runCount = 0;

    static void run(const std::shared_ptr<State> &state) {
        // Left set, this would make the callback below ignore every later change.
        state->pending = false;
        if (state->observation)
            state->observation->cancel();
        // The state owns the observation, so a strong pointer in its callback would form a cycle
        // and keep both alive.
        const std::weak_ptr<State> weak = state;
        state->observation = Observation::make(nullptr, [weak] {
            const auto alive = weak.lock();
            if (!alive || alive->pending)
                return;
            alive->pending = true;
            alive->scheduler.post([weak] {
                // A direct run in the meantime clears `pending`, and this posted one then does
                // nothing.
                if (const auto again = weak.lock(); again && again->pending)
                    run(again);
            });
        });
        ++state->runCount;
        const ObservationScope scope(state->observation);
        state->update();
    }
};

CoalescedUpdate::CoalescedUpdate(Scheduler &scheduler, std::function<void()> update)
    : m_state(std::make_shared<State>(State{scheduler, std::move(update), nullptr})) {}

CoalescedUpdate::~CoalescedUpdate() {
    if (m_state->observation)
        m_state->observation->cancel();
}

void CoalescedUpdate::run() {
    State::run(m_state);
}

bool CoalescedUpdate::isPending() const noexcept {
    return m_state->pending;
}

std::uint64_t CoalescedUpdate::runCount() const noexcept {
    return m_state->runCount;
}

} // namespace tavelle
