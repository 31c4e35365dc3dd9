#pragma once
// A receiving thread that hands each datagram to one UdpClient per peer address (the source port
// plays no part: there is one client per address, whose peer port is that of the last datagram).
// Clients are owned by the server; one whose thread has ended (idle time-out) is dropped when
// the next datagram arrives, so the same peer is served again by a new client.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Drivers/Io/Eth/Udp.h"
#include "Drivers/Io/Eth/UdpClient.h"
#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"

class UdpServer : public Task, public Udp {
public:
    static constexpr std::uint32_t kDatagramBytes = 500;
    static constexpr int kReceiveSliceMs = 200;

    explicit UdpServer(const char* taskName);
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
    // Makes, starts and registers (AddClient, after Start) a client for a new peer, and answers
    // it, or none. Runs on the server's thread. Clients may be removed (RemoveClient) from any
    // thread: the server only touches a client under its client lock.
    virtual UdpClient* CreateClient(const char* /*peerAddress*/) { return nullptr; }

private:
    void DropEndedClients();
    // Hands the datagram in the buffer to the running client of `address`; false when none.
    bool PushTo(const char* address, std::uint32_t n, std::uint16_t port);

    mutable std::mutex clientLock_;
    std::vector<std::unique_ptr<UdpClient>> clients_;
    Semaforo ready_;
    std::mutex socketLock_;
    std::vector<Handle> retired_;
    std::uint8_t buffer_[kDatagramBytes] = {};
};
