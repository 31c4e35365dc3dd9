/*
 * Keeps a global map from (loader id, type) to factory, guarded by one mutex; Register overwrites,
 * and Create copies the factory out before running it.
 */
#include "MiddleWare/LoaderFactories.h"

#include <map>
#include <mutex>
#include <utility>

#include "MiddleWare/Objeto.h"

namespace {

std::mutex g_mutex;

std::map<std::pair<std::uint16_t, std::uint16_t>, LoaderFactories::Factory>& Table() {
    // The map is allocated once and never destroyed, so it stays usable during static destruction.
    static auto* table =
        new std::map<std::pair<std::uint16_t, std::uint16_t>, LoaderFactories::Factory>();
    return *table;
}

}  // namespace

void LoaderFactories::Register(std::uint16_t loaderId, std::uint16_t type, Factory factory) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Table()[{loaderId, type}] = std::move(factory);
}

void LoaderFactories::Unregister(std::uint16_t loaderId, std::uint16_t type) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Table().erase({loaderId, type});
}

bool LoaderFactories::Has(std::uint16_t loaderId, std::uint16_t type) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Table().count({loaderId, type}) != 0;
}

std::unique_ptr<Objeto> LoaderFactories::Create(std::uint16_t loaderId, std::uint16_t type,
                                                Router& host, std::uint16_t id) {
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Table().find({loaderId, type});
        if (it == Table().end()) return nullptr;
        factory = it->second;
    }
    // The factory runs outside the lock, so it may call Register, Has or Create without
    // deadlocking on the non-recursive mutex; an empty stored function also yields null.
    return factory ? factory(host, id) : nullptr;
}
