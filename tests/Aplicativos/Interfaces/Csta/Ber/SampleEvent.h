/*
 * Builds and reads the sample event's BER form by hand with the codec's primitive calls.
 * EncodeSampleEvent writes the fields from last to first, each value before its length and tag,
 * because the buffer puts later writes in front. A SEQUENCE's length is SizeSince the offset taken
 * before its contents. DecodeSampleEvent walks the same fields from front to back, and Expect
 * throws kTagMismatch at the first unexpected tag. Typical() supplies the one value that the
 * golden vector, the dump and the check all use.
 */
#pragma once
// An 80-byte structure shaped like a CSTA event report (a SEQUENCE of a few tagged integers and
// strings with a nested SEQUENCE), encoded and decoded with the BER layer the way the CSTA types
// are. Shared by the codec's tests, its vector dump and its benchmark.
//
//   SampleEvent ::= SEQUENCE {
//       invokeId   INTEGER,
//       operation  INTEGER,
//       crossRef   [APPLICATION 21] IMPLICIT OCTET STRING,      -- 2 octets
//       connection [APPLICATION 11] IMPLICIT SEQUENCE {
//           call   [2] IMPLICIT OCTET STRING,                   -- 4 octets
//           device [0] IMPLICIT IA5String },
//       calling    [0] IMPLICIT IA5String,
//       called     [1] IMPLICIT IA5String,
//       state      [APPLICATION 14] IMPLICIT ENUMERATED,
//       cause      ENUMERATED,
//       correlator OCTET STRING }

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

struct SampleEvent {
    std::int32_t invokeId = 0;
    std::int32_t operation = 0;
    // Sent as exactly two big-endian content octets under [APPLICATION 21].
    std::uint16_t crossRef = 0;
    // Sent as four big-endian content octets under [2]; decoding accepts up to four.
    std::uint32_t callId = 0;
    std::string device;
    std::string calling;
    std::string called;
    std::uint16_t state = 0;
    std::uint16_t cause = 0;
    std::string correlator;

    // Compares every field, so a decode must reproduce Typical() exactly to pass the check.
    bool operator==(const SampleEvent&) const = default;

    // Encodes to 80 octets: 30 4E followed by 78 content octets.
    static SampleEvent Typical() {
        SampleEvent e;
        e.invokeId = 300;
        e.operation = 21;
        e.crossRef = 0x0107;
        e.callId = 0x00010203;
        e.device = "2001";
        e.calling = "5511999990000";
        e.called = "2002";
        e.state = 3;
        e.cause = 22;
        e.correlator = "corr-0001-abcdefghijklmn";
        return e;
    }
};

inline void EncodeSampleEvent(BER_Buffer& b, const SampleEvent& e) {
    // The outer SEQUENCE's length is every octet written since this offset, 78 for Typical().
    const std::uint32_t start = b.Size();
    b.PutBytes(reinterpret_cast<const std::uint8_t*>(e.correlator.data()),
               static_cast<std::uint32_t>(e.correlator.size()));
    BER_EncodeLength(b, static_cast<std::uint32_t>(e.correlator.size()));
    BER_EncodeTag(b, BER_Tag::kUniversal, false, kBerOctetString);
    BER_EncodeInteger16(b, e.cause);
    BER_EncodeTag(b, BER_Tag::kUniversal, false, kBerEnumerated);
    BER_EncodeInteger16(b, e.state);
    BER_EncodeTag(b, BER_Tag::kApplication, false, 14);
    BER_EncodeString(b, e.called.c_str(), static_cast<std::uint32_t>(e.called.size()));
    BER_EncodeTag(b, BER_Tag::kContext, false, 1);
    BER_EncodeString(b, e.calling.c_str(), static_cast<std::uint32_t>(e.calling.size()));
    BER_EncodeTag(b, BER_Tag::kContext, false, 0);

    // The connection's length is everything written from here: 6 octets for [2] plus 6 for the
    // device, 12 for Typical().
    const std::uint32_t connection = b.Size();
    BER_EncodeString(b, e.device.c_str(), static_cast<std::uint32_t>(e.device.size()));
    BER_EncodeTag(b, BER_Tag::kContext, false, 0);
    // Big-endian split, so 0x00010203 gives 00 01 02 03.
    const std::uint8_t call[4] = {
        static_cast<std::uint8_t>(e.callId >> 24), static_cast<std::uint8_t>(e.callId >> 16),
        static_cast<std::uint8_t>(e.callId >> 8), static_cast<std::uint8_t>(e.callId)};
    b.PutBytes(call, 4);
    BER_EncodeLength(b, 4);
    BER_EncodeTag(b, BER_Tag::kContext, false, 2);
    BER_EncodeLength(b, b.SizeSince(connection));
    // The constructed flag makes APPLICATION 11 encode as 6B.
    BER_EncodeTag(b, BER_Tag::kApplication, true, 11);

    // 0x0107 gives 01 07.
    const std::uint8_t ref[2] = {static_cast<std::uint8_t>(e.crossRef >> 8),
                                 static_cast<std::uint8_t>(e.crossRef)};
    b.PutBytes(ref, 2);
    BER_EncodeLength(b, 2);
    BER_EncodeTag(b, BER_Tag::kApplication, false, 21);
    BER_EncodeInteger(b, e.operation);
    BER_EncodeTag(b, BER_Tag::kUniversal, false, kBerInteger);
    BER_EncodeInteger(b, e.invokeId);
    BER_EncodeTag(b, BER_Tag::kUniversal, false, kBerInteger);
    BER_EncodeLength(b, b.SizeSince(start));
    // Written last so that the SEQUENCE tag leads the encoding.
    BER_EncodeSequenceTag(b);
}

