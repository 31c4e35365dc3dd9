/*
 * Fills the loaders' factory tables so that a loader can build an object from a (loader id, type)
 * pair. Driver types come first from DrvFactories, then the XML-RPC application under
 * APP_DRV_LOADER, then eleven application types under APP_LOADER through RegisterApp. Each factory
 * takes the host Router and the new object's id and returns an owned Objeto, which the loader
 * calling it keeps.
 */
#include "Console/ConsoleFactories.h"

#include <memory>

#include "Aplicativos/Ferramentas/BiosMonitor.h"
#include "Aplicativos/Interfaces/Bilhetagem/BilhetServer.h"
#include "Aplicativos/Interfaces/Csta/CstaServer.h"
#include "Aplicativos/Interfaces/Mail/MailServer.h"
#include "Aplicativos/Interfaces/MonitorE1/MonitorE1Server.h"
#include "Aplicativos/Interfaces/OrvoManager/OrvoManagerServer.h"
#include "Aplicativos/Interfaces/PabxRemoteTracer/PabxRemoteTracerServer.h"
#include "Aplicativos/Interfaces/Prog/ProgServer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpServer.h"
#include "Aplicativos/Interfaces/SystemTester/SystemTesterServer.h"
#include "Aplicativos/Interfaces/Tapi/TapiServer.h"
#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "Drivers/DrvFactories.h"
#include "MiddleWare/LoaderFactories.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"

namespace {

// The factory of an application loader type whose class is built from (id, host).
template <typename T>
void RegisterApp(std::uint16_t type) {
    // The lambda captures nothing, so one plain factory serves every object of type T; T must
    // derive from Objeto for its pointer to convert on return.
    LoaderFactories::Register(ObjectId::APP_LOADER, type,
                              [](Router& host, std::uint16_t id) -> std::unique_ptr<Objeto> {
                                  return std::make_unique<T>(id, &host);
                              });
}

}  // namespace

void ConsoleFactories::RegisterAll() {
    // The driver types go in before any application type, through the drivers' own table.
    DrvFactories::RegisterAll();
    // Made whole before it is attached, so that its host never hands it a message meanwhile.
    LoaderFactories::Register(ObjectId::APP_DRV_LOADER, LoaderType::TYPE_XMLRPC_APP,
                              [](Router& host, std::uint16_t id) -> std::unique_ptr<Objeto> {
                                  // Unlike the RegisterApp types, this one is built from its id
                                  // alone and learns its host only through AttachTo.
                                  auto app = std::make_unique<XmlRpcApp>(id);
                                  app->AttachTo(host);
                                  return app;
                              });
    // Each type below is built as T(id, &host), with no step between building and returning it.
    RegisterApp<BiosMonitor>(LoaderType::TYPE_BIOS_MONITOR);
    RegisterApp<SnmpServer>(LoaderType::TYPE_SNMP_SERVER);
    RegisterApp<CstaServer>(LoaderType::TYPE_CSTA_SERVER);
    RegisterApp<MailServer>(LoaderType::TYPE_MAIL_SERVER);
    RegisterApp<TapiServer>(LoaderType::TYPE_TAPI_SERVER);
    RegisterApp<ProgServer>(LoaderType::TYPE_PROG_SERVER);
    RegisterApp<BilhetServer>(LoaderType::TYPE_BILHET_SERVER);
    RegisterApp<MonitorE1Server>(LoaderType::TYPE_MONITORE1_SERVER);
    RegisterApp<OrvoManagerServer>(LoaderType::TYPE_MANAGER_SERVER);
    RegisterApp<PabxRemoteTracerServer>(LoaderType::TYPE_REMOTE_TRACER_SERVER);
    RegisterApp<SystemTesterServer>(LoaderType::TYPE_SYSTEM_TESTER_SERVER);
}
