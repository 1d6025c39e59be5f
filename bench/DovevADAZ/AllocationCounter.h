#pragma once

#include <cstdint>

/// Counts the heap allocations of the benchmark executable: the global allocation functions are
/// replaced in AllocationCounter.cpp by ones that count, then allocate as usual.
namespace dovevadaz::benchsupport {

std::uint64_t allocationCount() noexcept;

} // namespace dovevadaz::benchsupport
