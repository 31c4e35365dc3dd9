#pragma once
// The parameter blocks that the console's methods write and read, built from the callers' values
// and checked before anything is written. Texts are bytes, two to a word, low byte first.
//
//   0x4000 trace, 0x4004 HDLC trace, 0x4005 link enabled   1 word: the switch
//   0x4000 of a tool server                                1 word: the TCP port
//   0x4001 password     the text (at most 15 characters) and a zero byte, (length + 2) / 2 words
//   0x4002 serial port  28 words: u32 speed (low word first), the port name in 50 bytes (at most
//                       49 characters, zero-filled), 2 zero bytes
//   0x4003 TCP link     28 words: u16 port, the address in 54 bytes (at most 53 characters,
//                       zero-filled)
//
// A value that does not fit is refused, never cut or wrapped: a port outside 1..65535, a speed
// of 0 or below, a switch outside 0..65535, a text longer than its field or holding a zero byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class RpcSettingBlocks {
public:
    static constexpr std::size_t kPasswordChars = 15;
    static constexpr std::size_t kComPortChars = 49;
    static constexpr std::size_t kAddressChars = 53;
    static constexpr std::uint16_t kLinkWords = 28;
    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65535;
    static constexpr int kMaxSwitch = 0xFFFF;

    static bool IsPort(int port) { return port >= kMinPort && port <= kMaxPort; }
    static bool IsSwitch(int value) { return value >= 0 && value <= kMaxSwitch; }
    // A dotted IPv4 address (four numbers 0..255) or a host name, within the address field
    // (HostText).
    static bool IsHostText(const std::string& text);

    static bool SwitchBlock(int value, std::vector<std::uint16_t>& out);
    static bool PortBlock(int port, std::vector<std::uint16_t>& out);
    static bool PasswordBlock(const std::string& password, std::vector<std::uint16_t>& out);
    // The name is checked for length only; whether it is a port of this machine is the caller's.
    static bool SerialBlock(const std::string& name, int speed, std::vector<std::uint16_t>& out);
    static bool EthernetBlock(const std::string& address, int port,
                              std::vector<std::uint16_t>& out);

    // The text stored from word `first` on, up to its first zero byte, the end of the block or
    // maxChars characters.
    static std::string Text(const std::vector<std::uint16_t>& block, std::size_t first,
                            std::size_t maxChars);

private:
    // Writes the text's bytes from word `first` on (the block must be long enough).
    static void PutText(const std::string& text, std::size_t first,
                        std::vector<std::uint16_t>& block);
    static bool HasZeroByte(const std::string& text);
};
