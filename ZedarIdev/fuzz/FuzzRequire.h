#pragma once

#include <cstdlib>

namespace fuzzsupport {

/// A fuzz target's check of an invariant: a broken one aborts, which both the fuzzer and the
/// seed replay report as a failure.
inline void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace fuzzsupport
