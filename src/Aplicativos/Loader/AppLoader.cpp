/*
 * Builds the application loader. It binds three one-word parameter blocks that tune the login
 * fronts and the login budget, gives their defaults and applies each change as it arrives. SlotOf
 * maps each client type to a router slot. GetRouter makes and starts that slot's router on first
 * use, and CreateClientObject builds the object on it through the factories registered under the
 * loader's id. The destructor deletes the clients before the routers, and it clears the global
 * instance only if that still points at this loader.
 */
#include "Aplicativos/Loader/AppLoader.h"

#include <atomic>

#include "Drivers/Io/Eth/LoginFront.h"
#include "MiddleWare/LoaderFactories.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "Util/LoginGuard.h"
#include "Util/PendingConnections.h"

namespace {

// Read by Instance(). The constructor sets it, and the destructor clears it only while it still
// holds that loader.
std::atomic<AppLoader*> g_appLoader{nullptr};

// The time-out given to RegisterStartup in the constructor, together with Startup::kGiveUp.
constexpr std::uint32_t kStartTimeoutMs = 500;

// Indexed by RouterSlot, so the order must follow the enum. The three kGeral slots share the name
// "RTR:Geral" but are separate routers, each made on its own.
const char* const kRouterNames[AppLoader::kRouterCount] = {
    "RTR:Geral",      "RTR:Geral", "RTR:Geral",        "BRG:E1Monitor",
    "BRG:MailServer", "RTR:Cti",   "BRG:RemoteTracer",
};

}  // namespace

AppLoader::AppLoader(Bridge* host) : Loader(ObjectId::APP_LOADER, host) {
    AddMemoria(kParamPendingPerAddress, pendingPerAddress_);
    AddMemoria(kParamPendingTotal, pendingTotal_);
    AddMemoria(kParamLoginBudget, loginBudget_);
    g_appLoader.store(this);
    RegisterStartup(kStartTimeoutMs, Startup::kGiveUp, 0);
}

AppLoader::~AppLoader() {
    // The objects go before the routers they live on.
    DeleteAllClients();
    // Routers are destroyed in slot order, and slots never used are already empty.
    for (auto& r : routers_)
        r.reset();
    AppLoader* self = this;
    // The compare-exchange clears the pointer only when it still names this loader, so destroying
    // an older loader does not unpublish a newer one.
    g_appLoader.compare_exchange_strong(self, nullptr);
}

AppLoader* AppLoader::Instance() {
    return g_appLoader.load();
}

// Each of the three loader blocks defaults to one word taken from the PendingConnections or
// LoginGuard constant. Every other block is left to Loader.
bool AppLoader::GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) {
    switch (bloco) {
        case kParamPendingPerAddress:
            out = {static_cast<std::uint16_t>(PendingConnections::kDefaultPerAddress)};
            return true;
        case kParamPendingTotal:
            out = {static_cast<std::uint16_t>(PendingConnections::kDefaultTotal)};
            return true;
        case kParamLoginBudget:
            out = {static_cast<std::uint16_t>(LoginGuard::kDefaultBudget)};
            return true;
        default:
            return Loader::GetMemoriaDefault(bloco, out);
    }
}

void AppLoader::OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                                 std::uint16_t words) {
    switch (bloco) {
        case kParamPendingPerAddress:
            // A change to one of the two place blocks keeps the other: the new share is set
            // together with the total read back from LoginFront, and the total case below does the
            // reverse. A block with no words falls back to the default without reading data.
            LoginFront::SetConsolePlaces(
                words >= 1 ? data[0] : PendingConnections::kDefaultPerAddress,
                LoginFront::ConsoleTotal());
            return;
        case kParamPendingTotal:
            LoginFront::SetConsolePlaces(LoginFront::ConsolePerAddress(),
                                         words >= 1 ? data[0] : PendingConnections::kDefaultTotal);
            return;
        case kParamLoginBudget:
            // For example, block 0x4003 holding one word 0 passes 0 to SetConsoleBudget.
            LoginGuard::SetConsoleBudget(words >= 1 ? data[0] : LoginGuard::kDefaultBudget);
            return;
        default:
            Loader::OnMemoriaChanged(bloco, data, words);
            return;
    }
}

Registro::Pairs AppLoader::GetDefaultClients() {
    using namespace LoaderType;
    using namespace ObjectId;
    // The seven pairs that the loader always runs, whatever the stored list holds.
    return {
        {TYPE_PROG_SERVER, APP_PROG_SERVER},
        {TYPE_BILHET_SERVER, APP_BILHET_SERVER},
        {TYPE_CSTA_SERVER, APP_CSTA_SERVER},
        {TYPE_SYSTEM_TESTER_SERVER, APP_SYSTEM_TESTER_SERVER},
        {TYPE_MANAGER_SERVER, APP_MANAGER_SERVER},
        {TYPE_MONITORE1_SERVER, APP_MONITORE1_SERVER},
        {TYPE_REMOTE_TRACER_SERVER, APP_REMOTE_TRACER_SERVER},
    };
}

AppLoader::RouterSlot AppLoader::SlotOf(std::uint16_t type) {
    using namespace LoaderType;
    // For example, TYPE_MANAGER_SERVER gives kGeral1 and TYPE_PROG_SERVER gives kGeral3. Any type
    // not listed gives kRouterCount.
    switch (type) {
        case TYPE_PROG_SERVER:
            return kGeral3;
        case TYPE_MAIL_SERVER:
            return kMailServer;
        case TYPE_CSTA_SERVER:
        case TYPE_TAPI_SERVER:
        case TYPE_SYSTEM_TESTER_SERVER:
            return kCti;
        case TYPE_SNMP_SERVER:
        case TYPE_BIOS_MONITOR:
        case TYPE_MANAGER_SERVER:
            return kGeral1;
        case TYPE_BILHET_SERVER:
            return kGeral2;
        case TYPE_MONITORE1_SERVER:
            return kE1Monitor;
        case TYPE_REMOTE_TRACER_SERVER:
            return kRemoteTracer;
        default:
            return kRouterCount;
    }
}

// The slot must be below kRouterCount. The router is created and started on first request and
// reused after that.
Router& AppLoader::GetRouter(RouterSlot slot) {
    if (!routers_[slot]) {
        routers_[slot] = std::make_unique<Router>(kRouterNames[slot]);
        routers_[slot]->Start();
    }
    return *routers_[slot];
}

std::unique_ptr<Objeto> AppLoader::CreateClientObject(std::uint16_t type, Router& /*router*/,
                                                      std::uint16_t id) {
    // The client router it is handed stays empty: every object lives on one of the loader's own.
    const RouterSlot slot = SlotOf(type);
    // Returns null for a type with no slot, or for one with no factory under this loader's id. The
    // Router argument is never used.
    if (slot == kRouterCount || !LoaderFactories::Has(GetId(), type)) return nullptr;
    return LoaderFactories::Create(GetId(), type, GetRouter(slot), id);
}
