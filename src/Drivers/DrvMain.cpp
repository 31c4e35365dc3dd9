/*
 * Owns the driver loader and its Bridge as process-wide singletons behind one mutex. Start creates
 * and starts the bridge, then builds the loader on it, and does nothing once a loader exists. Stop
 * detaches the loader from its host before destroying it, then stops and frees the bridge.
 */
#include "Drivers/DrvMain.h"

#include <memory>
#include <mutex>

#include "Drivers/DrvLoader.h"
#include "MiddleWare/Bridge.h"

namespace {
std::mutex g_mutex;
std::unique_ptr<Bridge> g_bridge;
std::unique_ptr<DrvLoader> g_loader;
}  // namespace

void DrvMain::Start() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_loader) return;
    g_bridge = std::make_unique<Bridge>("DrvLoader", false);
    g_bridge->Start();
    g_loader = std::make_unique<DrvLoader>(g_bridge.get());
}

void DrvMain::Stop() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_loader) {
        g_loader->SetHost(nullptr);
        g_loader.reset();
    }
    if (g_bridge) {
        g_bridge->Stop();
        g_bridge.reset();
    }
}

bool DrvMain::IsStarted() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_loader != nullptr;
}
