#pragma once
// The TCP socket to the exchange that owns the HDLC-like framer; base of the TCP+HDLC bridge
// client, which connects the socket, calls Start and overrides the link callbacks. A derived
// owner calls CloseFramer in its destructor, before its own parts go.

#include <cstdint>
#include <memory>

#include "Drivers/Io/Eth/Tcp.h"
#include "Drivers/Io/EthHdlc/HdlcFramerForTcp.h"
#include "Drivers/Io/Hdlc/HdlcLinkOwner.h"
#include "Util/BString.h"

class EthHdlcFramer : public Tcp, public HdlcLinkOwner {
public:
    explicit EthHdlcFramer(const char* host = nullptr, std::uint16_t port = 0);
    ~EthHdlcFramer() override;

    // Wakes the framer's reader and worker (once the socket is connected).
    void Start();
    bool Send(std::uint16_t code, const std::uint16_t* words, std::uint16_t count);
    // Stops the framer's tasks for good (the socket is shut down first, so the reader returns).
    void CloseFramer();

    const BString& Host() const { return host_; }
    std::uint16_t Port() const { return port_; }
    HdlcFramerForTcp* Framer() { return framer_.get(); }

private:
    BString host_;
    std::uint16_t port_;
    std::unique_ptr<HdlcFramerForTcp> framer_;
};
