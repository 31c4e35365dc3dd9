#pragma once
// The console's end of the bridge to the exchange, over one link (UartClient, EthHdlcClient,
// EthClient). It logs in with its server's password, tells the exchange which console ids to
// route (the list kept by the bridge status application 10204), and then carries middleware
// messages both ways (see PonteFrame for the messages):
//
// - It receives every message of the pool (receive-all on its server's router) and sends to the
//   exchange each one from a console id to an exchange id that is not a timer, trap or ping.
// - Each FRM_DATA of the exchange is posted into the pool with the exchange's origin; one whose
//   origin is a console id (10000 and up) is dropped with a log line.
// - A copy of the link traffic goes to the remote tracer server (kind 30 to 10114).
// - Registrations: an application asks the status application 10204 to have its id routed
//   (IOCTRL_APP_REGISTER / UNREGISTER [id]); 10204 keeps the list and passes the request on
//   through the server to this client, which tells the exchange. That path is longer than the
//   one an application's first request takes (straight from the pool to this client), so the
//   request could reach the exchange first and its answer be dropped for an unknown id. The
//   client therefore puts the registration on the link as soon as it sees the application's own
//   request to 10204 go by (it receives every message, in the order they were sent), and lets
//   the copy that arrives later through the server pass without repeating it.
//
// Login: the start-up sequencer starts the client (OnStart opens the link and TryLogin sends
// FRM_LOGIN); the client reports itself started only once the exchange accepts the password, so
// every repetition of the start is one more attempt, and the fifth declares the link lost. A
// lost link or login goes through IOCTRL_START to the server, which makes a new client. A new
// login knows no console id until the list of 10204 is on the link: messages for the exchange
// that come meanwhile are held (up to kMaxHeldMessages) and sent right after that list.
//
// Threads: the link callbacks (OnLinkMessage, OnLinkLost, OnConnected) run on the link's own
// thread and only post into the pool or hand messages to the link; every other handler runs on
// the client's router. The server deletes the client from its own thread after Stop.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Drivers/Io/ConverteTipos.h"
#include "MiddleWare/Aplicacao.h"

class PonteServer;
class Trace;

class PonteClient : public Aplicacao {
public:
    static constexpr std::uint16_t kLoginTries = 4;
    static constexpr std::uint32_t kBusyWaitMs = 1;
    // Registration requests of one id seen going by whose copy from the server has not come; a
    // longer run means the copies are not coming (no status application), and the record of
    // that id is dropped.
    static constexpr std::size_t kMaxRegistrationsSeen = 64;
    // Messages for the exchange held between the login and the registration of the ids.
    static constexpr std::size_t kMaxHeldMessages = 256;
    static constexpr std::size_t kMaxHeldWords = 65536;

    // Made without a host; its server attaches it (receive-all) once it is whole.
    PonteClient(std::uint16_t id, PonteServer& server);
    ~PonteClient() override;

    // The client is on its router: a variant starts what needs the host.
    virtual void OnAttached() {}

    // Hands one bridge message to the link; false when the link refuses it.
    virtual bool SendFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) = 0;
    // Forgets the login.
    virtual void Reset();
    // Stops the link for good (before the client is deleted).
    virtual int Stop();

    void TryLogin();
    void SendLogin();
    // The link came up (serial) or the exchange polls while not logged in (TCP with HDLC).
    void OnConnected();
    // One bridge message of the exchange (link thread).
    void OnLinkMessage(std::uint16_t code, const std::uint16_t* words, std::uint16_t count);
    // The link is gone (link thread); `cause` says why, for the log (a text that lives as long
    // as the program).
    void OnLinkLost(const char* cause);
    // FRM_CONNECT flags; sent at once when logged in (any thread).
    void SetFlags(std::uint16_t flags);
    // The "PABX" text trace of the client (any thread).
    void SetTrace(bool on);

    bool IsLoggedIn() const { return loggedIn_.load() != 0; }
    // Runs `report` (its server's report of the link running) unless the client has lost its
    // login or its link meanwhile: the loss and its own report of the link stopped are one step
    // for it, so that no report of the link running can follow them (server's router).
    bool ReportRunning(const std::function<void()>& report);
    std::uint16_t Level() const { return level_.load(); }
    bool HasTrace();
    PonteServer& Server() { return server_; }

    void OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                   std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;
    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t* data, std::uint16_t words) override;

