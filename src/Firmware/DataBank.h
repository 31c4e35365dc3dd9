#pragma once
// The parameter store's entry. By the key's range a request goes to the local store (the site
// INI file), to the remote store by message, or nowhere:
//
//   0x4000-0x7FFF                  local store "HD"
//   0x0000-0x3FFF, 0x8000-0xBFFF   kind 3 message from the application to 10007:
//                                  read 4 / clear 3 [app, key, 0, 0, 0], write 5 [app, key, n, 0,
//                                  data...]
//   0xC000-0xFFFF                  refused
//
// Every operation answers 0 when nothing was done. The firmware layer creates one DataBank,
// which creates the local store and deletes it with itself.

#include <cstdint>

class DataBank {
public:
    static constexpr std::uint16_t kRemoteStore = 10007;
    static constexpr std::uint16_t kRangeMask = 0xC000;
    static constexpr std::uint16_t kLocalRange = 0x4000;
    static constexpr std::uint16_t kRefusedRange = 0xC000;

    DataBank();
    ~DataBank();
    DataBank(const DataBank&) = delete;
    DataBank& operator=(const DataBank&) = delete;

    static int Read(std::uint16_t app, std::uint16_t key, std::uint16_t replyTo);
    static int Clear(std::uint16_t app, std::uint16_t key, std::uint16_t replyTo);
    static int Write(std::uint16_t app, std::uint16_t key, const std::uint16_t* data,
                     std::uint16_t words, std::uint16_t replyTo);
};
