/*
 * Provides the primitive pieces every BER type builds on: identifier octets, length octets, and
 * INTEGER, string, UTCTime and NULL contents. Each contents encoder writes its octets before its
 * length, because the buffer grows toward the front. So a caller writes contents, then length,
 * then the identifier. Contents decoders expect the caller to have already read the identifier and
 * start at the length. Every read goes through BER_Buffer, so running past the data throws
 * kTruncated.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

#include <cstring>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

namespace {

// Octets of a tag number of 32 bits in base 128, and of the identifier in front of them.
constexpr std::uint32_t kMaxTagOctets = 6;
// Octets of a long-form length: the 0x80 + n octet and at most four length octets.
constexpr std::uint32_t kMaxLengthOctets = 4;
// The first identifier octet's low bits that announce a tag number in the following octets.
constexpr std::uint8_t kHighTagNumber = 0x1F;
// The length octet of the indefinite form.
constexpr std::uint8_t kIndefiniteLength = 0x80;
// Contents octets of an INTEGER of 32 bits, and of an unsigned one with its leading 00.
constexpr std::uint32_t kIntegerOctets = 4;

std::uint8_t IdentifierOctet(std::uint8_t cls, bool constructed, std::uint32_t low) {
    // The class goes to the top two bits and the constructed flag to bit 5. Example: context class
    // 2, primitive, low 0x1F gives 9F.
    return static_cast<std::uint8_t>(((cls & 0x03) << 6) | (constructed ? 0x20 : 0x00) | low);
}

// The minimal two's-complement octets of v, written in front of what is in the buffer; returns
// how many were written.
std::uint32_t PutMinimalInteger(BER_Buffer& buffer, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    std::uint8_t octets[kIntegerOctets] = {
        static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
        static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    std::uint32_t first = 0;
    // Drops a leading octet while it only repeats the sign of the next one; at least one octet
    // always remains. Example: 128 is 00 00 00 80, loses two 00 octets and stops at 00 80, since
    // 80 alone would read as -128.
    while (first < kIntegerOctets - 1) {
        const bool nextHigh = (octets[first + 1] & 0x80) != 0;
        if ((octets[first] == 0x00 && !nextHigh) || (octets[first] == 0xFF && nextHigh))
            ++first;
        else
            break;
    }
    const std::uint32_t n = kIntegerOctets - first;
    buffer.PutBytes(octets + first, n);
    return n;
}

// Reads two ASCII digits at `at` and advances past them. Fewer than two characters left, or a
// non-digit, throws kBadContents.
int TwoDigits(const std::uint8_t* text, std::uint32_t length, std::uint32_t& at) {
    if (length - at < 2) throw BER_Error(BER_Error::kBadContents);
    const std::uint8_t hi = text[at];
    const std::uint8_t lo = text[at + 1];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9') throw BER_Error(BER_Error::kBadContents);
    at += 2;
    return (hi - '0') * 10 + (lo - '0');
}

void PutTwoDigits(char* out, int value) {
    // Keeps only the last two digits, so 2024 becomes 24; a negative remainder is moved back into
    // 0 to 99.
    value %= 100;
    if (value < 0) value += 100;
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void BER_EncodeTag(BER_Buffer& buffer, std::uint8_t cls, bool constructed, std::uint32_t number) {
    // 31 is the escape value, so only numbers up to 30 fit in the single octet.
    if (number < kHighTagNumber) {
        buffer.PutByte(IdentifierOctet(cls, constructed, number));
        return;
    }
    // Filled from the end. The lowest seven bits go last with bit 7 clear, and each higher group
    // goes in front with bit 7 set. The identifier with 0x1F goes in front of all. Example: 200
    // gives 48, then 81, then 9F.
    std::uint8_t octets[kMaxTagOctets];
    std::uint32_t first = kMaxTagOctets;
    octets[--first] = static_cast<std::uint8_t>(number & 0x7F);
    number >>= 7;
    while (number != 0) {
        octets[--first] = static_cast<std::uint8_t>(0x80 | (number & 0x7F));
        number >>= 7;
    }
    octets[--first] = IdentifierOctet(cls, constructed, kHighTagNumber);
    buffer.PutBytes(octets + first, kMaxTagOctets - first);
}

void BER_DecodeTag(BER_Tag& tag, BER_Buffer& buffer) {
    const std::uint8_t first = buffer.GetByte();
    tag.cls = static_cast<std::uint8_t>(first >> 6);
    tag.constructed = (first & 0x20) != 0;
    std::uint32_t number = first & kHighTagNumber;
    if (number == kHighTagNumber) {
        number = 0;
        std::uint8_t octet;
        do {
            octet = buffer.GetByte();
            // Checked before shifting, because a larger number would lose its top bits in the next
            // 7-bit shift.
            if (number > (0xFFFFFFFFu >> 7)) throw BER_Error(BER_Error::kOverflow);
            number = (number << 7) | (octet & 0x7F);
        } while ((octet & 0x80) != 0);
    }
    tag.number = number;
}

void BER_PeekTag(BER_Tag& tag, BER_Buffer& buffer) {
    const std::uint32_t at = buffer.Position();
    BER_DecodeTag(tag, buffer);
    // The saved position is behind the cursor and within the limit, so MoveTo always accepts it.
    buffer.MoveTo(at);
}

void BER_EncodeLength(BER_Buffer& buffer, std::uint32_t length) {
    if (length < 0x80) {
        buffer.PutByte(static_cast<std::uint8_t>(length));
        return;
    }
    // Length octets are stored while walking down from the end, then the 0x80 + n octet goes in
    // front. Example: 256 stores 00, then 01, then 82.
    std::uint8_t octets[kMaxLengthOctets + 1];
    std::uint32_t first = kMaxLengthOctets + 1;
    while (length != 0) {
        octets[--first] = static_cast<std::uint8_t>(length);
        length >>= 8;
    }
    const std::uint32_t n = kMaxLengthOctets + 1 - first;
    octets[--first] = static_cast<std::uint8_t>(0x80 | n);
    buffer.PutBytes(octets + first, n + 1);
}

void BER_DecodeLength(std::uint32_t& length, BER_Buffer& buffer, bool* indefinite) {
    const std::uint8_t first = buffer.GetByte();
    if (indefinite != nullptr) *indefinite = first == kIndefiniteLength;
    std::uint32_t value;
    if (first < 0x80) {
        value = first;
    } else if (first == kIndefiniteLength) {
        value = 0;
    } else {
        const std::uint32_t n = first & 0x7F;
        // More than four length octets cannot fit a 32-bit length.
        if (n > kMaxLengthOctets) throw BER_Error(BER_Error::kOverflow);
        value = 0;
        for (std::uint32_t i = 0; i < n; ++i)
            value = (value << 8) | buffer.GetByte();
    }
    // Checked here, so callers can Take(length) right away. The indefinite form reads as 0 and
    // always passes.
    if (value > buffer.Remaining()) throw BER_Error(BER_Error::kTruncated);
    length = value;
}

void BER_EncodeSequenceTag(BER_Buffer& buffer) {
    buffer.PutByte(IdentifierOctet(BER_Tag::kUniversal, true, kBerSequence));
}

BER_Tag BER_SkipElement(BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    // With the indefinite form the length reads as 0, so only the identifier and the 80 octet are
    // consumed.
    buffer.Skip(length);
    return tag;
}

void BER_EncodeInteger(BER_Buffer& buffer, std::int32_t value) {
    // Contents first, then their count as the length: -129 becomes 02 FF 7F.
    BER_EncodeLength(buffer, PutMinimalInteger(buffer, value));
}

void BER_EncodeInteger16(BER_Buffer& buffer, std::uint16_t value) {
    BER_EncodeInteger(buffer, static_cast<std::int32_t>(value));
}

void BER_EncodeUnsigned(BER_Buffer& buffer, std::uint32_t value) {
    // With bit 31 clear the value is a nonnegative int32 and takes the minimal path. Otherwise
    // five octets are needed, and the leading 00 keeps the value positive.
    if ((value & 0x80000000u) == 0) {
        BER_EncodeInteger(buffer, static_cast<std::int32_t>(value));
        return;
    }
    const std::uint8_t octets[kIntegerOctets + 1] = {
        0x00, static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    buffer.PutBytes(octets, kIntegerOctets + 1);
    BER_EncodeLength(buffer, kIntegerOctets + 1);
}

void BER_DecodeInteger(std::int32_t& value, BER_Buffer& buffer) {
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    // Taken before the checks, so the cursor is already past the whole contents when kOverflow is
    // thrown.
    const std::uint8_t* p = buffer.Take(length);
    if (length == 0) {
        value = 0;
        return;
    }
    const bool negative = (p[0] & 0x80) != 0;
    const std::uint8_t extension = negative ? 0xFF : 0x00;
    // Octets that only repeat the sign carry nothing.
    while (length > kIntegerOctets && p[0] == extension) {
        ++p;
        --length;
    }
    // After stripping, at most four octets may remain, and the first one's top bit must still
    // match the original sign. Example: in 00 80 00 00 00 the 00 is stripped, but 80 then looks
    // negative, so 2^31 throws kOverflow.
    if (length > kIntegerOctets || ((p[0] & 0x80) != 0) != negative)
        throw BER_Error(BER_Error::kOverflow);
    // Starting from all ones sign-extends negatives: FF 7F shifts into FFFFFF7F, which is -129.
    std::uint32_t v = negative ? 0xFFFFFFFFu : 0u;
    for (std::uint32_t i = 0; i < length; ++i)
        v = (v << 8) | p[i];
    value = static_cast<std::int32_t>(v);
}

void BER_DecodeInteger16(std::uint16_t& value, BER_Buffer& buffer) {
    std::int32_t v;
    BER_DecodeInteger(v, buffer);
    // Only the low 16 bits are kept: 70000 reads as 4464, and -1 as 65535.
    value = static_cast<std::uint16_t>(v);
}

void BER_DecodeUnsigned(std::uint32_t& value, BER_Buffer& buffer) {
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    const std::uint8_t* p = buffer.Take(length);
    // Only zero octets are dropped and no sign is checked, so 80 00 00 00 reads as 2147483648;
    // empty contents read as 0.
    while (length > kIntegerOctets && p[0] == 0x00) {
        ++p;
        --length;
    }
    if (length > kIntegerOctets) throw BER_Error(BER_Error::kOverflow);
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        v = (v << 8) | p[i];
    value = v;
}

void BER_EncodeString(BER_Buffer& buffer, const char* text) {
    BER_EncodeString(buffer, text,
                     text == nullptr ? 0 : static_cast<std::uint32_t>(std::strlen(text)));
}

void BER_EncodeString(BER_Buffer& buffer, const char* text, std::uint32_t n) {
    // A null text is written as an empty string. PutBytes returns before touching the pointer when
    // n is 0.
    if (text == nullptr) n = 0;
    buffer.PutBytes(reinterpret_cast<const std::uint8_t*>(text), n);
    BER_EncodeLength(buffer, n);
}

void BER_DecodeString(std::string& text, BER_Buffer& buffer) {
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    const std::uint8_t* p = buffer.Take(length);
    // The octets are copied as they are, zero bytes included.
    text.assign(reinterpret_cast<const char*>(p), length);
}

void BER_EncodeUTCTime(BER_Buffer& buffer, const std::tm& time) {
    char text[kUtcTimeLength];
    // The century is dropped (tm_year 124, the year 2024, is written as "24"), and tm_mon is
    // shifted to 1 to 12.
    PutTwoDigits(text, time.tm_year + 1900);
    PutTwoDigits(text + 2, time.tm_mon + 1);
    PutTwoDigits(text + 4, time.tm_mday);
    PutTwoDigits(text + 6, time.tm_hour);
    PutTwoDigits(text + 8, time.tm_min);
    PutTwoDigits(text + 10, time.tm_sec);
    text[12] = 'Z';
    // The 13 characters carry no terminator, so the length is passed explicitly. The universal 23
    // identifier then goes in front of the length.
    BER_EncodeString(buffer, text, kUtcTimeLength);
    BER_EncodeTag(buffer, BER_Tag::kUniversal, false, kBerUTCTime);
}

void BER_DecodeUTCTime(std::tm& time, BER_Buffer& buffer) {
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    const std::uint8_t* text = buffer.Take(length);
    // Checked after Take, so an overlong value has already been skipped when the throw happens.
    if (length > kMaxUtcTimeLength) throw BER_Error(BER_Error::kBadContents);
    std::uint32_t at = 0;
    // Two-digit years below 38 are in the 2000s.
    const int yy = TwoDigits(text, length, at);
    const int month = TwoDigits(text, length, at);
    const int day = TwoDigits(text, length, at);
    const int hours = TwoDigits(text, length, at);
    const int minutes = TwoDigits(text, length, at);
    // Seconds are optional; when they are missing, the caller's tm_sec is kept.
    int seconds = time.tm_sec;
    if (at < length && text[at] != '+' && text[at] != '-' && text[at] != 'Z')
        seconds = TwoDigits(text, length, at);
    int offsetHours = 0;
    int offsetMinutes = 0;
    if (at < length) {
        const std::uint8_t zone = text[at++];
        if (zone == '+' || zone == '-') {
            // The time is local; "+hhmm" is ahead of UTC, so it is taken off.
            const int sign = zone == '-' ? 1 : -1;
            offsetHours = sign * TwoDigits(text, length, at);
            offsetMinutes = sign * TwoDigits(text, length, at);
        } else if (zone != 'Z') {
            throw BER_Error(BER_Error::kBadContents);
        }
    }
    // Example: yy 37 gives tm_year 137 (2037), and yy 38 gives 38 (1938).
    time.tm_year = yy < 38 ? yy + 100 : yy;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    // Offsets are added without normalising, so "2401150100+0200" gives tm_hour -1. The fields may
    // therefore fall outside their usual ranges.
    time.tm_hour = hours + offsetHours;
    time.tm_min = minutes + offsetMinutes;
    time.tm_sec = seconds;
}

void BER_EncodeNull(BER_Buffer& buffer) {
    // Writes only the length octet; the caller puts the identifier in front, as BER_EncodeNullType
    // does.
    buffer.PutByte(0x00);
}

void BER_DecodeNull(BER_Buffer& buffer) {
    // Reads only the length octet, after the caller has read the identifier; a NULL has no
    // contents to skip.
    if (buffer.GetByte() != 0x00) throw BER_Error(BER_Error::kNullLength);
}

void BER_EncodeNullType(BER_Buffer& buffer) {
    BER_EncodeNull(buffer);
    BER_EncodeTag(buffer, BER_Tag::kUniversal, false, kBerNull);
}
