#include "Console/ConsoleFactories.h"

#include <memory>

#include "Aplicativos/Ferramentas/BiosMonitor.h"
#include "Aplicativos/Interfaces/Csta/CstaServer.h"
#include "Aplicativos/Interfaces/Mail/MailServer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpServer.h"
#include "Aplicativos/Interfaces/Tapi/TapiServer.h"
#include "Drivers/DrvFactories.h"
#include "MiddleWare/LoaderFactories.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"

void ConsoleFactories::RegisterAll() {
    DrvFactories::RegisterAll();
    LoaderFactories::Register(ObjectId::APP_LOADER, LoaderType::TYPE_BIOS_MONITOR,
                              [](Router& host, std::uint16_t id) -> std::unique_ptr<Objeto> {
                                  return std::make_unique<BiosMonitor>(id, &host);
                              });
    LoaderFactories::Register(ObjectId::APP_LOADER, LoaderType::TYPE_SNMP_SERVER,
                              [](Router& host, std::uint16_t id) -> std::unique_ptr<Objeto> {
                                  return std::make_unique<SnmpServer>(id, &host);
                              });
    LoaderFactories::Register(ObjectId::APP_LOADER, LoaderType::TYPE_CSTA_SERVER,
                              [](Router& host, std::uint16_t id) -> std::unique_ptr<Objeto> {
                                  return std::make_unique<CstaServer>(id, &host);
                              });
    LoaderFactories::Register(ObjectId::APP_LOADER, LoaderType::TYPE_MAIL_SERVER,
                              [](Router& host, std::uint16_t id) -> std::unique_ptr<Objeto> {
                                  return std::make_unique<MailServer>(id, &host);
                              });
    LoaderFactories::Register(ObjectId::APP_LOADER, LoaderType::TYPE_TAPI_SERVER,
                              [](Router& host, std::uint16_t id) -> std::unique_ptr<Objeto> {
                                  return std::make_unique<TapiServer>(id, &host);
                              });
}
