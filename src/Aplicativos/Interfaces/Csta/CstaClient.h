#pragma once
// One CSTA client connection: its agent (association, operations, monitors) and its framer (the
// socket's reader, on a thread of its own). Made by the server with a dynamic object id on the
// CSTA router once the login front has read an AARQ with the right password (the client is
// handed that AARQ first and answers it), and deleted by the server: after the peer closes, on
// IOCTRL_DISCONNECT, or when the exchange's CTI link is lost.
//
// The client's APDUs are decoded on its reader thread; the exchange's answers and events reach
// the agent on the router's thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/CstaFramer.h"
#include "Util/Trace.h"

class CstaServer;

class CstaClient : public CstaAgente, public CstaFramer {
public:
    // MANAGER_CLIENT_NOTICE: 23 words {u16 client, u16 server, u8 connected, char address[40],
    // u8 pad}.
    static constexpr std::uint16_t kNoticeWords = 23;
    static constexpr std::uint32_t kAddressBytes = 40;

    CstaClient(std::uint16_t id, CstaServer& server, Handle socket,
               std::size_t maxQueuedBytes = QueuedTcpClient::kMaxQueuedBytes,
               std::uint32_t socketSendBytes = QueuedTcpClient::kSocketSendBytes);
    ~CstaClient() override;

    bool SendApdu(const std::uint8_t* data, std::uint32_t length) override;
    int CheckLogin(std::uint16_t associationType, const std::string& user) override;
    void OnAssociationEnd() override;
    std::string AssociationPassword() const override;
    bool AssociationHeldOff(const std::string& user) override;
    void OnWrongPassword(const std::string& user) override;
    void OnAssociationRefused(bool heldOff) override;
    void OnAssociationAccepted() override;

    // How long a refusal's answer may take to be written before a closed connection goes.
    static constexpr std::uint32_t kLastAnswerMs = 1000;

    // The tick since which the connection has been without an association (the server's idle
    // sweep keeps it, on the router thread).
    std::uint32_t UnassociatedSince() const { return unassociatedSince_.load(); }
    void SetUnassociatedSince(std::uint32_t tick) { unassociatedSince_.store(tick); }

    // 0 closes the client's trace; any other level opens a new one.
    void SetTrace(std::uint16_t level);
    bool IsTracing() const;
    const std::string& Address() const { return address_; }

protected:
    void OnFrame(const std::uint8_t* data, std::uint32_t length) override;
    void OnDisconnect() override;

private:
    void SendManagerNotice(bool connected);
    void TraceDump(char direction, const std::uint8_t* data, std::uint32_t length);

    CstaServer& server_;
    std::string address_;
    std::atomic<std::uint32_t> unassociatedSince_;
    int refusals_ = 0;  // on this connection, in a row (receiving thread)
    mutable std::mutex traceLock_;
    std::unique_ptr<Trace> trace_;
};