protected:
    // Every start of the sequencer: the variant opens its link (once) and tries a login.
    void OnStart() final;
    virtual void StartLink() = 0;
    bool Stopping() const { return stopping_.load(); }
    // Held by the variant while it opens or closes its link, so that a link is never started
    // after the client was stopped. The variant's Stop marks the client stopping before it takes
    // the lock, so that a connect under way gives up at once.
    std::mutex& LinkLock() { return linkLock_; }
    void MarkStopping() { stopping_.store(true); }

private:
    class BusyScope;

    void OnLoginAnswer(const std::uint16_t* words, std::uint16_t count);
    void OnData(const std::uint16_t* words, std::uint16_t count);
    void OnReconnect();
    void TextTrace(const char* text);
    void DumpTrace(char direction, const std::uint16_t* words, std::size_t count);
    // Posts into the pool with the given origin (nothing while the kernel is not running).
    static void Post(std::uint16_t origin, std::uint16_t destination, std::uint16_t kind,
                     std::uint16_t code, const std::uint16_t* data, std::uint16_t words);
    void LeaveStartupWhenNotStarted();
    // An application's registration request to 10204, seen going by.
    void OnRegistrationSeen(std::uint16_t code, const std::uint16_t* data, std::uint16_t words);
    // Sends one message of the pool to the exchange (router thread).
    void Forward(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                 std::uint16_t code, const std::uint16_t* data, std::uint16_t words);
    void DropHeld();
    void Hold(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
              std::uint16_t code, const std::uint16_t* data, std::uint16_t words);
    // FRM_APP_REGISTER or FRM_APP_UNREGISTER, after the request's code.
    void SendRegistration(std::uint16_t code, const std::uint16_t* data, std::uint16_t words);
    // The same request passed on by the server: true when it was put on the link already.
    bool TakeRegistrationSeen(std::uint16_t id);

    PonteServer& server_;
    std::mutex linkLock_;
    std::mutex traceLock_;
    // Held while the login is lost and the link reported stopped, and while the server reports
    // it running.
    std::mutex stateLock_;
    std::unique_ptr<Trace> trace_;
    std::atomic<std::uint16_t> loggedIn_{0};
    std::uint16_t loginTries_ = kLoginTries;  // router thread
    std::atomic<std::uint32_t> lastData_{0};
    std::atomic<std::uint16_t> flags_{0};
    std::atomic<std::uint16_t> level_{0};
    std::atomic<int> busy_{0};
    std::atomic<bool> stopping_{false};
    // One codec per direction: the link thread expands, the router thread compresses.
    ConverteTipos codecIn_;
    ConverteTipos codecOut_;
    std::vector<std::uint16_t> scratchIn_;  // link thread
    std::vector<std::uint16_t> plainOut_;   // router thread
    std::vector<std::uint16_t> wireOut_;    // router thread
    // Per id, the registration requests seen going by whose copy from the server has not come
    // yet, oldest first: true when that one was put on the link (router thread).
    std::unordered_map<std::uint16_t, std::deque<bool>> registrationsSeen_;
    // Set by an accepted login (link thread), cleared once the ids are on the link.
    std::atomic<bool> registering_{false};
    struct HeldMessage {
        std::uint16_t kind;
        std::uint16_t origin;
        std::uint16_t destination;
        std::uint16_t code;
        std::vector<std::uint16_t> data;
    };
    std::vector<HeldMessage> held_;  // router thread
    std::size_t heldWords_ = 0;      // router thread
    bool heldOverflow_ = false;      // router thread
};
