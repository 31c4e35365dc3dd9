#pragma once
// A bridge server application: it owns the settings of one link to the exchange and its client
// (UartServer, EthServer, EthHdlcServer), which it hosts on a router of its own named after the
// server, and publishes the link's state as traps:
//
//   TRAP_STATE    1 stopped, 2 login under way, 3 running (after IOCTRL_SET from its client),
//                 4 refused (password or login lost), 0 gone (the server is destroyed)
//   TRAP_CONNECT  1 while running, else 0
//
// Parameter blocks (site INI file):
//   0x4000 PARAM_TRACE           1 word   the exchange's trace and the client's "PABX" trace
//   0x4001 PARAM_SENHA           3 words  login password, the text 6092 (first 16 bytes used;
//                                         never written to a log or trace); a change makes the
//                                         running client log in again with it
//   0x4002 / 0x4003              the variant's link block (serial port, or TCP port and host)
//   0x4004 PARAM_TRACE_HDLC      1 word   the HDLC protocol trace switch
//   0x4005 PARAM_SERVER_ENABLED  1 word   the client runs; 1 for 10200, else 0
//
// Requests (kind 6, answered with code | 0x8000): IOCTRL_APP_REGISTER / UNREGISTER (forwarded to
// the client, no answer), IOCTRL_CONNECTED [logged in], IOCTRL_START (a new client) [0],
// IOCTRL_SET (from the client: running) [0], IOCTRL_STATE [state], others [0].
//
// A lost link or login always comes back as IOCTRL_START: the client is deleted (its dynamic id
// freed) and a new one made with a new dynamic id.
//
// The client's pauses (before its first start, between its login attempts, and before a new
// client) are each variant's own; SetLongestClientPauseMs caps them for the whole process, so
// that tests of logins and lost links do not sit through them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MiddleWare/Aplicacao.h"
#include "MiddleWare/Router.h"

class PonteClient;

class PonteServer : public Aplicacao {
public:
    static constexpr std::uint32_t kStartTimeoutMs = 0;
    static constexpr std::uint32_t kStartRetryMs = 15000;
    static constexpr std::uint16_t kStateUnset = 255;
    static constexpr std::uint16_t kSenhaWords = 3;

    // Made without a host: AttachTo puts it on its host once it is whole, so that its host never
    // hands a message to a server still under construction.
    PonteServer(std::uint16_t id, const char* name, std::uint16_t linkBloco);
    ~PonteServer() override;

    // From now on, no pause of a client (its start delay, its retry period, the wait before a
    // new client) is longer than `ms`; 0 (the default) keeps each variant's own pauses.
    static void SetLongestClientPauseMs(std::uint32_t ms) { longestClientPauseMs_.store(ms); }

    // Attaches the server to its host (the driver loader's client router) as a trap listener.
    void AttachTo(Bridge& host);

    // Creates or recreates the client.
    virtual void ResetClient() = 0;
    // The default of the variant's link block.
    virtual std::vector<std::uint16_t> GetDefaultLinkConfig() = 0;
    // Makes the variant's client with that id, not yet attached: the server attaches it to its
    // own router.
    virtual std::unique_ptr<PonteClient> CreateClient(std::uint16_t id) = 0;

    // Stops and deletes the client (freeing its dynamic id); state 1.
    void DelClient();

    // For the client, from any thread.
    void Publish(std::uint16_t trap, std::uint16_t value);
    std::vector<std::uint16_t> Senha();
    const std::string& Name() const { return name_; }
    Router& ClientRouter() { return router_; }

    // For tests and the status application (server thread).
    std::uint16_t State() const { return state_; }
    bool Enabled();
    PonteClient* Client() { return client_.get(); }
    std::uint16_t Flags() const { return flags_; }
    std::uint16_t TraceUsers() const { return traceUsers_; }

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;
    void OnTimer(std::uint16_t code, std::uint16_t timerId) override;

protected:
    void OnStart() override;
    void OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                          std::uint16_t words) override;
    bool GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) override;

    // A request of the variant's own (true when it took it).
    virtual bool OnVariantIoCtrl(std::uint16_t /*origin*/, std::uint16_t /*code*/,
                                 const std::uint16_t* /*data*/, std::uint16_t /*words*/) {
        return false;
    }
    // A change of the link block after the start.
    virtual void OnLinkConfigChanged() = 0;

    // Makes the client with `id` and registers it with the start-up sequencer, now or after
    // `delayMs` (on a timer, so that the server's router is not held up meanwhile).
    void MakeClient(std::uint16_t id, std::uint32_t delayMs);
    // Deletes the client; its id is freed unless `keepId`.
    void DropClient(bool keepId);
    // Sets the trace and flags of a new client and registers it with the sequencer.
    void SetUpClient(std::uint32_t timeoutMs, std::uint32_t retryMs, std::uint32_t delayMs);
    void UpdateFlags();

    const std::vector<std::uint16_t>& LinkBlock() const { return link_; }
    bool ClientStarted() const { return clientStarted_; }
    void SetClientStarted(bool on) { clientStarted_ = on; }
    void SetState(std::uint16_t state) { state_ = state; }
    // The client's registration with the sequencer: time-out, retry and delay.
    virtual void ClientRegistration(std::uint32_t& timeoutMs, std::uint32_t& retryMs,
                                    std::uint32_t& delayMs) const = 0;

    std::unique_ptr<PonteClient> client_;

private:
    // `ms`, or the longest client pause when that is set and shorter.
    static std::uint32_t ClientPause(std::uint32_t ms);

    static inline std::atomic<std::uint32_t> longestClientPauseMs_{0};

    std::string name_;
    Router router_;
    std::uint16_t linkBloco_;
    std::vector<std::uint16_t> enabledBlock_;
    std::vector<std::uint16_t> link_;
    std::vector<std::uint16_t> linkActive_;  // the link block the running client was made with
    std::vector<std::uint16_t> trace_;
    std::vector<std::uint16_t> senha_;
    std::vector<std::uint16_t> traceHdlc_;
    std::mutex senhaLock_;
    std::vector<std::uint16_t> senhaCopy_;
    std::uint16_t enabled_ = kStateUnset;
    bool clientStarted_ = false;
    std::uint16_t flags_ = 0;
    std::uint16_t state_ = 1;
    bool traceOn_ = false;
    std::uint16_t traceUsers_ = 0;
    std::uint16_t createTimer_ = 0xFFFF;
    std::uint16_t pendingId_ = 0xFFFF;
};
