#pragma once
// Finds the one SNMP message of a datagram of one peer and hands its contents, without the outer
// SEQUENCE header, to the peer's client, on the UDP server's thread, straight from the server's
// receive buffer.
//
//   [stray octets] 30 | len | contents (len octets) | [stray octets]
//   len: < 0x80 the length itself; 81 xx or 82 xx xx one or two length octets, big-endian;
//        0x80 (indefinite) or more than two octets drop the datagram
//   contents: 1 to kMaxContents octets, all inside the datagram
//
// A message lives in one datagram: a message cut short never takes the bytes of the next one.
// Octets before the 0x30 or after the message are stray: the message is still delivered, and
// the datagram is reported. Each datagram is reported at most once, with a debug line naming the
// peer and the first fault.

#include <cstdint>
#include <string>

#include "Drivers/Io/Eth/UdpClient.h"

class SnmpFramer : public UdpClient {
public:
    static constexpr std::uint32_t kMaxContents = 8500;

    // What the framer feeds.
    class Sink {
    public:
        virtual ~Sink() = default;
        // A whole message of a datagram that came from `peerPort`; the octets live until the
        // call returns.
        virtual void OnSnmpMessage(const std::uint8_t* contents, std::uint32_t length,
                                   std::uint16_t peerPort) = 0;
    };

    SnmpFramer(const char* peerAddress, UdpServer* server, Sink& sink);
    ~SnmpFramer() override;

    // The message of a datagram from `peerAddress`, found by the rule above: its contents
    // (inside `data`) and their length; false when there is none. A datagram that breaks the
    // rule, or has stray octets, is reported with a debug line naming the peer.
    static bool Locate(const char* peerAddress, const std::uint8_t* data, std::uint32_t n,
                       const std::uint8_t*& contents, std::uint32_t& length);

protected:
    void OnDatagram(const std::uint8_t* data, std::uint32_t n, std::uint16_t port) override;

private:
    static void Report(const char* peerAddress, const std::string& why);

    Sink& sink_;
};
