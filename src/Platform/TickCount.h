#pragma once
// The millisecond tick: a monotonic clock cut to 32 bits, so it wraps about every 49.7 days.
// Tests move it with an offset to see the wrap.

#include <cstdint>

namespace platform {

class TickCount {
public:
    static std::uint32_t Now();
    // Added to every reading; a test sets it to just below 2^32 minus Now() to cross the wrap.
    static void SetOffsetForTest(std::uint32_t offset);
};

}  // namespace platform
