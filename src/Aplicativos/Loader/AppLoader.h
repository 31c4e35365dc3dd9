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
//
// Its settings for the applications it runs (parameter blocks, one word each):
//   0x4001  the share of one peer address among the connections without a login (a CSTA
//           association, a tool's login) of each of the CSTA and tool servers' login fronts
//           (default 8; 0: none)
//   0x4002  connections without a login of each server's login front (default 1024; 0: no
//           limit)
//   0x4003  failed login checks a minute, across every address, past which each server (the
//           CSTA server; the tool servers together) checks only the logins of addresses with a
//           successful login in the last day (default 30; 0: no budget)
// A newcomer past a front's total takes the place of the oldest connection of its own address
// past its share, or else of the stranger address holding the most (PendingConnections); the
// budget is LoginGuard's.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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

    static constexpr std::uint16_t kParamPendingPerAddress = 0x4001;
    static constexpr std::uint16_t kParamPendingTotal = 0x4002;
    static constexpr std::uint16_t kParamLoginBudget = 0x4003;

    Pairs GetDefaultClients() override;
    std::unique_ptr<Objeto> CreateClientObject(std::uint16_t type, Router& router,
                                               std::uint16_t id) override;

    // The router of that slot, or null when it has not been made.
    Router* RouterOf(RouterSlot slot) const { return routers_[slot].get(); }
    // The slot of a type, or kRouterCount for a type the loader does not know.
    static RouterSlot SlotOf(std::uint16_t type);

protected:
    void OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                          std::uint16_t words) override;
    bool GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) override;

private:
    Router& GetRouter(RouterSlot slot);

    std::vector<std::uint16_t> pendingPerAddress_;
    std::vector<std::uint16_t> pendingTotal_;
    std::vector<std::uint16_t> loginBudget_;

    std::array<std::unique_ptr<Router>, kRouterCount> routers_;
};
