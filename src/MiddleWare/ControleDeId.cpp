/*
 * Keeps one process-wide pointer to the most recently constructed pool; the static AllocId and
 * FreeId reach it under a global mutex, and a destructor clears the pointer only while it still
 * points at itself.
 */
#include "MiddleWare/ControleDeId.h"

#include <mutex>

namespace {
std::mutex g_mutex;
ControleDeId* g_pool = nullptr;
}  // namespace

ControleDeId::ControleDeId(std::uint16_t first, std::uint16_t last) : ids_(first, last) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pool = this;
}

ControleDeId::~ControleDeId() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_pool == this) g_pool = nullptr;
}

std::uint16_t ControleDeId::AllocId() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pool != nullptr ? g_pool->ids_.Alloc() : 0;
}

int ControleDeId::FreeId(std::uint16_t id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pool != nullptr ? g_pool->ids_.Free(id) : 0;
}
