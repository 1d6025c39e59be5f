#pragma once

#include "ZedarIdev/streaming/StreamingRowSource.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zedaridev {

/// The rows of one table as a sequence pulled one at a time on the caller's thread.
///
/// The walk is made when the sequence is made; an error making it is kept and thrown by the
/// first `next`, after which the sequence is over. The sequence owns its walk until the walk
/// reports the end, then releases it.
class StreamingRowSequence {
public:
    using WalkFactory = std::function<std::unique_ptr<StreamingRowWalk>()>;

    /// Runs `makeWalk` at once, keeping its walk or its error.
    [[nodiscard]] static StreamingRowSequence make(const WalkFactory &makeWalk);

    /// The next row; none at the end and on every call after it.
    [[nodiscard]] std::optional<StreamedRow> next();

private:
    StreamingRowSequence() = default;

    std::unique_ptr<StreamingRowWalk> m_walk;
    std::exception_ptr m_setupError;
};

} // namespace zedaridev
