#pragma once
// The receiving task of one SNMP peer: it takes the bytes of the peer's datagrams and hands each
// complete message, without its outer SEQUENCE header, to the peer's client.
//
//   state 0  waits for 0x30
//   state 1  length octet: < 0x80 the length; 0x81 / 0x82 one or two length octets follow
//            (state 2, big-endian); 0x80 or more octets drop the message
//   state 3  the contents, kMaxContents bytes at most (a longer message is dropped)
//
// A message cut short (a datagram longer than the server's receive buffer) would leave the
// receiver inside it; a 0x30 that arrives more than kResyncMs after the previous byte therefore
// starts a new message.

#include <cstdint>
#include <vector>

#include "Drivers/Io/Eth/UdpClient.h"

class SnmpFramer : public UdpClient {
public:
    static constexpr std::uint32_t kMaxContents = 8500;
    static constexpr std::uint32_t kResyncMs = 500;

    // What the framer feeds.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void OnSnmpMessage(const std::uint8_t* contents, std::uint32_t length,
                                   std::uint16_t peerPort) = 0;
        virtual void OnFramerOverflow() = 0;
    };

    SnmpFramer(const char* peerAddress, UdpServer* server, Sink& sink);
    ~SnmpFramer() override;

protected:
    void OnByte(std::uint8_t byte) override;
    void OnOverflow() override;

private:
    void Deliver();

    Sink& sink_;
    std::uint8_t state_ = 0;
    std::uint32_t length_ = 0;
    std::uint8_t lengthOctets_ = 0;
    std::vector<std::uint8_t> contents_;
    std::uint32_t lastByteTick_ = 0;
};
