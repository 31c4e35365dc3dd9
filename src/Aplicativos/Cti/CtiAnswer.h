#pragma once
// The exchange's generic answer FRM_CTI_RSP (byte offsets in the payload):
//   0 u32 status: 0 = done, otherwise the universal-failure category to answer the client with
//   4 u8  the value that goes with that category
//   8 u16 the device whose events will report the outcome
// An answer shorter than the 10 bytes of the record is not complete; its fields read as 0.

#include <cstdint>

struct CtiAnswer {
    static constexpr std::uint32_t kBytes = 10;

    explicit CtiAnswer(const std::uint16_t* words, std::uint32_t count);

    bool complete = false;

    std::uint32_t status = 0;
    std::uint8_t value = 0;
    std::uint16_t device = 0;
};
