#pragma once
// The CSTA server (object 10102, loader type 10102, on the router "RTR:Cti"): it listens on port
// 7000 + site id, makes one CstaClient per accepted connection, follows the exchange link and
// the exchange's CTI application (135), keeps the exchange's device list, and hands every CTI
// event of the exchange to every client.
//
// Settings (parameter blocks):
//   0x4000 PARAM_PORTA            1 word: the listening port (default 7000 + site id)
//   0x4001 PARAM_TRACE_CLIENTES   records of 12 words {u16 level (0 off), char user[22]}
//   0x4002 the association password, NUL-terminated text two characters a word, low byte
//          first (default "6092")
//   0x4003 1 word: seconds a connection may stay without an association (default 30; 0 = no
//          limit); past it the connection is closed with a log line and its id given back
//   0x4004 2 words: the private enterprise number of the private data, u32 low word first
//          (default 500)
//
// Connections without an association are read by the server's login front (CstaFront, in the
// listener's poll loop): no client, no id and no thread until an AARQ with the right password
// comes; refusals are answered there. A connection of an address with a successful association
// in the last day never gives way to a stranger's when the front's places are full. A connection
// without an association is closed after the idle limit of 0x4003 (in the front, and by the idle
// sweep for a client whose association has ended).
//
// Association guard (LoginGuard), per peer address: the password is one for every user, so the
// user names an AARQ carries do not matter. After kFreeRefusals refused passwords in a row, each
// further refusal holds the address kFirstHoldS, doubling up to kMaxHoldS. Past the budget of
// failed checks a minute across every address (the application loader's setting; one address
// counts at most LoginGuard::kPerAddressInBudget of them), an AARQ from an address without a
// successful association in the last day is refused too. Either refusal is the held AARE
// (diagnostic no-reason-given, the password unchecked), told apart from a wrong password's
// (authentication-failure), and each has a line; a known address's lines have a log cause of
// their own. An accepted association clears its address and keeps it in good standing, in the
// site's file kStandingFile (under Conhecidos/) across restarts. A connection is closed after
// kMaxRefusalsPerConnection refusals.
//
// Exchange link supervision:
//   link down (TRAP_CONNECT 0)   a 1000 ms debounce starts; a link back within it changes
//                                nothing; at its end every client goes and the device list is
//                                cleared
//   link up (TRAP_CONNECT 1)     IOCTRL_STATE [135] to 101 every 2000 ms until 101 answers with
//                                a status other than 5 (or after 31 polls): then block 0 of 135
//                                is read, and a first byte other than 0 means CTI is enabled and
//                                the device list is asked for
// An association is refused (ABRT) while CTI is not enabled or the link is not up.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Aplicativos/Cti/CtiPabxDevicesList.h"
#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"
#include "Aplicativos/Interfaces/Csta/CstaFramer.h"
#include "Aplicativos/Interfaces/Csta/CstaFront.h"
#include "Aplicativos/Interfaces/Csta/CstaMakeCallGate.h"
#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Drivers/Io/Eth/TcpServer.h"
#include "Util/LoginGuard.h"

class CstaClient;
class Router;

class CstaServer : public AplicacaoConectadaPabx {
public:
    static constexpr std::uint16_t kParamPorta = 0x4000;
    static constexpr std::uint16_t kParamTraceClientes = 0x4001;
    static constexpr std::uint16_t kParamSenhaAssociacao = 0x4002;
    static constexpr std::uint16_t kParamLimiteSemAssociacao = 0x4003;
    static constexpr std::uint16_t kParamEmpresaPrivada = 0x4004;
    static constexpr std::uint16_t kDefaultIdleLimitS = 30;
    static constexpr std::uint32_t kIdleSweepMs = 1000;
    static constexpr int kFreeRefusals = 2;
    static constexpr double kFirstHoldS = 1.0;
    static constexpr double kMaxHoldS = 30.0;
    static constexpr int kMaxRefusalsPerConnection = 3;
    static constexpr const char* kStandingFile = "csta.txt";
    static constexpr std::uint32_t kTraceRecordWords = 12;
    static constexpr std::uint32_t kTraceUserBytes = 22;
    static constexpr std::uint32_t kMaxPasswordChars = 64;
    static constexpr std::uint32_t kDebounceMs = 1000;
    // The period of the link state polls that follow a link's coming up (the first one is a
    // period after it).
    static constexpr std::uint32_t kPollMs = 2000;
    static constexpr std::uint32_t kMaxPolls = 30;
    static constexpr std::uint32_t kDeviceListRetryMs = 1000;
    static constexpr std::uint32_t kStartTimeoutMs = 2000;
    static constexpr std::uint16_t kNoTimer = 0xFFFF;
    // TRAP_CLIENT_LIST: per client its id and 40 octets of its user name.
    static constexpr std::uint32_t kClientListUserBytes = 40;

