#pragma once
// One SNMP peer (one peer address): it decodes the peer's requests, answers them and sends the
// peer the console's traps.
//
// A request is answered when its community is the user of one of the agent's accounts; any other
// is dropped unanswered (the server counts it and holds off a peer that keeps guessing). Each
// answer, at once or after block reads, goes to the port its request came from. Every binding is
// answered for its own OID (SnmpProcess): the system group, the agent's own objects
//   iso.3.6.1.4.1.500.1.10009.1001.1.x.0
//       .1 login (Set of the account's password opens the session, a wrong one closes it; never
//          read), .2 this peer's trap port, .3 a 32-bit value kept for the peer (both need the
//          session)
// and the fields of parameter blocks under iso.3.6.1.4.1.500.1 (session needed).
//
// The session belongs to the community that opened it: a request under another community is
// served as without a session. Only Get, GetNext and Set requests are answered; any other PDU
// (a response, a trap) is dropped with a debug line, so that two agents never answer each other.
//
// Console events go out as traps to the peers that are trap destinations and to those that have
// made a request under a known community, never to an address that only sent a datagram. A trap
// carries the community of the peer's last accepted request, or before any the agent's trap
// community (a setting).
//
// Threads: OnSnmpMessage runs on the UDP server's thread; answers, traps and timers on the host
// router "SnmpServerClient". The pending processes are guarded by the process lock.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"
#include "Aplicativos/Interfaces/Snmp/SnmpFramer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"
#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"
#include "Aplicativos/Interfaces/Snmp/SnmpProcessHost.h"

class SnmpServer;
class Trace;

class SnmpClient : public AplicacaoConectadaPabx, public SnmpProcessHost, public SnmpFramer::Sink {
public:
    static constexpr const char* kEnterprise = SnmpProcess::kEnterprise;
    static constexpr const char* kLocalPrefix = SnmpProcess::kLocalPrefix;
    static constexpr const char* kLoginOid = "iso.3.6.1.4.1.500.1.10009.1001.1.1.0";
    static constexpr const char* kTrapPortOid = "iso.3.6.1.4.1.500.1.10009.1001.1.2.0";
    static constexpr const char* kValue3Oid = "iso.3.6.1.4.1.500.1.10009.1001.1.3.0";
    static constexpr const char* kSystemPrefix = SnmpProcess::kSystemPrefix;
    // Pending requests of one peer at once; more are answered genErr.
    static constexpr std::size_t kMaxPendingProcesses = 32;
    // How long a block's read answers the peer's later requests too (unless the agent writes
    // the block meanwhile): a walk reads a block once, not once per object.
    static constexpr std::uint32_t kBlockReuseMs = 500;
    // How often an idle peer is looked for.
    static constexpr std::uint32_t kIdleCheckMs = 5000;

    SnmpClient(std::uint16_t id, SnmpServer& server, Bridge* host, const std::string& address,
               std::uint16_t trapPort, std::uint32_t idleTimeoutMs);
    ~SnmpClient() override;

    // SnmpFramer::Sink (the UDP server's thread).
    void OnSnmpMessage(const std::uint8_t* contents, std::uint32_t length,
                       std::uint16_t peerPort) override;

    // SnmpProcessHost.
    bool RequestBlockRead(std::uint16_t app, std::uint16_t block) override;
    bool RequestBlockWrite(std::uint16_t app, std::uint16_t block, const std::uint16_t* data,
                           std::uint16_t words) override;
    bool RecentBlock(std::uint16_t app, std::uint16_t block,
                     std::vector<std::uint16_t>& data) override;
    void SendResponse(SnmpMessage& message, std::int32_t status) override;
    std::shared_ptr<const Mib> BlockModule(std::uint16_t app, std::uint16_t block) override;
    std::shared_ptr<const std::vector<MibCache::Block>> BlockModules() override;
    std::int32_t LocalGet(const std::string& oid, bool session, SnmpObjectSyntax& value) override;
    std::int32_t LocalSetCheck(const std::string& oid, bool session, const std::string& community,
                               const SnmpObjectSyntax& value) override;
    void LocalSetApply(const std::string& oid, const std::string& community,
                       const SnmpObjectSyntax& value) override;

    // Middleware handlers (the host's thread).
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;
    void OnTimer(std::uint16_t code, std::uint16_t timerId) override;

    void SetTrace(std::uint16_t flag);
    const std::string& Address() const { return address_; }
    SnmpFramer* Framer() const { return framer_; }
    void SetFramer(SnmpFramer* framer) { framer_ = framer; }
    std::uint16_t TrapPort() const { return trapPort_.load(); }
    // The peer is a trap destination: traps go to `port`, and it never leaves for being idle.
    void MakeDestination(std::uint16_t port);
    bool IsDestination() const { return destination_.load(); }
    bool SessionOpen() const;
    std::size_t PendingProcesses();

protected:
    void OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                             std::uint16_t words, std::uint16_t status) override;

private:
    // Answers at once (false) or leaves the answer to a pending process (true).
    bool StartProcess(std::unique_ptr<SnmpMessage> message, bool session);
    static std::vector<std::string> Secrets(const SnmpMessage& message);
    void Dump(char direction, const std::uint8_t* bytes, std::uint32_t n,
              const std::vector<std::string>& secrets);
    void SendTrapTo(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                    std::uint16_t words);

    SnmpServer& server_;
    const std::string address_;
    std::atomic<std::uint16_t> trapPort_;
    const std::uint32_t idleTimeoutMs_;
    std::atomic<std::uint32_t> lastHeard_;
    // Set on the creating thread while the timer service may already call OnTimer.
    std::atomic<std::uint16_t> idleTimer_{0xFFFF};
    bool idleReported_ = false;
    std::atomic<bool> destination_;
    SnmpFramer* framer_ = nullptr;  // owned by the server's UDP task

    mutable std::mutex sessionLock_;
    bool sessionOpen_ = false;
    std::string sessionCommunity_;
    bool accepted_ = false;  // a request under a known community has been served
    std::string community_;  // that request's community
    std::int32_t value3_ = 0;

    // The block reads out to their applications. A request that needs a block whose read is out
    // takes that read's answer rather than asking again, unless the block was written since the
    // read left (or the read is older than a request's time-out): then a read of its own goes,
    // and while several reads of a block are out each answer goes to one request, in order.
    struct ReadsOut {
        std::uint32_t sentTick = 0;
        int out = 0;
        bool joinable = false;
    };

    std::mutex processLock_;  // the processes and the reads out
    std::vector<std::unique_ptr<SnmpProcess>> processes_;
    std::map<std::pair<std::uint16_t, std::uint16_t>, ReadsOut> readsOut_;
    // The last data each block's read brought, and when.
    struct Recent {
        std::uint32_t tick = 0;
        std::vector<std::uint16_t> data;
    };
    std::map<std::pair<std::uint16_t, std::uint16_t>, Recent> recent_;

    std::mutex traceLock_;
    std::unique_ptr<Trace> trace_;
    std::atomic<bool> tracing_{false};
};
