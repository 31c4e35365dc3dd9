#pragma once
// A listening thread that accepts connections and keeps the list of its clients.
//
// The thread waits for the first Open, then accepts; each accepted socket goes to OnAccept,
// which makes and registers a client (AddClient) or refuses it (0: the socket is closed). Open
// may be called again from any thread to listen on another port: the old socket is shut down at
// once (it stops taking connections) and closed by the server's thread, which goes on accepting
// on the new one.
//
// A server made with a login front (LoginFront) hands every accepted connection to the front
// instead, on the same thread: the thread polls the listening socket and the front's connections
// together, accepts whatever waits (kAcceptsPerTurn a turn), and the front's Protocol makes the
// client of an accepted login. Accepting never waits for anything but the process's descriptors:
// when none is left, the front closes a stranger's place to take the newcomer, and when it holds
// none the thread looks again after kNoDescriptorMs. Stop closes the front's connections once the
// thread has ended.
//
// The thread sleeps until a connection waits, a front's connection sends or passes its time, the
// listening socket is replaced, or a stop is asked (the wake event): an idle server never wakes. A
// port that Open could not take is tried again by the thread every ListenRetry::RetryMs() until it
// opens (ListenRetry says so in the log and in the list of servers not listening).
//
// Clients are owned by the server. RemoveClient deletes a client after unlinking it, outside
// the list lock; it must not be called from that client's own thread (a thread cannot wait for
// its own end), which is refused. RetireClient unlinks it at once and leaves its deletion (which
// waits for the client's threads to end) to the server's retiring thread, made at its first
// use: the thread that asks, a router that serves every other client, goes on at once.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Drivers/Io/Eth/ListenRetry.h"
#include "Drivers/Io/Eth/LoginFront.h"
#include "Drivers/Io/Eth/Tcp.h"
#include "Drivers/Io/Eth/TcpClient.h"
#include "Platform/Thread.h"
#include "Platform/WakeEvent.h"
#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"

class TcpServer : public Task, public Tcp {
public:
    // Accepted connections go to OnAccept, or, with a `front` protocol, to a login front of those
    // settings.
    explicit TcpServer(const char* taskName, LoginFront::Protocol* front = nullptr,
                       LoginFront::Settings settings = {});
    ~TcpServer() override;

    static constexpr int kAcceptsPerTurn = 64;
    static constexpr int kNoDescriptorMs = 100;

    bool Open(std::uint16_t port, bool reuseAddress = true);
    void AddClient(TcpClient* client);
    bool RemoveClient(TcpClient* client);
    // Unlinks the client and deletes it on the retiring thread, then runs `after` there; false
    // (and nothing runs) when the client is not in the list.
    bool RetireClient(TcpClient* client, std::function<void()> after);
    // Waits until every client retired so far is deleted and its `after` has run.
    void WaitRetired();
    // Deletes every client whose thread has ended; answers how many.
    std::uint32_t RemoveEndedClients();
    std::uint32_t ClientCount() const;
    bool HasClient(const TcpClient* client) const;
    std::uint16_t ListenPort() const { return listenPort_.load(); }
    // The login front, or null; its times may be set from any thread (LoginFront::SetLimits).
    LoginFront* Front() const { return front_.get(); }
    int Stop() override;

    int OnStart() override;
    int OnQuantum() override;

protected:
    // Makes, starts and registers (AddClient, after Start, so that the list publishes a started
    // client to other threads) a client for the socket; 0 refuses it. Runs on the server's thread.
    virtual int OnAccept(Handle /*accepted*/) { return 0; }

private:
    // Accepts what waits on the listening socket; the milliseconds before the next try when the
    // process has no descriptor left, else -1.
    int AcceptWaiting(Handle listening);
    void CloseRetired();
    // Takes the client off the list; null when it is not there.
    std::unique_ptr<TcpClient> Unlink(TcpClient* client);
    void RunRetiring();
    void StopRetiring();
    // Open under the socket lock.
    bool OpenLocked(std::uint16_t port, bool reuseAddress);
    // Closes a socket that could not be made to listen and plans the next try; false.
    bool Failed(std::uint16_t port, Handle s, const char* step);

    mutable std::mutex clientLock_;
    std::vector<std::unique_ptr<TcpClient>> clients_;
    Semaforo listenReady_;
    std::mutex socketLock_;  // guards the listening handle against Open from other threads
    std::vector<Handle> retired_;
    platform::WakeEvent wake_;  // a stop, or a new listening socket
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint16_t> listenPort_{0};

    struct Retired {
        std::unique_ptr<TcpClient> client;
        std::function<void()> after;
    };
    std::mutex retireLock_;
    std::condition_variable retireWake_;
    std::condition_variable retireDone_;
    std::deque<Retired> retiring_;
    bool retireBusy_ = false;
    bool retireStop_ = false;
    platform::Thread retirer_;
    ListenRetry retry_;
    bool reuseAddress_ = true;  // of the last Open; under socketLock_
    std::unique_ptr<LoginFront> front_;
    std::vector<platform::Socket::PollItem> items_;  // the server's thread's
    double noDescriptorUntil_ = 0;                   // the server's thread's, steady seconds
};
