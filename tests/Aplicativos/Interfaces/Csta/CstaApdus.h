/*
 * Builds the APDUs a test client sends and parses one server answer back, all as byte vectors.
 * Every element goes through Tlv, and the other builders compose it: Seq, Digits, Called and
 * Connection wrap contents in fixed identifiers, while Number and Enumerated reuse Int and
 * overwrite its identifier octet. Invoke puts an invoke id, an opcode and an argument under [1],
 * and Aarq builds the association request that the canned AARE, ABRT and RLRQ/RLRE octets answer.
 * Read turns one server APDU into an Answer by its outer tag number, and Hex renders octets so
 * expectations can be compared as text.
 */
#pragma once
// Builders of the APDUs a CSTA client sends, and a reader of the server's answers, for the
// tests of the agent, the services and the server.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

namespace apdu {

using Bytes = std::vector<std::uint8_t>;

// Appends the parts in the order given; an empty list yields an empty vector.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One element: identifier octet(s) then the length then the contents.
inline Bytes Tlv(Bytes identifier, const Bytes& contents) {
    BER_Buffer b;
    b.PutBytes(contents.data(), static_cast<std::uint32_t>(contents.size()));
    BER_EncodeLength(b, static_cast<std::uint32_t>(contents.size()));
    b.PutBytes(identifier.data(), static_cast<std::uint32_t>(identifier.size()));
    return Bytes(b.Data(), b.Data() + b.Size());
}
inline Bytes Tlv(std::uint8_t identifier, const Bytes& contents) {
    return Tlv(Bytes{identifier}, contents);
}
inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// Same backward order as Tlv: BER_EncodeInteger writes length and contents, and the universal
// INTEGER identifier 0x02 is put last so it lands in front.
inline Bytes Int(std::int32_t v) {
    BER_Buffer b;
    BER_EncodeInteger(b, v);  // length and contents
    b.PutByte(0x02);
    return Bytes(b.Data(), b.Data() + b.Size());
}
inline Bytes Seq(std::initializer_list<Bytes> parts) {
    return Tlv(0x30, Cat(parts));
}

// DeviceID as dialling digits [0].
inline Bytes Digits(const std::string& s) {
    return Tlv(0x80, Text(s));
}
// DeviceID as a device number [1].
inline Bytes Number(std::int32_t n) {
    // Int's identifier is always its single first octet, so overwriting index 0 with the context
    // tag 0x81 keeps Int's length and minimal contents unchanged.
    Bytes i = Int(n);
    i[0] = 0x81;
    return i;
}
// ConnectionID [APPLICATION 11] { [2] call (4 octets), [0] digits }.
inline Bytes Connection(std::uint32_t call, const std::string& device) {
    // The call always takes four octets, most significant first, whatever its value; for example
    // 0x01020304 gives 01 02 03 04. An empty device leaves out the [0] digits entirely, so
    // Connection(9, "") holds only the [2] call.
    Bytes c = Tlv(
        0x82, Bytes{static_cast<std::uint8_t>(call >> 24), static_cast<std::uint8_t>(call >> 16),
                    static_cast<std::uint8_t>(call >> 8), static_cast<std::uint8_t>(call)});
    if (!device.empty()) c = Cat({c, Digits(device)});
    return Tlv(0x6B, c);
}
// CalledDeviceID [APPLICATION 2] { [0] digits }.
inline Bytes Called(const std::string& s) {
    return Tlv(0x62, Digits(s));
}
// MonitorCrossRefID [APPLICATION 21].
inline Bytes CrossRef(std::uint16_t id) {
    // The identifier takes two octets, high one first.
    return Tlv(0x55, Bytes{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)});
}
inline Bytes Enumerated(std::int32_t v) {
    Bytes i = Int(v);
    // Same trick as Number: Int's encoding with the identifier swapped for ENUMERATED (0x0A).
    i[0] = 0x0A;
    return i;
}

inline Bytes Invoke(std::int32_t invokeId, std::int32_t opcode, const Bytes& argument) {
    // Invoke id, then opcode, then the argument octets as given, all inside [1]; the argument is
    // not wrapped again.
    return Tlv(0xA1, Cat({Int(invokeId), Int(opcode), argument}));
}

// An AARQ with protocol version, application context and the authentication value
// { INTEGER type, OCTET STRING user, OCTET STRING password }.
inline Bytes Aarq(const std::string& user, const std::string& password,
                  std::int32_t associationType = 1) {
    // The version and application context are fixed octets; only the user, the password and the
    // association type (1 unless given) vary.
    const Bytes version = {0x80, 0x02, 0x07, 0x80};
    const Bytes context = Tlv(0xA1, Bytes{0x06, 0x07, 0x2B, 0x0C, 0x00, 0x81, 0x5A, 0x81, 0x48});
    const Bytes auth =
        Tlv(0xAC, Tlv(0xA2, Tlv(0xA0, Seq({Int(associationType), Tlv(0x04, Text(user)),
                                           Tlv(0x04, Text(password))}))));
    return Tlv(0x60, Cat({version, context, auth}));
}

