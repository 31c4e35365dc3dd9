/*
 * Keeps the ids in use as an ascending vector; Alloc walks it from the start to find the lowest
 * gap and inserts there, Free removes by binary search.
 */
#include "MiddleWare/IdBuffer.h"

#include <algorithm>

#include "RTOS/DebugPrint.h"

IdBuffer::IdBuffer(std::uint16_t first, std::uint16_t last) : first_(first), last_(last) {}

std::uint16_t IdBuffer::Alloc() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The candidate is 32 bits wide so stepping past 0xFFFF cannot wrap to a low id.
    std::uint32_t candidate = first_;
    std::size_t position = 0;
    // Walk the ids in use that are not above the candidate: each one pushes it up by one.
    while (position < ids_.size() && ids_[position] <= candidate) {
        if (position > kMaxSearch) {
            DebugPrintf("ContadorDeProcuraDeId excedido \n");
            return kNoId;
        }
        if (ids_[position] == candidate) ++candidate;
        ++position;
    }
    if (candidate > last_ || candidate >= kNoId) return kNoId;
    ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(position),
                static_cast<std::uint16_t>(candidate));
    return static_cast<std::uint16_t>(candidate);
}

int IdBuffer::Free(std::uint16_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id) return 0;
    ids_.erase(it);
    return 1;
}

std::size_t IdBuffer::InUse() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_.size();
}
