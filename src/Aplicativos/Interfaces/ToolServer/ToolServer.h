#pragma once
// The TCP server application of one tool family: it listens on its port (parameter 0x4000,
// default site id + the family's base), accepts tools and makes one client application per
// connection (ToolClient), checks their logins against its account list (parameter 0x4001),
// answers the management requests and publishes its clients.
//
//   0x4000 PARAM_PORTA   1 word   the listening port; a change makes the server listen again
//   0x4001 PARAM_CONTAS  16 words per account (ToolAccount.h)
//
// Management requests (kind 6; the answer is code | 0x8000 with one word to the origin):
//   3 IOCTRL_STATE            the state word (1 stopped, 3 running while the programmer or the
//                             remote tracer server has clients)
//   7 IOCTRL_LIST_CLIENTS     publishes TRAP_CLIENT_LIST (11 words per client: id and the 20
//                             bytes of its user), answers 1
//   8 IOCTRL_DISCONNECT [id]  removes that client: 1, or 2 when it is not a client here
//   others                    0 (the manager tool server adds 4 and 9)
//
// Threads: accepts run on the server's own thread, messages on its host's; the client list,
// the accounts and the counters are guarded by the server's mutex, which is never held while a
// client is made (it attaches to the host) or deleted. Clients are deleted only on the host
// thread (or by the destructor), so the host thread may use the clients of the list without
// the mutex.
//
// Connections: every accepted connection is read by the server's login front (ToolFront, in the
// server's poll loop) until its login is accepted: no client, no id and no thread before that,
// and every refusal is answered there. A connection of an address with a successful login in the
// last day never gives way to a stranger's when the front's places are full; a connection that
// has not logged in within the login time (SetLoginTimeout, default kLoginTimeoutMs) is closed.
// Only an accepted login gets a client (AcceptClient: a dynamic id, or the family's fixed one)
// and one of the server's places for tools: at most kMaxClients tools at once (one for the
// families with a fixed client id); a login that finds them all taken is refused.
//
// Login guard (LoginGuard), one for every tool server of the console together. Each account has
// its own password: a user that logged in from an address within the last day is held under its
// own key there, every other user of the address under the address's, so a peer that rotates user
// names is held as one. A refused login holds its key off (kLoginFirstHoldSeconds, doubling with
// each refusal in a row up to kLoginMaxHoldSeconds; a success clears it), and past the budget of
// failed checks a minute (the application loader's setting; one address counts at most
// LoginGuard::kPerAddressInBudget of them) a login from an address without a successful login in
// the last day is refused too. Such a login is refused without being checked, with the status
// ToolClient::kLoginHeld instead of a wrong password's, so that passwords cannot be guessed at the
// speed of the network and a peer knows it was held. The addresses and users in good standing
// are kept in the site's file kStandingFile (under Conhecidos/) across restarts.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFamily.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFront.h"
#include "Drivers/Io/Eth/QueuedTcpClient.h"
#include "Drivers/Io/Eth/TcpServer.h"

class ToolClient;
class ToolFrame;
struct ToolLogin;

class ToolServer : public AplicacaoConectadaPabx, public TcpServer {
public:
    static constexpr std::size_t kMaxClients = 16;
    // A frame a tool does not take within this time ends its connection.
    static constexpr std::uint32_t kClientSendTimeoutMs = 5000;
    // A connection that has not logged in by then is closed.
    static constexpr std::uint32_t kLoginTimeoutMs = 10000;
    // IOCTRL_DISCONNECT answers.
    static constexpr std::uint16_t kRemoved = 1;
    static constexpr std::uint16_t kNoSuchClient = 2;
    // Words per client in TRAP_CLIENT_LIST.
    static constexpr std::size_t kClientListWords = 1 + ToolAccount::kUserBytes / 2;

    // `defaultAccounts`: the words of the account list until the store gives its own.
    ToolServer(const ToolFamily& family, std::uint16_t id, Bridge* host,
               std::vector<std::uint16_t> defaultAccounts);
    ~ToolServer() override;