inline const Bytes kAareAccepted = {
    0x61, 0x28, 0x80, 0x02, 0x07, 0x80, 0xA1, 0x09, 0x06, 0x07, 0x2B, 0x0C, 0x00, 0x81,
    0x5A, 0x81, 0x48, 0x82, 0x03, 0x02, 0x01, 0x00, 0x83, 0x05, 0x81, 0x03, 0x02, 0x01,
    0x00, 0xAA, 0x0B, 0xA2, 0x09, 0xA0, 0x07, 0x30, 0x05, 0x02, 0x03, 0x00, 0xFF, 0xFF};
// A copy of the accepted answer with only the octets at 21 and 28 changed; its total length and
// every other octet stay the same.
inline Bytes AareRefused() {
    Bytes b = kAareAccepted;
    b[21] = 0x02;
    b[28] = 0x0D;
    return b;
}
// The refusal of an AARQ whose password was not looked at: diagnostic no-reason-given.
inline Bytes AareHeld() {
    // Same two positions as AareRefused, with 0x01 at 28 instead of 0x0D.
    Bytes b = kAareAccepted;
    b[21] = 0x02;
    b[28] = 0x01;
    return b;
}
inline const Bytes kAbrt = {0x64, 0x03, 0x80, 0x01, 0x01};
inline const Bytes kRlrq = {0x62, 0x03, 0x80, 0x01, 0x00};
inline const Bytes kRlre = {0x63, 0x03, 0x80, 0x01, 0x00};

// One answer of the server, read back.
struct Answer {
    // kNone stays when the input is empty, when its tag number is none of 1 to 4, or when decoding
    // throws.
    enum Kind { kNone, kInvoke, kResult, kError, kReject } kind = kNone;
    std::int32_t invokeId = 0;
    std::int32_t opcode = 0;     // Invoke and ReturnResult
    // Holds the tag number of the failure element, not a decoded value.
    std::uint32_t category = 0;  // ReturnError: the universal failure [category]
    std::int32_t value = 0;      // ReturnError value, Reject problem
    bool generalProblem = false;
    // Everything left in the buffer after the opcode, so for a result it is the result element
    // alone.
    Bytes rest;  // the argument or result octets
};

// Reads the outer tag and length, then branches on the tag number. A BER_Error anywhere resets
// kind to kNone, but fields filled before the throw keep their values.
inline Answer Read(const Bytes& octets) {
    Answer a;
    if (octets.empty()) return a;
    try {
        BER_Buffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
        BER_Tag tag;
        BER_DecodeTag(tag, b);
        std::uint32_t length;
        BER_DecodeLength(length, b);
        // Decodes one INTEGER and discards its tag, so it does not check that the element really
        // is an INTEGER.
        auto integer = [&b]() {
            BER_Tag t;
            BER_DecodeTag(t, b);
            std::int32_t v;
            BER_DecodeInteger(v, b);
            return v;
        };
        // Takes every remaining octet, so anything after the wanted element ends up in rest.
        auto rest = [&b]() {
            const std::uint32_t n = b.Remaining();
            const std::uint8_t* p = b.Take(n);
            return Bytes(p, p + n);
        };
        switch (tag.number) {
            case 1:
                a.kind = Answer::kInvoke;
                a.invokeId = integer();
                a.opcode = integer();
                a.rest = rest();
                break;
            case 2: {
                a.kind = Answer::kResult;
                a.invokeId = integer();
                // A result nests the opcode and the result inside a sequence, whose tag and length
                // are skipped here before the opcode is read.
                BER_DecodeTag(tag, b);
                BER_DecodeLength(length, b);
                a.opcode = integer();
                a.rest = rest();
                break;
            }
            case 3: {
                a.kind = Answer::kError;
                a.invokeId = integer();
                // Skips the opcode so that the next tag read is the error's own element.
                integer();
                BER_DecodeTag(tag, b);
                a.category = tag.number;
                // For category 7 nothing after the tag is decoded and value stays 0.
                if (tag.number != 7) {
                    BER_DecodeInteger(a.value, b);
                }
                break;
            }
            case 4: {
                a.kind = Answer::kReject;
                BER_Tag t;
                BER_PeekTag(t, b);
                // A NULL (tag number 5) in place of the invoke id means no id was known, and this
                // is reported as -1.
                if (t.number == 5) {
                    BER_DecodeTag(t, b);
                    BER_DecodeNull(b);
                    a.invokeId = -1;
                } else {
                    a.invokeId = integer();
                }
                BER_DecodeTag(tag, b);
                // Tag number 0 marks a general problem; the problem code is decoded as an integer
                // either way.
                a.generalProblem = tag.number == 0;
                BER_DecodeInteger(a.value, b);
                break;
            }
            default:
                break;
        }
    } catch (const BER_Error&) {
        a.kind = Answer::kNone;
    }
    return a;
}

// Each octet becomes two uppercase hex digits, separated by single spaces with none at the end; an
// empty input gives an empty string.
inline std::string Hex(const Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t c : b) {
        if (!s.empty()) s += ' ';
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

}  // namespace apdu