    CstaServer(std::uint16_t id, Router* router);

    // The poll period of the servers made from now on; tests that bring many links up shorten it.
    static void SetPollMs(std::uint32_t ms) { defaultPollMs_.store(ms); }
    // The period of the idle sweep of the servers made from now on (kIdleSweepMs unless set);
    // tests shorten it.
    static void SetIdleSweepMs(std::uint32_t ms) { defaultIdleSweepMs_.store(ms); }
    // The operation timer of the clients' services (CstaProcesso's 8000 ms unless set), for the
    // servers made from now on; tests of an exchange that answers late shorten it.
    static void SetOperationTimeoutMs(std::uint32_t ms) { defaultOperationTimeoutMs_.store(ms); }
    std::uint32_t OperationTimeoutMs() const { return operationTimeoutMs_; }
    ~CstaServer() override;

    // ---- middleware (router thread)
    void OnTimer(std::uint16_t code, std::uint16_t timerId) override;
    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;
    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t* data, std::uint16_t words) override;
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;
    void OnCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t code,
                      const std::uint16_t* data, std::uint16_t words) override;

    // ---- for the clients (any thread)
    bool IsPabxLinkUp() const { return linkUp_.load(); }
    bool IsCtiEnabled() const { return ctiEnabled_.load(); }
    std::string AssociationPassword() const;
    // The level of the first trace record for that user; 0 when none.
    int TraceLevelOf(const std::string& user) const;
    const CtiPabxDevicesList& Devices() const { return devices_; }
    CstaMakeCallGate& MakeCalls() { return makeCalls_; }
    Router* GetRouter() const { return router_; }
    std::uint16_t State() const { return state_.load(); }
    std::uint32_t Clients() const { return clientCount_.load(); }
    std::vector<std::uint16_t> ClientIds() const;
    CstaClient* FindClient(std::uint16_t id) const;
    std::uint16_t IdleLimitS() const { return idleLimitS_.load(); }
    // The sweep of connections without an association runs only while there are clients.
    bool SweepsIdleClients() const { return sweeping_.load(); }

    // Association guard of a peer address and user (any thread): whether its AARQ is refused
    // unchecked now (with a counted log line), and the outcome of a checked one.
    bool AssociationHeldOff(const std::string& address, const std::string& user);
    void AssociationRefused(const std::string& address, const std::string& user);
    void AssociationAccepted(const std::string& address, const std::string& user);
    // The address had a successful association within the last day.
    bool KnownPeer(const std::string& address) const;
    bool IsAssociationPassword(const std::string& password) const;
    std::size_t FailedChecksInLastMinute() const;
    // The hold-off's clock, in seconds; tests move it.
    void SetHoldOffClock(std::function<double()> clock);
    // The output-queue bound and the kernel's send buffer of the connections accepted from now
    // on; tests lower them.
    void SetClientOutputBounds(std::size_t queueBytes, std::uint32_t socketBytes) {
        clientQueueBytes_.store(queueBytes);
        clientSocketBytes_.store(socketBytes);
    }
    // The link's debounce and poll periods (kDebounceMs, and kPollMs or SetPollMs's value, unless
    // set) for the link changes from now on; tests shorten them.
    void SetLinkTimes(std::uint32_t debounceMs, std::uint32_t pollMs) {
        debounceMs_.store(debounceMs);
        pollMs_.store(pollMs);
    }

    void TratarStatusConexaoPabx(int up);

    // The text of a password block, and the block of a text.
    static std::string TextOf(const std::uint16_t* words, std::uint32_t count,
                              std::uint32_t maxChars);
    static std::vector<std::uint16_t> WordsOf(const std::string& text);

