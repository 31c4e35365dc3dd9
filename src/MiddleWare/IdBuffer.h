#pragma once
// Hands out the lowest free id of a range [first, last]. A search that passes more than
// kMaxSearch ids in use gives up, so a range wider than about that cannot be filled completely.

#include <cstdint>
#include <mutex>
#include <vector>

class IdBuffer {
public:
    static constexpr std::uint16_t kNoId = 0xFFFF;
    static constexpr std::size_t kMaxSearch = 1000;

    IdBuffer(std::uint16_t first, std::uint16_t last);

    // The lowest free id, now in use; 0xFFFF when the range is full or the search gives up.
    std::uint16_t Alloc();
    // 1 when the id was in use (it is free again), else 0.
    int Free(std::uint16_t id);
    std::size_t InUse();

private:
    std::mutex mutex_;
    std::vector<std::uint16_t> ids_;  // ascending
    std::uint16_t first_;
    std::uint16_t last_;
};
