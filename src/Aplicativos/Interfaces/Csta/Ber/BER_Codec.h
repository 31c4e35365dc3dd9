#pragma once
// Identifier octets, length octets and the contents of INTEGER, character string, UTCTime and
// NULL values. Encoders write in front of what the buffer holds (see BER_Buffer); decoders read
// at the cursor and throw BER_Error on anything they cannot take.
//
// Identifier octets:
//   number < 31:   | class (2 bits) | constructed (1) | number (5) |
//   number >= 31:  | class | constructed | 1 1 1 1 1 |  then the number in base 128, most
//                  significant group first, bit 7 set on every group but the last
//                  (context, primitive, 200 -> 9F 81 48)
// Length octets:
//   < 128:         one octet                          (127 -> 7F)
//   otherwise:     0x80 + n, then n octets (1 to 4), most significant first
//                                                     (128 -> 81 80, 256 -> 82 01 00)
//   0x80 alone (the indefinite form) reads as length 0.
// INTEGER contents: the minimal two's-complement form, most significant octet first
//   (0 -> 00, 127 -> 7F, 128 -> 00 80, -1 -> FF, -128 -> 80, -129 -> FF 7F).
// UTCTime contents: "YYMMDDhhmmssZ" (13 characters).

#include <cstdint>
#include <ctime>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Tag.h"

// Tag numbers of the universal class used by the console.
constexpr std::uint32_t kBerBoolean = 1;
constexpr std::uint32_t kBerInteger = 2;
constexpr std::uint32_t kBerBitString = 3;
constexpr std::uint32_t kBerOctetString = 4;
constexpr std::uint32_t kBerNull = 5;
constexpr std::uint32_t kBerObjectIdentifier = 6;
constexpr std::uint32_t kBerExternal = 8;
constexpr std::uint32_t kBerEnumerated = 10;
constexpr std::uint32_t kBerSequence = 16;
constexpr std::uint32_t kBerIA5String = 22;
constexpr std::uint32_t kBerUTCTime = 23;

// Characters of the UTCTime text written by BER_EncodeUTCTime, and the most that
// BER_DecodeUTCTime takes ("YYMMDDhhmmss+hhmm").
constexpr std::uint32_t kUtcTimeLength = 13;
constexpr std::uint32_t kMaxUtcTimeLength = 17;

// ---- identifiers and lengths
void BER_EncodeTag(BER_Buffer& buffer, std::uint8_t cls, bool constructed, std::uint32_t number);
void BER_DecodeTag(BER_Tag& tag, BER_Buffer& buffer);
// As BER_DecodeTag, leaving the cursor where it was.
void BER_PeekTag(BER_Tag& tag, BER_Buffer& buffer);
void BER_EncodeLength(BER_Buffer& buffer, std::uint32_t length);
// Throws when the length runs past what is left to read. `indefinite`, when given, tells whether
// the length was the indefinite form (read as 0).
void BER_DecodeLength(std::uint32_t& length, BER_Buffer& buffer, bool* indefinite = nullptr);
// The identifier of a SEQUENCE (0x30).
void BER_EncodeSequenceTag(BER_Buffer& buffer);
// Reads one whole element (identifier, length, contents) and drops it; returns its identifier.
BER_Tag BER_SkipElement(BER_Buffer& buffer);

// ---- INTEGER contents and length
void BER_EncodeInteger(BER_Buffer& buffer, std::int32_t value);
// The u16 is zero-extended first: 65535 -> 03 00 FF FF.
void BER_EncodeInteger16(BER_Buffer& buffer, std::uint16_t value);
// Unsigned 32-bit quantities (Counter, Gauge, TimeTicks): 4294967295 -> 05 00 FF FF FF FF.
void BER_EncodeUnsigned(BER_Buffer& buffer, std::uint32_t value);
// Contents longer than four octets are taken when the leading octets only repeat the sign;
// otherwise BER_Error kOverflow. Empty contents read as 0.
void BER_DecodeInteger(std::int32_t& value, BER_Buffer& buffer);
// The low 16 bits of the decoded 32-bit value.
void BER_DecodeInteger16(std::uint16_t& value, BER_Buffer& buffer);
// The contents as an unsigned number of at most 32 bits (leading zero octets dropped); a peer
// that leaves out the leading 00 of a value with bit 31 set is understood.
void BER_DecodeUnsigned(std::uint32_t& value, BER_Buffer& buffer);

// ---- character strings: contents and length
void BER_EncodeString(BER_Buffer& buffer, const char* text);
void BER_EncodeString(BER_Buffer& buffer, const char* text, std::uint32_t n);
void BER_DecodeString(std::string& text, BER_Buffer& buffer);

// ---- UTCTime. The record's fields used: tm_sec, tm_min, tm_hour, tm_mday, tm_mon (0 to 11),
// tm_year (years since 1900). The encoder writes the identifier too (universal 23); the decoder
// expects the caller to have read it.
void BER_EncodeUTCTime(BER_Buffer& buffer, const std::tm& time);
void BER_DecodeUTCTime(std::tm& time, BER_Buffer& buffer);

// ---- NULL
// Contents of a NULL: the length octet 00.
void BER_EncodeNull(BER_Buffer& buffer);
// Throws BER_Error kNullLength when the length octet is not 0.
void BER_DecodeNull(BER_Buffer& buffer);
// A whole NULL: 05 00.
void BER_EncodeNullType(BER_Buffer& buffer);