namespace sample_event_detail {
// Reads one tag and throws when its class, constructed flag or number differs from the ones asked
// for.
inline void Expect(BER_Buffer& b, std::uint8_t cls, bool cons, std::uint32_t number) {
    BER_Tag tag;
    BER_DecodeTag(tag, b);
    if (!tag.Is(cls, cons, number)) throw BER_Error(BER_Error::kTagMismatch);
}
}  // namespace sample_event_detail

inline void DecodeSampleEvent(SampleEvent& e, BER_Buffer& b) {
    using sample_event_detail::Expect;
    Expect(b, BER_Tag::kUniversal, true, kBerSequence);
    BER_SequenceReader outer;
    outer.Begin(b);
    Expect(b, BER_Tag::kUniversal, false, kBerInteger);
    BER_DecodeInteger(e.invokeId, b);
    Expect(b, BER_Tag::kUniversal, false, kBerInteger);
    BER_DecodeInteger(e.operation, b);
    Expect(b, BER_Tag::kApplication, false, 21);
    std::uint32_t length;
    BER_DecodeLength(length, b);
    const std::uint8_t* ref = b.Take(length);
    // Consumes the whole content but keeps only its first two octets; content shorter than two
    // octets gives 0.
    e.crossRef = length >= 2 ? static_cast<std::uint16_t>((ref[0] << 8) | ref[1]) : 0;
    Expect(b, BER_Tag::kApplication, true, 11);
    {
        BER_SequenceReader connection;
        connection.Begin(b);
        Expect(b, BER_Tag::kContext, false, 2);
        BER_DecodeLength(length, b);
        // More than four octets cannot fit a 32-bit callId, so decoding stops with kOverflow.
        if (length > 4) throw BER_Error(BER_Error::kOverflow);
        const std::uint8_t* call = b.Take(length);
        e.callId = 0;
        // Octets fold in big-endian order, so 00 01 02 03 gives 0x00010203; a zero length leaves
        // 0.
        for (std::uint32_t i = 0; i < length; ++i)
            e.callId = (e.callId << 8) | call[i];
        Expect(b, BER_Tag::kContext, false, 0);
        BER_DecodeString(e.device, b);
    }
    Expect(b, BER_Tag::kContext, false, 0);
    BER_DecodeString(e.calling, b);
    Expect(b, BER_Tag::kContext, false, 1);
    BER_DecodeString(e.called, b);
    Expect(b, BER_Tag::kApplication, false, 14);
    BER_DecodeInteger16(e.state, b);
    Expect(b, BER_Tag::kUniversal, false, kBerEnumerated);
    BER_DecodeInteger16(e.cause, b);
    Expect(b, BER_Tag::kUniversal, false, kBerOctetString);
    BER_DecodeString(e.correlator, b);
}