    // The built-in password of the default accounts (and of billing until the exchange tells
    // its own), and the system tester's default user and password: build settings.
    static const char* DefaultPassword();
    static const char* DefaultTesterCode();

    const ToolFamily& Family() const { return family_; }
    // The host the server and its clients live on (kept while the server is detached).
    Bridge* Host() const { return host_; }
    std::uint16_t State() const { return state_.load(); }
    // The clients, with those being made or removed.
    std::size_t ClientCount() const;
    // The ids of the clients, in the order of the list (newest first).
    std::vector<std::uint16_t> ClientIds() const;
    // The client with that id, for the host thread; null when none.
    ToolClient* FindClient(std::uint16_t id) const;
    std::vector<ToolAccount> Accounts() const;

    // The login check: the first account with the login's user decides by its password.
    virtual bool CheckAccount(const std::string& user, const std::string& password);
    // A login frame of `peer`: its text read (ToolClient::ParseLogin; `user` becomes its user
    // when it parses, and is left as it is otherwise), then the account check unless the address
    // and user are held off (LoginGuard). ToolClient::kLoginAccepted, kLoginRefused or kLoginHeld
    // (refused unchecked). The password is not kept.
    std::uint16_t CheckLogin(const std::string& peer, const ToolFrame& frame, std::string& user);

    // How the family's tools log in (the front follows it). The manager tool opens with a frame
    // of its own, answered with a frame that names its client's id, then logs in with a kind-6
    // frame of its own code, which it may try `tries` times on one connection.
    struct LoginRules {
        std::uint16_t openingCode = 0;  // 0: no opening, the first frame is the login
        std::uint16_t loginCode = 3;
        int tries = 1;
    };
    virtual LoginRules Rules() const { return {}; }
    // The frame that follows the opening's answer, for the id the client will have.
    virtual std::vector<std::uint16_t> OpeningFrame(std::uint16_t /*id*/) const { return {}; }

    // The login time of the servers made from now on (the console's setting; tests shorten it).
    static void SetLoginTimeout(std::uint32_t ms) { loginTimeoutMs_.store(ms); }
    static std::uint32_t LoginTimeout() { return loginTimeoutMs_.load(); }
    // The login front's times and places (tests shorten them).
    LoginFront& Front() { return *TcpServer::Front(); }
    // Makes the client of a login the front accepted (the server's listening thread): on
    // `socket`, logged in, handed the bytes read after the login. Closes the socket (the place
    // for tools given back) when no id is free.
    void AcceptClient(Handle socket, ToolLogin login, std::vector<std::uint8_t> bytes);
    // A connection was accepted (billing: reads the exchange's billing password again).
    void OnConnection() { OnAccepting(); }
    // The address had a successful login within the last day.
    static bool KnownPeer(const std::string& address);

    // One of the places for logged-in tools; false when they are all taken (or the server is
    // closing). A client gives its place back when it is deleted (ReleaseSlot).
    bool TakeSlot();
    void ReleaseSlot();
    // The places for tools: in use, and in all.
    std::size_t SlotsTaken() const;
    std::size_t Slots() const;

    // The output-queue bound, the kernel's send buffer and the send time-out of the connections
    // accepted from now on; tests change them.
    void SetClientOutputBounds(std::size_t queueBytes, std::uint32_t socketBytes,
                               std::uint32_t sendTimeoutMs) {
        clientQueueBytes_.store(queueBytes);
        clientSocketBytes_.store(socketBytes);
        clientSendTimeoutMs_.store(sendTimeoutMs);
    }
    std::size_t ClientQueueBytes() const { return clientQueueBytes_.load(); }
    std::uint32_t ClientSocketBytes() const { return clientSocketBytes_.load(); }
    std::uint32_t ClientSendTimeoutMs() const { return clientSendTimeoutMs_.load(); }

