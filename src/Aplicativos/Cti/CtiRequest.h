#pragma once
// The payload of one request to the exchange's CTI application, built as bytes at fixed offsets
// and sent as words (byte 2k is the low byte of word k). Every byte not written is zero.
//
// Text fields are fixed-size character arrays: at most size - 1 characters are copied (a longer
// text is cut and the cut is logged), the rest of the field stays zero.

#include <cstdint>
#include <vector>

class CtiRequest {
public:
    explicit CtiRequest(std::uint16_t words) : bytes_(static_cast<std::size_t>(words) * 2, 0) {}

    void PutByte(std::uint32_t offset, std::uint8_t value);
    void PutU16(std::uint32_t offset, std::uint16_t value);
    void PutU32(std::uint32_t offset, std::uint32_t value);
    // A null text leaves the field zero.
    void PutText(std::uint32_t offset, std::uint32_t size, const char* text);

    std::uint16_t Words() const { return static_cast<std::uint16_t>(bytes_.size() / 2); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint16_t> ToWords() const;

private:
    std::vector<std::uint8_t> bytes_;
};
