#pragma once

#include "Tavelle/state/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tavelle {

/// A window's one update per turn: `run` calls the update while recording the tracked fields it
/// reads; the first change of any of them posts one more run to the next turn of the scheduler,
/// and changes until then add nothing. Nothing runs synchronously inside the code that changed
/// a field. Posted runs are dropped with this object.
class CoalescedUpdate {
public:
    CoalescedUpdate(Scheduler &scheduler, std::function<void()> update);
    ~CoalescedUpdate();
    CoalescedUpdate(const CoalescedUpdate &) = delete;
    CoalescedUpdate &operator=(const CoalescedUpdate &) = delete;

    /// Runs the update now and records what it read.
    void run();
    /// A run is posted and has not happened yet.
    bool isPending() const noexcept;
    /// Runs so far, the first included.
    std::uint64_t runCount() const noexcept;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tavelle
