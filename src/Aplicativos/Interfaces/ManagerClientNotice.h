#pragma once
// The notice every tool and CSTA client sends to the manager tool server (kind 11, code 100, to
// 10113) when it is created and when it ends, 23 words (46 bytes, two to a word, low byte
// first):
//
//   byte 0-1    client object id
//   byte 2-3    server object id
//   byte 4      1 connected, 0 gone
//   byte 5-44   peer address as dotted text, at most 39 characters, NUL-terminated
//   byte 45     0

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ManagerClientNotice {
    static constexpr std::size_t kWords = 23;
    static constexpr std::size_t kAddressBytes = 40;
    static constexpr std::size_t kMaxAddressChars = kAddressBytes - 1;

    std::uint16_t clientId = 0;
    std::uint16_t serverId = 0;
    std::uint8_t connected = 0;
    std::string address;

    std::vector<std::uint16_t> ToWords() const;
    // False when fewer than kWords words are given.
    static bool FromWords(const std::uint16_t* words, std::size_t count, ManagerClientNotice& out);
};
