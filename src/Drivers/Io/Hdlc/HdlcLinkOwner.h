#pragma once
// What an HDLC-like link framer tells the object that owns it. The callbacks run on the
// framer's worker thread and must not block for long: the reader reads nothing meanwhile.

#include <cstdint>

class HdlcLinkOwner {
public:
    virtual ~HdlcLinkOwner() = default;
    // A connected link was reset, or the line under the link (the TCP connection, the serial
    // port) failed, connected or not: nothing more can come on it. `cause` says why in a few words
    // of the log (a text that lives as long as the program).
    virtual void OnLinkLost(const char* /*cause*/) {}
    // The serial link came up (once per connection).
    virtual void OnLinkUp() {}
    // A keep-alive poll of the exchange while the TCP link is up.
    virtual void OnLinkSync() {}
    // One whole message: its code and its words.
    virtual void OnLinkMessage(std::uint16_t /*code*/, const std::uint16_t* /*words*/,
                               std::uint16_t /*count*/) {}
};
