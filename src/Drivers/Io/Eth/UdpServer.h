#pragma once
// A receiving thread that hands each datagram to one UdpClient per peer address (the source port
// plays no part in choosing the client: there is one client per address, and each datagram
// carries its own source port to the client, so that every answer goes where its request came
// from).
//
// The thread waits, without a time-out, on the socket and on a wake event (a new socket from
// Open, or Stop). Each datagram is received once into the server's buffer of kDatagramBytes (a
// longer datagram is cut there) and handed to its client's OnDatagram on this thread, under the
// client lock, so that a client removed by another thread is never touched afterwards.
//
// The socket asks the kernel for a receive buffer of kReceiveBufferBytes, so that a burst of
// datagrams (a flood of guesses, with a manager's request among them) waits in the kernel while
// the thread works through it instead of being dropped there (measured: room for about 2,500
// small requests or 1,600 datagrams of kDatagramBytes). A kernel that gives less (its limit,
// Socket::kReceiveBufferLimit, set lower) is said once in the log.
//
// A port that Open could not take is tried again by the thread every ListenRetry::RetryMs()
// until it opens (ListenRetry says so in the log and in the list of servers not listening).
//
// Clients are owned by the server; one that has expired (idle time-out) is dropped when the next
// datagram arrives, so the same peer is served again by a new client.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Drivers/Io/Eth/ListenRetry.h"
#include "Drivers/Io/Eth/Udp.h"
#include "Drivers/Io/Eth/UdpClient.h"
#include "Platform/WakeEvent.h"
#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"

class UdpServer : public Task, public Udp {
public:
    static constexpr std::uint32_t kDatagramBytes = 500;
    // Datagrams taken in one turn of the thread before it looks at its wake event again.
    static constexpr int kDatagramsPerTurn = 64;
    static constexpr std::uint32_t kReceiveBufferBytes = 1024 * 1024;

    // `receiveBufferBytes`: the kernel's receive buffer to ask for (tests ask for more than any
    // kernel gives).
    explicit UdpServer(const char* taskName,
                       std::uint32_t receiveBufferBytes = kReceiveBufferBytes);
    ~UdpServer() override;

    bool Open(std::uint16_t port);
    void AddClient(UdpClient* client);
    bool RemoveClient(UdpClient* client);
    std::uint32_t ClientCount() const;
    UdpClient* FindClient(const char* address) const;
    std::uint16_t LocalPort() const;
    int Stop() override;

    int OnStart() override;
    int OnQuantum() override;

protected:
    // A datagram (`data`, `n` octets, from `port`) of an address that has no client: makes and
    // registers (AddClient) a client for the peer, which then gets the datagram, and answers it;
    // or answers none, and the datagram is the hook's alone (a server may refuse it without
    // keeping anything for that address). Runs on the server's thread, outside the client lock.
    // Clients may be removed (RemoveClient) from any thread.
    virtual UdpClient* CreateClient(const char* /*peerAddress*/, const std::uint8_t* /*data*/,
                                    std::uint32_t /*n*/, std::uint16_t /*port*/) {
        return nullptr;
    }

private:
    void DropExpiredClients();
    // Hands the datagram in the buffer to the client of `address`; false when none.
    bool DeliverTo(const char* address, std::uint32_t n, std::uint16_t port);
    // Closes the sockets that Open replaced, and tries a failed port again when it is due;
    // answers the socket to wait on, and how long to wait before the next try (kNone: none).
    Handle TakeSocket(int& retryMs);
    // Open under the socket lock.
    bool OpenLocked(std::uint16_t port);
    // Closes a socket that could not be bound and plans the next try; false.
    bool Failed(std::uint16_t port, Handle s, const char* step);
    // Asks for the receive buffer; says once when the kernel gives less.
    void SizeReceiveBuffer(Handle s);

    mutable std::mutex clientLock_;
    std::vector<std::unique_ptr<UdpClient>> clients_;
    Semaforo ready_;
    platform::WakeEvent wake_;
    std::atomic<bool> stopping_{false};
    std::mutex socketLock_;
    std::vector<Handle> retired_;
    ListenRetry retry_;
    const std::uint32_t receiveBufferBytes_;
    bool toldSmallBuffer_ = false;  // under socketLock_
    std::uint8_t buffer_[kDatagramBytes] = {};
    std::string from_;
};