protected:
    void OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                             std::uint16_t words, std::uint16_t status) override;
    void OnStart() override;
    void OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                          std::uint16_t words) override;
    bool GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) override;

public:
    std::uint16_t ListenPort() const { return listener_.ListenPort(); }
    // The login front's times (tests shorten them); the login time follows 0x4003.
    LoginFront& Front() { return *listener_.Front(); }
    // Makes the client of a connection whose AARQ the front accepted (the listener's thread),
    // handing it the bytes read so far.
    void AcceptClient(TcpServer::Handle accepted, std::vector<std::uint8_t> bytes);

private:
    // Takes the client off the lists at once; it is deleted, and its id given back, on the
    // listener's retiring thread (ClientGone).
    void RemoveClient(std::uint16_t id);
    void ClientGone(std::uint16_t id);
    void RemoveAllClients();
    void PublishClientList();
    void StopTimerId(std::uint16_t& timerId);
    void RequestDeviceList();
    void ApplyTraceList();
    // Closes the connections that have been without an association past the limit.
    void SweepIdleClients();
    // Activates or deactivates the idle sweep's timer; the clients' lock is held.
    void SetSweeping(bool on);

    Router* router_;
    CtiPabxDevicesList devices_;
    // Every client's make calls, matched to the exchange's new calls together; an owed call
    // keeps its refusals for twice the operation time-out.
    CstaMakeCallGate makeCalls_{[] {
        CstaMakeCallGate::Settings settings;
        settings.windowMs = 2 * defaultOperationTimeoutMs_.load();
        return settings;
    }()};
    std::vector<std::uint16_t> portBlock_;
    std::vector<std::uint16_t> traceBlock_;
    std::vector<std::uint16_t> passwordBlock_;

    std::atomic<std::uint16_t> state_;
    std::atomic<std::uint32_t> clientCount_{0};
    std::atomic<bool> linkUp_{false};
    std::atomic<bool> ctiEnabled_{false};
    std::uint16_t debounceTimer_ = kNoTimer;
    std::uint16_t pollTimer_ = kNoTimer;
    static inline std::atomic<std::uint32_t> defaultPollMs_{kPollMs};
    static inline std::atomic<std::uint32_t> defaultIdleSweepMs_{kIdleSweepMs};
    static inline std::atomic<std::uint32_t> defaultOperationTimeoutMs_{
        CstaProcesso::kOperationTimeoutMs};
    std::uint16_t retryTimer_ = kNoTimer;
    std::uint16_t idleTimer_ = kNoTimer;  // made once at the start; inactive without clients
    std::atomic<bool> sweeping_{false};   // the idle timer is active (under the clients' lock)
    std::vector<std::uint16_t> idleBlock_;
    std::vector<std::uint16_t> enterpriseBlock_;
    std::atomic<std::uint16_t> idleLimitS_{kDefaultIdleLimitS};
    LoginGuard guard_;
    std::atomic<std::size_t> clientQueueBytes_{QueuedTcpClient::kMaxQueuedBytes};
    std::atomic<std::uint32_t> clientSocketBytes_{QueuedTcpClient::kSocketSendBytes};
    std::atomic<std::uint32_t> debounceMs_{kDebounceMs};
    std::atomic<std::uint32_t> pollMs_{defaultPollMs_.load()};
    const std::uint32_t idleSweepMs_ = defaultIdleSweepMs_.load();
    const std::uint32_t operationTimeoutMs_ = defaultOperationTimeoutMs_.load();
    mutable std::mutex clockLock_;
    std::function<double()> clock_;
    double Now() const;
    std::uint8_t pollCount_ = 0;

    mutable std::mutex settingsLock_;
    std::vector<std::uint16_t> traceRecords_;
    std::string password_;

    CstaFront front_{*this};
    // The listening task "CstaTCPServer" and its login front: owns the clients' sockets and
    // threads.
    TcpServer listener_;
    // The clients, newest first; the walks for event fan-out and link loss hold the lock.
    mutable std::recursive_mutex clientsLock_;
    std::vector<CstaClient*> clients_;
};