    // The login hold-off shared by every tool server.
    static constexpr double kLoginFirstHoldSeconds = 1.0;
    static constexpr double kLoginMaxHoldSeconds = 30.0;
    static constexpr const char* kStandingFile = "ferramentas.txt";
    // Sets the holds and forgets every address held or failed so far (tests shorten the holds).
    static void SetLoginHoldOff(double firstHoldSeconds, double maxHoldSeconds);
    // The clock of the holds, in seconds (null: the process's steady clock); tests move it.
    static void SetLoginClock(double (*now)());
    // Whether a login of that address and user is refused unchecked now (held off, or past the
    // budget of failed checks a minute), with a counted log line.
    bool LoginHeldOff(const std::string& peer, const std::string& user);
    // A refused login of the address (with a log line naming the hold); a login accepted.
    void LoginRefused(const std::string& peer, const std::string& user);
    void LoginAccepted(const std::string& peer, const std::string& user);
    // Failed checks of every tool server within the last minute.
    static std::size_t FailedLoginsInLastMinute();
    // The flag of the first account with that user, else 0.
    std::uint16_t GetAccountFlag(const std::string& user) const;
    // TRAP_CLIENT_LIST.
    void PublishClientList();
    // A login was refused (the programmer and system tester servers publish an error trap).
    virtual void OnLoginRefused() {}
    // Removes the client with that id; kRemoved or kNoSuchClient.
    std::uint16_t DisconnectClient(std::uint16_t id, std::uint16_t origin);

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;

protected:
    // The final class's destructor calls this first: no accept, no client and no message
    // reaches the family's part once it returns.
    void CloseServer();
    // Attaches the server to its host, registers it with 10204 and starts the accepting thread;
    // the final class's constructor calls it last, so that no message and no connection reaches
    // a server that is not whole.
    void StartServer();

    // Makes the family's client for an accepted connection.
    virtual std::unique_ptr<ToolClient> CreateClient(std::uint16_t id, Handle socket) = 0;
    // Before a connection's login is read (billing: reads the exchange's billing password again).
    virtual void OnAccepting() {}

public:
    // No dynamic id is free for an accepted login (the programmer server publishes an error).
    virtual void OnNoFreeId() {}

protected:
    // Management requests of the family beyond the common ones; true when handled.
    virtual bool OnFamilyIoCtrl(std::uint16_t /*origin*/, std::uint16_t /*code*/,
                                const std::uint16_t* /*data*/, std::uint16_t /*words*/) {
        return false;
    }

    bool GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) override;
    // The first load of the accounts (at the start) says when one keeps the default password.
    void OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                          std::uint16_t words) override;

    // A trap or a message that leaves even while the server is detached from its host.
    void SendAlways(std::uint16_t kind, std::uint16_t destination, std::uint16_t code,
                    const std::uint16_t* data, std::uint16_t words);
    void PublishValue(std::uint16_t code, std::uint16_t value);
    void PublishText(std::uint16_t code, std::string_view text);
    // The clients, for the host thread (see the threads note above).
    std::vector<ToolClient*> Clients() const;

private:
    void Listen(std::uint16_t port);
    void DeleteClient(ToolClient* client);

    const ToolFamily& family_;
    ToolFront front_{*this};
    Bridge* host_;
    const std::vector<std::uint16_t> defaultAccounts_;
    std::vector<std::uint16_t> porta_;
    std::vector<std::uint16_t> contas_;
    mutable std::mutex mutex_;
    std::vector<ToolAccount> accounts_;
    bool accountsLoaded_ = false;         // host thread
    std::vector<ToolClient*> clients_;    // newest first; owned by the TcpServer part
    std::set<std::uint16_t> retiredIds_;  // freed once their client's own request has come
    std::atomic<std::uint16_t> state_;
    std::size_t removing_ = 0;    // clients off the list: being made, or not yet deleted
    std::size_t slotsTaken_ = 0;  // logged-in tools, with those being removed
    std::atomic<std::size_t> clientQueueBytes_{QueuedTcpClient::kMaxQueuedBytes};
    std::atomic<std::uint32_t> clientSocketBytes_{QueuedTcpClient::kSocketSendBytes};
    std::atomic<std::uint32_t> clientSendTimeoutMs_{kClientSendTimeoutMs};
    int listening_ = -1;  // the port asked for last, -1 none
    bool closed_ = false;

    static inline std::atomic<std::uint32_t> loginTimeoutMs_{kLoginTimeoutMs};
};
