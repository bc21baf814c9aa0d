#pragma once

// Counts heap allocations made through the global operator new (the test binary replaces it).
//
// Only allocations of the thread that started counting are counted, so that a background thread of
// the test process cannot make a real-time test fail. Counting costs one relaxed atomic load per
// allocation while it is off.

#include <cstdint>

namespace corvilane::test
{
// Counts from zero on the calling thread until stopCountingAllocations().
void startCountingAllocations() noexcept;

// Stops counting and returns how many allocations the counting thread made since the start.
std::int64_t stopCountingAllocations() noexcept;
} // namespace corvilane::test
