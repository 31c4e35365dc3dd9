#pragma once
// One FRM_CTI_EVENT record as the exchange sends it (byte offsets in the payload):
//   0 u32 call id   4 u16 device   6 u16 event type   8 u16 length   10 the event data
// The data handed on is what really arrived after the header, cut to the length field when that
// is shorter (the length counts bytes).

#include <cstdint>
#include <vector>

struct CtiEvent {
    static constexpr std::uint32_t kHeaderBytes = 10;

    // False when the payload is shorter than the header.
    static bool Read(const std::uint16_t* words, std::uint32_t count, CtiEvent& out);

    std::uint32_t callId = 0;
    std::uint16_t device = 0;
    std::uint16_t eventType = 0;
    std::uint16_t length = 0;  // as the exchange sent it
    std::vector<std::uint8_t> data;
};
