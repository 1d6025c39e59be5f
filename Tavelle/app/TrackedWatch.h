#pragma once

#include <functional>
#include <memory>

namespace tavelle {

/// Runs `read` now, recording the tracked fields it reads, and again right after any of them
/// changes, for as long as the returned handle is kept. Main thread only.
std::shared_ptr<void> watchTracked(std::function<void()> read);

} // namespace tavelle
