/*
 * Registers one factory per driver type under the driver loader's id, and removes the same five
 * types again. Each factory, built by the Make template, constructs the object with the id it is
 * given, attaches it to the given router and returns ownership to the caller.
 * DrvLoader::CreateClientObject reaches these factories through LoaderFactories::Create with the
 * same loader id.
 */
#include "Drivers/DrvFactories.h"

#include <memory>

#include "Drivers/Io/EthHdlcServer.h"
#include "Drivers/Io/EthServer.h"
#include "Drivers/Io/PonteServerStatus.h"
#include "Drivers/Io/UartServer.h"
#include "Drivers/Relogio.h"
#include "MiddleWare/LoaderFactories.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"

namespace {

// Each object is made whole before it is attached to its host, so that the host never hands a
// message to an object under construction.
template <typename T>
LoaderFactories::Factory Make() {
    // The lambda captures nothing. T is fixed per instantiation, so Make<Relogio>() and
    // Make<UartServer>() yield distinct factories from one body.
    return [](Router& host, std::uint16_t id) -> std::unique_ptr<Objeto> {
        auto object = std::make_unique<T>(id);
        object->AttachTo(host);
        return object;
    };
}

}  // namespace

void DrvFactories::RegisterAll() {
    using namespace LoaderType;
    const std::uint16_t loader = ObjectId::APP_DRV_LOADER;
    LoaderFactories::Register(loader, TYPE_RELOGIO, Make<Relogio>());
    LoaderFactories::Register(loader, TYPE_PONTE_SERIAL, Make<UartServer>());
    LoaderFactories::Register(loader, TYPE_PONTE_ETH, Make<EthServer>());
    LoaderFactories::Register(loader, TYPE_PONTE_ETHHDLC, Make<EthHdlcServer>());
    LoaderFactories::Register(loader, TYPE_PONTE_STATUS, Make<PonteServerStatus>());
}

void DrvFactories::UnregisterAll() {
    using namespace LoaderType;
    // Lists the same types that RegisterAll adds. A type added there must be added here too, or
    // its factory stays registered after UnregisterAll.
    for (std::uint16_t type :
         {TYPE_RELOGIO, TYPE_PONTE_SERIAL, TYPE_PONTE_ETH, TYPE_PONTE_ETHHDLC, TYPE_PONTE_STATUS})
        LoaderFactories::Unregister(ObjectId::APP_DRV_LOADER, type);
}
