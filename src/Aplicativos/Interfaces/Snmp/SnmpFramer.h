#pragma once
// The receiving task of one SNMP peer: it takes the bytes of the peer's datagrams and hands each
// complete message, without its outer SEQUENCE header, to the peer's client.
//
//   state 0  waits for 0x30
//   state 1  length octet: < 0x80 the length; 0x81 / 0x82 one or two length octets follow
//            (state 2, big-endian); 0x80 or more octets drop the message
//   state 3  the contents, kMaxContents bytes at most (a longer message is dropped)
//   state 4  after a whole message: the rest of the datagram is stray bytes
//   state 5  after a dropped message: the rest of the datagram is skipped
//
// A message lives in one datagram: the receiver starts afresh with each datagram, so that a
// message cut short (or a datagram longer than the server's receive buffer) never takes the bytes
// of the next one. Whatever a datagram holds besides one whole message is dropped with a debug
// line naming the peer.

#include <cstdint>
#include <string>
#include <vector>

#include "Drivers/Io/Eth/UdpClient.h"

class SnmpFramer : public UdpClient {
public:
    static constexpr std::uint32_t kMaxContents = 8500;

    // What the framer feeds.
    class Sink {
    public:
        virtual ~Sink() = default;
        // A whole message of a datagram that came from `peerPort`.
        virtual void OnSnmpMessage(const std::uint8_t* contents, std::uint32_t length,
                                   std::uint16_t peerPort) = 0;
        virtual void OnFramerOverflow() = 0;
    };

    SnmpFramer(const char* peerAddress, UdpServer* server, Sink& sink);
    ~SnmpFramer() override;

protected:
    void OnByte(std::uint8_t byte) override;
    void OnOverflow() override;
    void OnDatagramBegin(std::uint16_t port) override;
    void OnDatagramEnd() override;

private:
    void Deliver();
    // Ends the message under way (if any) and logs why, once per datagram.
    void Drop(const char* why);

    Sink& sink_;
    std::uint8_t state_ = 0;
    std::uint32_t length_ = 0;
    std::uint8_t lengthOctets_ = 0;
    std::vector<std::uint8_t> contents_;
    std::uint16_t datagramPort_ = 0;
    std::uint32_t strayBytes_ = 0;  // bytes of this datagram outside any message
    bool datagramLogged_ = false;
};
