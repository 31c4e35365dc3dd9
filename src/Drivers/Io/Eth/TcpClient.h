#pragma once
// One TCP stream with its own receiving thread. An accepted client is owned by its TcpServer; an
// outgoing one by the object that made it. When the connection ends the thread calls
// OnDisconnect once and ends; the object stays until its owner deletes it. A client is never
// reconnected: its owner makes a new one.
//
// Stopping (Stop, or the destructor) shuts the socket down first, so that the blocked receive
// returns, joins the thread, and only then closes the socket.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Drivers/Io/Eth/Tcp.h"
#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"
#include "Util/BString.h"

class TcpClient : public Task, public Tcp {
public:
    static constexpr std::uint32_t kReceiveBytes = 1000;
    static constexpr int kSendTries = 200;
    static constexpr std::uint32_t kSendTryMs = 5;
    // Longest wait for an outgoing connection to be made.
    static constexpr std::uint32_t kConnectTimeoutMs = 10000;

    // An accepted connection: connected at once, no-delay and keep-alive on.
    explicit TcpClient(Handle accepted);
    // An outgoing connection, made by the client's thread when it starts. A host that begins
    // with a letter is resolved at once; one that does not resolve leaves the host empty.
    TcpClient(const char* host, std::uint16_t port);
    ~TcpClient() override;

    // Makes the connection (outgoing clients); false when the host is empty or it fails.
    bool Connect();
    // False while not connected, or when not all n bytes were sent.
    bool Send(const void* buffer, std::uint32_t n);
    int Stop() override;

    bool IsConnected() const { return connected_.load(); }
    bool IsOutgoing() const { return outgoing_; }
    const BString& GetHost() const { return host_; }
    std::uint16_t GetPort() const { return port_; }
    // Bytes read from the socket before the client took it over (a login front's): the reader
    // hands them on before it reads the socket. Before Start only.
    void Preload(std::vector<std::uint8_t> bytes) { preloaded_ = std::move(bytes); }
    // The thread that runs this client's receive loop (0 before it starts).
    std::uint32_t ThreadId() const { return threadId_.load(); }

    int OnStart() override;
    int OnQuantum() override;

protected:
    virtual void OnByte(std::uint8_t /*byte*/) {}
    // What one receive gave; by default handed to OnByte byte by byte (until EndReading).
    virtual void OnBytes(const std::uint8_t* data, std::size_t count);
    virtual void OnDisconnect() {}
    // Called from OnByte: the reader takes no byte more (the rest of what it received is
    // dropped) and ends without OnDisconnect, leaving the connection as it is, so that another
    // object may take the socket over (Tcp::Release).
    void EndReading() { endReading_.store(true); }

private:
    BString host_;
    std::uint16_t port_ = 0;
    Semaforo sendLock_;
    Semaforo connectSignal_;
    bool outgoing_ = false;
    std::atomic<bool> connected_{false};
    std::atomic<std::uint32_t> threadId_{0};
    std::atomic<bool> endReading_{false};
    std::vector<std::uint8_t> preloaded_;
    std::uint8_t buffer_[kReceiveBytes] = {};
};
