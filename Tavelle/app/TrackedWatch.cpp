#include "Tavelle/app/TrackedWatch.h"

#include "Tavelle/state/Observation.h"

namespace tavelle {

namespace {

struct TrackedWatch : std::enable_shared_from_this<TrackedWatch> {
    std::function<void()> read;
    /// Fields hold their readers weakly: the watch keeps its current observation alive.
    std::shared_ptr<Observation> observation;

    void run() {
        // The observation holds the watch weakly: dropping the handle ends the watching.
        const std::weak_ptr<TrackedWatch> weak = weak_from_this();
        observation = Observation::make({}, [weak] {
            if (const std::shared_ptr<TrackedWatch> watch = weak.lock())
                watch->run();
        });
        ObservationScope scope(observation);
        read();
    }
};

} // namespace

std::shared_ptr<void> watchTracked(std::function<void()> read) {
    auto watch = std::make_shared<TrackedWatch>();
    watch->read = std::move(read);
    watch->run();
    return watch;
}

} // namespace tavelle
