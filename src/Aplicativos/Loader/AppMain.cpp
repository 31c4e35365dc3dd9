/*
 * Keeps one process-wide bridge and application loader behind a mutex. Start builds and starts the
 * bridge, then the loader on it; a second Start does nothing while a loader exists. Stop tears
 * them down in reverse order.
 */
#include "Aplicativos/Loader/AppMain.h"

#include <memory>
#include <mutex>

#include "Aplicativos/Loader/AppLoader.h"
#include "MiddleWare/Bridge.h"

namespace {
std::mutex g_mutex;
std::unique_ptr<Bridge> g_bridge;
std::unique_ptr<AppLoader> g_loader;
}  // namespace

void AppMain::Start() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_loader) return;
    g_bridge = std::make_unique<Bridge>("AppLoader/Programação", false);
    g_bridge->Start();
    g_loader = std::make_unique<AppLoader>(g_bridge.get());
}

void AppMain::Stop() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_loader) {
        // The loader is detached from its host and destroyed before the bridge is stopped and
        // destroyed.
        g_loader->SetHost(nullptr);
        g_loader.reset();
    }
    if (g_bridge) {
        g_bridge->Stop();
        g_bridge.reset();
    }
}

bool AppMain::IsStarted() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_loader != nullptr;
}
