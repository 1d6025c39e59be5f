#pragma once

#include <cstdint>

/// Counts the heap of a benchmark executable: bench/support/AllocationCounter.cpp replaces the
/// global allocation functions by ones that count, then allocate as usual. Nothing is counted
/// outside an `AllocationCounting` scope, so the other benchmarks of the executable pay one
/// relaxed load per allocation and nothing more.
namespace benchsupport {

/// Turns counting on for the scope's lifetime (scopes may nest, on any thread).
class AllocationCounting {
public:
    AllocationCounting() noexcept;
    ~AllocationCounting();
    AllocationCounting(const AllocationCounting &) = delete;
    AllocationCounting &operator=(const AllocationCounting &) = delete;
};

/// Allocations made while counting was on.
std::uint64_t allocationCount() noexcept;

/// Usable bytes of the blocks allocated while counting was on, less those of the blocks freed
/// while it was on (wherever they came from), plus the bytes the block pools have handed out
/// (those are always counted): the difference of two readings taken in one counting scope is
/// the memory that the code between them kept.
std::int64_t countedHeapBytes() noexcept;

} // namespace benchsupport
