#pragma once
// The application loader (object 10001): the CSTA server, the tool servers and, when its stored
// list names them, the SNMP agent, the mail, telephony-interface and BIOS-monitor applications.
// Its seven default types are always present (merged into any stored list); each type runs on a
// router of the loader's own, made at first use:
//
//   type   application                     router
//   10100  programming tool server         third "RTR:Geral"
//   10101  mail server                     "BRG:MailServer"
//   10102  CSTA server                     "RTR:Cti"
//   10103  telephony interface             "RTR:Cti"
//   10104  SNMP agent                      first "RTR:Geral"
//   10105  BIOS monitor                    first "RTR:Geral"
//   10106  billing tool server             second "RTR:Geral"
//   10107  E1-monitor tool server          "BRG:E1Monitor"
//   10108  manager tool server             first "RTR:Geral"
//   10109  remote tracer server            "BRG:RemoteTracer"
//   10111  system tester server            "RTR:Cti"
//
// The objects themselves come from the factories registered for 10001 (LoaderFactories).

#include <array>
#include <cstdint>
#include <memory>

#include "MiddleWare/Loader.h"
#include "MiddleWare/Router.h"

class AppLoader final : public Loader {
public:
    enum RouterSlot {
        kGeral1,
        kGeral2,
        kGeral3,
        kE1Monitor,
        kMailServer,
        kCti,
        kRemoteTracer,
        kRouterCount
    };

    explicit AppLoader(Bridge* host);
    ~AppLoader() override;

    static AppLoader* Instance();

    Pairs GetDefaultClients() override;
    std::unique_ptr<Objeto> CreateClientObject(std::uint16_t type, Router& router,
                                               std::uint16_t id) override;

    // The router of that slot, or null when it has not been made.
    Router* RouterOf(RouterSlot slot) const { return routers_[slot].get(); }
    // The slot of a type, or kRouterCount for a type the loader does not know.
    static RouterSlot SlotOf(std::uint16_t type);

private:
    Router& GetRouter(RouterSlot slot);

    std::array<std::unique_ptr<Router>, kRouterCount> routers_;
};
