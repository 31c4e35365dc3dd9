/*
 * Packs the notice into its 23 words and unpacks it again. Both directions go through one zeroed
 * 46-byte array, with the low byte first in each word.
 */
#include "Aplicativos/Interfaces/ManagerClientNotice.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kBytes = ManagerClientNotice::kWords * 2;
constexpr std::size_t kConnectedByte = 4;
constexpr std::size_t kAddressByte = 5;

}  // namespace

std::vector<std::uint16_t> ManagerClientNotice::ToWords() const {
    std::array<std::uint8_t, kBytes> bytes{};
    bytes[0] = static_cast<std::uint8_t>(clientId & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(clientId >> 8);
    bytes[2] = static_cast<std::uint8_t>(serverId & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(serverId >> 8);
    bytes[kConnectedByte] = connected;
    // An address longer than 39 characters is cut. At most bytes 5 to 43 are written and the array
    // starts zeroed, so the text always ends in a NUL.
    const std::size_t n = std::min(address.size(), kMaxAddressChars);
    std::copy_n(address.begin(), n, bytes.begin() + kAddressByte);
    std::vector<std::uint16_t> words(kWords);
    for (std::size_t i = 0; i < kWords; ++i)
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

bool ManagerClientNotice::FromWords(const std::uint16_t* words, std::size_t count,
                                    ManagerClientNotice& out) {
    if (words == nullptr || count < kWords) return false;
    std::array<std::uint8_t, kBytes> bytes{};
    for (std::size_t i = 0; i < kWords; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    // Words 0 and 1 already hold the ids low byte first, so they are taken whole.
    out.clientId = words[0];
    out.serverId = words[1];
    out.connected = bytes[kConnectedByte];
    const auto* first = bytes.data() + kAddressByte;
    const auto* last = first + kMaxAddressChars;
    // The address stops at its first NUL; with none in its 39 bytes, all 39 are taken.
    out.address.assign(first, std::find(first, last, std::uint8_t{0}));
    return true;
}
