#pragma once
// The SNMPv1 agent: it listens on one UDP port and keeps one SnmpClient per peer address (and
// one per trap destination, made before any request so that every destination gets the traps).
//
// Parameters (registered 0x4003, 0x4002, 0x4001, 0x4000):
//   0x4000 PARAM_PORTA            one word, the UDP port (161)
//   0x4001 PARAM_CONTAS           ToolAccount records: the user is a community (or, for the
//                                 trace switch, a peer address); empty by default
//   0x4002 PARAM_TRAP_DESTINOS    41-word records {u16 port; char address[80]}; no default
//   0x4003 PARAM_TRAP_COMUNIDADE  the community of the traps a peer gets before it has made a
//                                 request, a text of at most 20 bytes in 10 words ("rozeri")
//
// A peer address gets a client (and with it a dynamic id) only once it has sent a request under
// a known community, or when it is a trap destination: a datagram from any other address is
// screened without one and, refused, leaves nothing behind. At most kMaxPeers clients exist at
// once besides the trap destinations; a request from one more address is dropped with a debug
// line.
//
// Guessing is bounded per peer address (LoginGuard, one for communities and one for the login
// object's password): after kFreeFailures refused communities in a row, the address's datagrams
// are dropped for kFirstHoldSeconds, the hold doubling (up to kMaxHoldSeconds) while it keeps
// failing; after kFreeFailures refused login passwords in a row, its Sets of the login object are
// dropped unchecked the same way (its other requests are still answered). An accepted community
// clears the community count, an accepted login the password count. A UDP source costs nothing to
// forge, so nothing a datagram does changes what another address gets: there is no budget across
// addresses, and a manager whose community was accepted within the last day (kept across
// restarts in the site's file kCommunityStandingFile under Conhecidos/) is never held off by
// wrong communities in its name. Login passwords are held off at every address, trap
// destinations too: being a trap destination only means getting the traps. A request under an
// unknown community is never answered (RFC 1157): it is dropped with a line and counted, and each
// trap destination gets an authenticationFailure trap, at most one per kAuthTrapIntervalSeconds;
// a datagram dropped unchecked from a held address counts as such a refusal for the traps, so they
// keep coming while the agent is being guessed at. Those left out are counted and told in a debug
// line with the next one that goes.
//
// The MIB modules are read through one MibCache for every client.
//
// State: 1 until the port is open, then 3; back to 1 when the last client is removed. Requests
// (kind 6): 3 state; 7 publish the client list (TRAP_CLIENT_LIST, 21 words per client: id and
// the peer address in 40 bytes); 8 [id] remove that client (1 done, 2 no such client).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"
#include "Aplicativos/Interfaces/Snmp/MibCache.h"
#include "Aplicativos/Interfaces/Snmp/SnmpClient.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "Drivers/Io/Eth/UdpServer.h"
#include "Util/LoginGuard.h"

class Router;

class SnmpServer : public AplicacaoConectadaPabx {
public:
    static constexpr std::uint32_t kStartupWaitMs = 500;
    static constexpr std::uint32_t kDestinationWords = 41;
    static constexpr std::uint32_t kDestinationAddressBytes = 80;
    static constexpr std::uint32_t kClientListWords = 21;
    static constexpr std::uint32_t kClientListAddressBytes = 40;
    static constexpr std::uint32_t kPeerIdleMs = 180000;
    static constexpr std::size_t kMaxPeers = 64;
    static constexpr std::uint32_t kCommunityWords = 10;
    static constexpr const char* kDefaultTrapCommunity = "rozeri";
    static constexpr int kFreeFailures = 4;  // the fifth failure in a row starts a hold
    static constexpr double kFirstHoldSeconds = 1.0;
    static constexpr double kMaxHoldSeconds = 30.0;
    static constexpr double kAuthTrapIntervalSeconds = 1.0;
    static constexpr const char* kCommunityStandingFile = "snmp.txt";
    static constexpr const char* kLoginStandingFile = "snmp-login.txt";
    static constexpr std::uint16_t kStateGone = 0;
    static constexpr std::uint16_t kStateStopped = 1;
    static constexpr std::uint16_t kStateRunning = 3;

    SnmpServer(std::uint16_t id, Bridge* host);
    ~SnmpServer() override;

    // A client for a peer address (a trap destination, or a peer whose request was accepted):
    // an existing one, or a new one with a dynamic id; null when no id is free. Answers the
    // client's framer.
    SnmpFramer* CreateClient(const std::string& address);
    // A datagram of an address without a client (the UDP task's hook): a client when it carries
    // a request the agent accepts, or the address is a trap destination; otherwise refused here.
    SnmpFramer* CreateClientFor(const std::string& address, const std::uint8_t* data,
                                std::uint32_t n);
    // A received message screened: held-off addresses, messages that do not decode, PDUs other
    // than Get, GetNext and Set, and unknown communities are dropped (logged, counted, held off,
    // reported as the class says); null then, otherwise the decoded request.
    std::unique_ptr<SnmpMessage> Admit(const std::string& address, const std::uint8_t* contents,
                                       std::uint32_t length);
    bool IsDestination(const std::string& address) const;
    void PublishClientList();
    // 1 removed, 2 no such client.
    std::uint16_t DisconnectClient(std::uint16_t id);

