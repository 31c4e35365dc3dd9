#pragma once
// The golden encodings of the BER layer: one table, checked octet for octet by the unit tests and
// dumped by ber_vectors for the independent decoders (openssl asn1parse and pyasn1).

#include <cstdint>
#include <string>
#include <vector>

enum class BerKind {
    kInteger,           // number as i32, universal 2
    kInteger16,         // number as u16, zero-extended, universal 2
    kUnsigned,          // number as u32, universal 2
    kBoolean,           // number 0 or 1
    kEnumerated,        // number as u16, universal 10
    kOctetString,       // text
    kOctetLength,       // number octets (octet i = i mod 256); hex holds only the header
    kIA5String,         // text
    kObjectIdentifier,  // text encoded; decoded is the text read back
    kBitString,         // text of '0' and '1', bit 0 first
    kFlagString,        // text of '0' and '1' (its length picks the flag string) under [0]
    kNull,
    kUtcTime,        // text the expected UTCTime; decoded "sec min hour mday mon year"
    kTaggedInteger,  // number under [tagClass tagNumber] primitive
    kDeviceDigits,   // DeviceID with digits text
    kDeviceNumber,   // DeviceID with device number
    kSampleEvent,    // SampleEvent::Typical()
};

struct BerVector {
    const char* name;
    BerKind kind;
    std::int64_t number = 0;
    const char* text = "";
    const char* decoded = "";
    std::uint8_t tagClass = 0;
    std::uint32_t tagNumber = 0;
    const char* hex = "";
};

const std::vector<BerVector>& BerGoldenVectors();
const char* BerKindName(BerKind kind);

// Our encoding of the vector's value.
std::vector<std::uint8_t> EncodeVector(const BerVector& v);
// Decodes `octets` with our decoder as the vector's kind; an empty text when it gives the
// vector's value, else what went wrong.
std::string CheckDecodedVector(const BerVector& v, const std::vector<std::uint8_t>& octets);

std::vector<std::uint8_t> FromHex(const char* hex);
std::string ToHex(const std::uint8_t* bytes, std::size_t n);
