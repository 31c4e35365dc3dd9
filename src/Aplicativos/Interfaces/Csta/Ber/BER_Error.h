#pragma once
// The exception every BER decoder throws on input it cannot take. It never escapes a codec: the
// code that started the decode catches it and drops the value, the frame or the message.

#include <cstdint>

class BER_Error {
public:
    // A NULL whose length octet is not 0.
    static constexpr std::uint16_t kNullLength = 0;
    // An identifier that does not match the expected type.
    static constexpr std::uint16_t kTagMismatch = 1;
    // A length or contents that run past the bytes received or past the enclosing value.
    static constexpr std::uint16_t kTruncated = 2;
    // A tag number, a length or an INTEGER too large for its 32-bit field, or more than four
    // length octets.
    static constexpr std::uint16_t kOverflow = 3;
    // Constructed values nested deeper than BER_Buffer::kMaxNesting.
    static constexpr std::uint16_t kTooDeep = 4;
    // Contents that do not form a value of their type (an empty OBJECT IDENTIFIER, a UTCTime
    // with a non-digit, a dotted text that is not an object identifier).
    static constexpr std::uint16_t kBadContents = 5;
    // An encoding that would outgrow BER_Buffer::kMaxCapacity.
    static constexpr std::uint16_t kTooLarge = 6;

    explicit BER_Error(std::uint16_t c) : code(c) {}

    // The text of a code, for log lines.
    static const char* Describe(std::uint16_t code);

    std::uint16_t code;
};