    // The first account whose user is `user`; false when none.
    bool FindAccount(const std::string& user, ToolAccount* account = nullptr) const;
    bool CheckAccount(const std::string& user, const std::string& password) const;
    std::uint16_t GetAccountFlag(const std::string& user) const;
    std::string TrapCommunity() const;

    // Guessing bounds (SnmpClient, the UDP server's thread). HeldOff: the address's datagrams
    // are to be dropped now (and are counted as such).
    bool HeldOff(const std::string& address);
    // A Set of the login object from an address whose passwords are held off: dropped unchecked
    // (and counted with the held datagrams).
    bool LoginHeldOff(const std::string& address, const SnmpMessage& message);
    // A request under an unknown community: logged, counted, held off when it keeps failing, and
    // reported to the trap destinations.
    void CommunityRefused(const std::string& address, const std::string& community);
    void CommunityAccepted(const std::string& address);
    void LoginRefused(const std::string& address);
    void LoginAccepted(const std::string& address);
    // The clock of the hold-offs and of the trap limit stops (FreezeHoldOffClock) and moves
    // only when told (MoveHoldOffClock): tests.
    void FreezeHoldOffClock();
    void MoveHoldOffClock(double seconds);
    std::uint64_t RefusedCommunities() const { return refusedCommunities_.load(); }
    std::uint64_t HeldOffDatagrams() const { return heldOffDatagrams_.load(); }
    // authenticationFailure traps sent, and those left out by the limit.
    std::uint64_t AuthTrapsSent() const { return authTrapsSent_.load(); }
    std::uint64_t AuthTrapsLeftOut() const { return authTrapsLeftOut_.load(); }
    // The trap's octets to `address`:`port` (every trap of the agent leaves through here).
    void SendTrapOctets(const std::vector<std::uint8_t>& octets, const std::string& address,
                        std::uint16_t port);
    MibCache& Mibs() { return mibs_; }

    std::uint16_t State() const { return state_.load(); }
    std::uint16_t Port() const { return udp_.LocalPort(); }
    UdpServer& Udp() { return udp_; }
    std::string MibDirectory() const;
    std::string MibTrapDirectory() const;
    std::size_t ClientCount() const;
    SnmpClient* FindClient(const std::string& address) const;

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;
    // Called by a client whose login opened the session.
    void OnSessionOpened();

protected:
    bool GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) override;
    void OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                          std::uint16_t words) override;

private:
    class SnmpUdpServer : public UdpServer {
    public:
        explicit SnmpUdpServer(SnmpServer& owner) : UdpServer("SnmpUdpServer"), owner_(owner) {}
        ~SnmpUdpServer() override { Stop(); }

    protected:
        UdpClient* CreateClient(const char* peerAddress, const std::uint8_t* data, std::uint32_t n,
                                std::uint16_t /*port*/) override {
            return owner_.CreateClientFor(peerAddress, data, n);
        }

    private:
        SnmpServer& owner_;
    };

    struct Destination {
        std::string address;
        std::uint16_t port;
    };
    // The authenticationFailure traps of one destination.
    struct AuthTrapLimit {
        double lastSent = -1e300;
        std::uint64_t leftOut = 0;
    };

    void RemoveClient(std::unique_ptr<SnmpClient> client);
    double HoldOffNow() const;
    void SendAuthenticationFailureTrap();
    void SetState(std::uint16_t state);

    std::vector<std::uint16_t> porta_;
    std::vector<std::uint16_t> contas_;
    std::vector<std::uint16_t> destinos_;
    std::vector<std::uint16_t> comunidade_;

    std::atomic<std::uint16_t> state_{kStateStopped};
    mutable std::mutex accountLock_;
    std::vector<ToolAccount> accounts_;
    std::vector<Destination> destinations_;
    std::string trapCommunity_ = kDefaultTrapCommunity;

    LoginGuard communityGuard_;
    LoginGuard loginGuard_;
    std::atomic<std::uint64_t> refusedCommunities_{0};
    std::atomic<std::uint64_t> heldOffDatagrams_{0};
    std::atomic<double> clockShift_{0.0};
    std::atomic<bool> clockFrozen_{false};
    std::atomic<double> frozenAt_{0.0};
    std::mutex authTrapLock_;
    std::map<std::pair<std::string, std::uint16_t>, AuthTrapLimit> authTrapLimits_;
    std::atomic<std::uint64_t> authTrapsSent_{0};
    std::atomic<std::uint64_t> authTrapsLeftOut_{0};
    MibCache mibs_;

    mutable std::mutex clientLock_;
    std::unique_ptr<Router> clientRouter_;
    std::vector<std::unique_ptr<SnmpClient>> clients_;
    SnmpUdpServer udp_;
};
