/*
 * Holds the golden BER table and the round trip around it. EncodeVector turns a vector's value
 * into octets with the codec, CheckDecodedVector reads octets back with the codec and reports the
 * first disagreement as text, and FromHex and ToHex convert between the table's spaced hex and
 * octets. Both directions switch on BerKind with one case per kind. The helpers in the anonymous
 * namespace (bit text, time fields, octet patterns, fixed-size flag strings) serve both
 * directions, so a value is rebuilt the same way for encoding and for checking. Several cases
 * write a value before its tag; the expected hex shows the buffer puts each later write in front
 * of the earlier ones.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BerVectors.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "Aplicativos/Interfaces/Csta/Ber/BER_BitString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Boolean.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Enumerated.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_FlagString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5String.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Integer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetString.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Ber/SampleEvent.h"

namespace {

using K = BerKind;

// The golden table. FromHex skips the spaces in each hex text. Worked cases: 128 needs "00 80"
// because a lone 80 would read as -128. Context tag [200] is 9F followed by 200 = 1*128 + 72,
// written "81 48". The OID arcs 1.3 join as 40*1 + 3 = 0x2B, and arc 218 becomes "81 5A". Length
// 600 = 0x258 takes the long form "82 02 58". "bits 21" has three content octets with 3 unused
// bits. UTCTime fields follow std::tm, so "04" is year 104 and January is month 0.
const std::vector<BerVector> kVectors = {
    // INTEGER at the edges of each length.
    {.name = "int 0", .kind = K::kInteger, .number = 0, .hex = "02 01 00"},
    {.name = "int 1", .kind = K::kInteger, .number = 1, .hex = "02 01 01"},
    {.name = "int -1", .kind = K::kInteger, .number = -1, .hex = "02 01 FF"},
    {.name = "int 127", .kind = K::kInteger, .number = 127, .hex = "02 01 7F"},
    {.name = "int 128", .kind = K::kInteger, .number = 128, .hex = "02 02 00 80"},
    {.name = "int -128", .kind = K::kInteger, .number = -128, .hex = "02 01 80"},
    {.name = "int -129", .kind = K::kInteger, .number = -129, .hex = "02 02 FF 7F"},
    {.name = "int 255", .kind = K::kInteger, .number = 255, .hex = "02 02 00 FF"},
    {.name = "int 256", .kind = K::kInteger, .number = 256, .hex = "02 02 01 00"},
    {.name = "int 32767", .kind = K::kInteger, .number = 32767, .hex = "02 02 7F FF"},
    {.name = "int -32768", .kind = K::kInteger, .number = -32768, .hex = "02 02 80 00"},
    {.name = "int 65535", .kind = K::kInteger, .number = 65535, .hex = "02 03 00 FF FF"},
    {.name = "int 8388608", .kind = K::kInteger, .number = 8388608, .hex = "02 04 00 80 00 00"},
    {.name = "int -8388609", .kind = K::kInteger, .number = -8388609, .hex = "02 04 FF 7F FF FF"},
    {.name = "int max", .kind = K::kInteger, .number = 2147483647, .hex = "02 04 7F FF FF FF"},
    {.name = "int min", .kind = K::kInteger, .number = -2147483648LL, .hex = "02 04 80 00 00 00"},
    {.name = "u16 65535", .kind = K::kInteger16, .number = 65535, .hex = "02 03 00 FF FF"},
    {.name = "u16 0", .kind = K::kInteger16, .number = 0, .hex = "02 01 00"},
    {.name = "u16 32768", .kind = K::kInteger16, .number = 32768, .hex = "02 03 00 80 00"},
    {.name = "u32 0", .kind = K::kUnsigned, .number = 0, .hex = "02 01 00"},
    {.name = "u32 2147483647",
     .kind = K::kUnsigned,
     .number = 2147483647,
     .hex = "02 04 7F FF FF FF"},
    {.name = "u32 2147483648",
     .kind = K::kUnsigned,
     .number = 2147483648LL,
     .hex = "02 05 00 80 00 00 00"},
    {.name = "u32 max",
     .kind = K::kUnsigned,
     .number = 4294967295LL,
     .hex = "02 05 00 FF FF FF FF"},
    // BOOLEAN, ENUMERATED, NULL.
    {.name = "true", .kind = K::kBoolean, .number = 1, .hex = "01 01 FF"},
    {.name = "false", .kind = K::kBoolean, .number = 0, .hex = "01 01 00"},
    {.name = "enumerated 22", .kind = K::kEnumerated, .number = 22, .hex = "0A 01 16"},
    {.name = "enumerated 200", .kind = K::kEnumerated, .number = 200, .hex = "0A 02 00 C8"},
    {.name = "null", .kind = K::kNull, .hex = "05 00"},
    // Strings.
    {.name = "octets empty", .kind = K::kOctetString, .text = "", .hex = "04 00"},
    {.name = "octets text", .kind = K::kOctetString, .text = "2001", .hex = "04 04 32 30 30 31"},
    {.name = "ia5 digits", .kind = K::kIA5String, .text = "5511", .hex = "16 04 35 35 31 31"},
    {.name = "ia5 empty", .kind = K::kIA5String, .text = "", .hex = "16 00"},
    // Lengths at the edges of each form (only the identifier and length octets are given).
    {.name = "length 127", .kind = K::kOctetLength, .number = 127, .hex = "04 7F"},
    {.name = "length 128", .kind = K::kOctetLength, .number = 128, .hex = "04 81 80"},
    {.name = "length 255", .kind = K::kOctetLength, .number = 255, .hex = "04 81 FF"},
    {.name = "length 256", .kind = K::kOctetLength, .number = 256, .hex = "04 82 01 00"},
    {.name = "length 600", .kind = K::kOctetLength, .number = 600, .hex = "04 82 02 58"},
    {.name = "length 65535", .kind = K::kOctetLength, .number = 65535, .hex = "04 82 FF FF"},
    {.name = "length 65536", .kind = K::kOctetLength, .number = 65536, .hex = "04 83 01 00 00"},
    // Tag numbers around the one-octet limit and beyond.
    {.name = "tag [30]",
     .kind = K::kTaggedInteger,
     .number = 5,
     .tagClass = 2,
     .tagNumber = 30,
     .hex = "9E 01 05"},
    {.name = "tag [31]",
     .kind = K::kTaggedInteger,
     .number = 5,
     .tagClass = 2,
     .tagNumber = 31,
     .hex = "9F 1F 01 05"},
    {.name = "tag [127]",
     .kind = K::kTaggedInteger,
     .number = 5,
     .tagClass = 2,
     .tagNumber = 127,
     .hex = "9F 7F 01 05"},
    {.name = "tag [128]",
     .kind = K::kTaggedInteger,
     .number = 5,
     .tagClass = 2,
     .tagNumber = 128,
     .hex = "9F 81 00 01 05"},
    {.name = "tag [200]",
     .kind = K::kTaggedInteger,
     .number = 7,
     .tagClass = 2,
     .tagNumber = 200,
     .hex = "9F 81 48 01 07"},
    {.name = "tag [APPLICATION 16383]",
     .kind = K::kTaggedInteger,
     .number = 1,
     .tagClass = 1,
     .tagNumber = 16383,
     .hex = "5F FF 7F 01 01"},
    {.name = "tag [PRIVATE 16384]",
     .kind = K::kTaggedInteger,
     .number = 1,
     .tagClass = 3,
     .tagNumber = 16384,
     .hex = "DF 81 80 00 01 01"},
    {.name = "tag [2^28]",
     .kind = K::kTaggedInteger,
     .number = 1,
     .tagClass = 2,
     .tagNumber = 268435456,
     .hex = "9F 81 80 80 80 00 01 01"},
    // OBJECT IDENTIFIER: the application context, the SNMP tree, large arcs, the three roots.
    {.name = "oid csta context",
     .kind = K::kObjectIdentifier,
     .text = "1.3.12.0.218.200",
     .decoded = "iso.3.12.0.218.200",
     .hex = "06 07 2B 0C 00 81 5A 81 48"},
    {.name = "oid csta context named",
     .kind = K::kObjectIdentifier,
     .text = "iso.3.12.0.218.200",
     .decoded = "iso.3.12.0.218.200",
     .hex = "06 07 2B 0C 00 81 5A 81 48"},
    {.name = "oid snmp",
     .kind = K::kObjectIdentifier,
     .text = "iso.3.6.1",
     .decoded = "iso.3.6.1",
     .hex = "06 03 2B 06 01"},
    {.name = "oid enterprise 500",
     .kind = K::kObjectIdentifier,
     .text = "iso.3.6.1.4.1.500.2",
     .decoded = "iso.3.6.1.4.1.500.2",
     .hex = "06 08 2B 06 01 04 01 83 74 02"},
    {.name = "oid 2.1",
     .kind = K::kObjectIdentifier,
     .text = "2.1",
     .decoded = "joint-iso-ccitt.1",
     .hex = "06 01 51"},
    {.name = "oid ccitt",
     .kind = K::kObjectIdentifier,
     .text = "0.9.2342",
     .decoded = "ccitt.9.2342",
     .hex = "06 03 09 92 26"},
    {.name = "oid 2.999",
     .kind = K::kObjectIdentifier,
     .text = "2.999.3",
     .decoded = "joint-iso-ccitt.999.3",
     .hex = "06 03 88 37 03"},
    {.name = "oid 32-bit arc",
     .kind = K::kObjectIdentifier,
     .text = "1.3.6.1.4294967295",
     .decoded = "iso.3.6.1.4294967295",
     .hex = "06 08 2B 06 01 8F FF FF FF 7F"},
    {.name = "oid 2^32 arc",
     .kind = K::kObjectIdentifier,
     .text = "1.2.4294967296",
     .decoded = "iso.2.4294967296",
     .hex = "06 06 2A 90 80 80 80 00"},
    {.name = "oid 64-bit arc",
     .kind = K::kObjectIdentifier,
     .text = "1.2.18446744073709551615",
     .decoded = "iso.2.18446744073709551615",
     .hex = "06 0B 2A 81 FF FF FF FF FF FF FF FF 7F"},
    // BIT STRING forms: whole octets, unused bits, empty.
    {.name = "bits 1", .kind = K::kBitString, .text = "1", .hex = "03 02 07 80"},
    {.name = "bits 8", .kind = K::kBitString, .text = "10100101", .hex = "03 02 00 A5"},
    {.name = "bits 9", .kind = K::kBitString, .text = "000000001", .hex = "03 03 07 00 80"},
    {.name = "bits 21",
     .kind = K::kBitString,
     .text = "110000000000000000011",
     .hex = "03 04 03 C0 00 18"},
    {.name = "bits none", .kind = K::kBitString, .text = "", .hex = "03 01 00"},
    {.name = "flags 14", .kind = K::kFlagString, .text = "10000000000001", .hex = "80 03 02 80 04"},
    {.name = "flags 8", .kind = K::kFlagString, .text = "00000001", .hex = "80 02 00 01"},
    {.name = "flags 6", .kind = K::kFlagString, .text = "111111", .hex = "80 02 02 FC"},
    {.name = "flags 2", .kind = K::kFlagString, .text = "01", .hex = "80 02 06 40"},
    {.name = "flags 7", .kind = K::kFlagString, .text = "0000000", .hex = "80 02 01 00"},
    // UTCTime.
    {.name = "utc 2004",
     .kind = K::kUtcTime,
     .text = "040102030405Z",
     .decoded = "5 4 3 2 0 104",
     .hex = "17 0D 30 34 30 31 30 32 30 33 30 34 30 35 5A"},
    {.name = "utc 1999",
     .kind = K::kUtcTime,
     .text = "991231235959Z",
     .decoded = "59 59 23 31 11 99",
     .hex = "17 0D 39 39 31 32 33 31 32 33 35 39 35 39 5A"},
    {.name = "utc 2037",
     .kind = K::kUtcTime,
     .text = "370101000000Z",
     .decoded = "0 0 0 1 0 137",
     .hex = "17 0D 33 37 30 31 30 31 30 30 30 30 30 30 5A"},
    // DeviceID: digits as [0], the device number as [1].
    {.name = "device digits", .kind = K::kDeviceDigits, .text = "2001", .hex = "80 04 32 30 30 31"},
    {.name = "device 301", .kind = K::kDeviceNumber, .number = 301, .hex = "81 02 01 2D"},
    {.name = "device 65534", .kind = K::kDeviceNumber, .number = 65534, .hex = "81 03 00 FF FE"},
    // The event-like structure of the benchmark.
    {.name = "sample event",
     .kind = K::kSampleEvent,
     .hex = "30 4E 02 02 01 2C 02 01 15 55 02 01 07 6B 0C 82 04 00 01 02 03 80 04 32 30 30 31 "
            "80 0D 35 35 31 31 39 39 39 39 39 30 30 30 30 81 04 32 30 30 32 4E 01 03 0A 01 16 "
            "04 18 63 6F 72 72 2D 30 30 30 31 2D 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E"},
};

// Turns a text of '0' and '1' into bools in order; any character other than '1' counts as false,
// and an empty text gives no bits.
std::vector<bool> Bits(const char* text) {
    std::vector<bool> bits;
    for (const char* p = text; *p != '\0'; ++p)
        bits.push_back(*p == '1');
    return bits;
}

// Reads six integers in the order "sec min hour mday mon year" into a std::tm; any field sscanf
// fails to read keeps the zero from t{}, since the parse result is not checked.
std::tm TimeOf(const char* fields) {
    std::tm t{};
    std::sscanf(fields, "%d %d %d %d %d %d", &t.tm_sec, &t.tm_min, &t.tm_hour, &t.tm_mday,
                &t.tm_mon, &t.tm_year);
    return t;
}

// Makes n octets where octet i is i mod 256 through the truncating cast, so octet 256 is 0 again;
// EncodeVector and CheckDecodedVector both call it, so the content agrees without being stored in
// the table.
std::vector<std::uint8_t> Pattern(std::int64_t n) {
    std::vector<std::uint8_t> octets(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < octets.size(); ++i)
        octets[i] = static_cast<std::uint8_t>(i);
    return octets;
}

// BER_FlagString's size is a template argument, so the caller maps the run-time bit count to one
// of the instantiated sizes; bits past N are dropped, and flags past the bit count stay as
// BER_FlagString constructs them.
template <std::uint32_t N>
void EncodeFlags(BER_Buffer& b, const std::vector<bool>& bits) {
    BER_FlagString<N> flags;
    for (std::uint32_t i = 0; i < N && i < bits.size(); ++i)
        flags.flags[i] = bits[i];
    Encode(b, flags);
}

// Decodes a flag string of size N and returns every element of flags.flags as a vector, for
// comparison with the bits of the vector's text.
template <std::uint32_t N>
std::vector<bool> DecodeFlags(BER_Buffer& b) {
    BER_FlagString<N> flags;
    Decode(flags, b);
    return std::vector<bool>(flags.flags.begin(), flags.flags.end());
}

// Prints a std::tm in the same "sec min hour mday mon year" order that TimeOf reads, so a decoded
// time can be compared with the vector's decoded text as a string.
std::string Describe(const std::tm& t) {
    char text[96];
    std::snprintf(text, sizeof(text), "%d %d %d %d %d %d", t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday,
                  t.tm_mon, t.tm_year);
    return text;
}

// Returns an empty text when the values are equal, else a "decoded X, expected Y" message; the two
// types need == between them and stream output.
template <typename T, typename U>
std::string Compare(const T& got, const U& want) {
    if (got == want) return "";
    std::ostringstream out;
    out << "decoded " << got << ", expected " << want;
    return out.str();
}

}  // namespace

// Returns the one static table by reference, so callers share it without a copy.
const std::vector<BerVector>& BerGoldenVectors() {
    return kVectors;
}

// Gives the name used in the dump's "kind" field; "?" is reached only for a value outside the
// enumerators.
const char* BerKindName(BerKind kind) {
    switch (kind) {
        case K::kInteger:
            return "integer";
        case K::kInteger16:
            return "integer16";
        case K::kUnsigned:
            return "unsigned";
        case K::kBoolean:
            return "boolean";
        case K::kEnumerated:
            return "enumerated";
        case K::kOctetString:
            return "octets";
        case K::kOctetLength:
            return "octet-length";
        case K::kIA5String:
            return "ia5";
        case K::kObjectIdentifier:
            return "oid";
        case K::kBitString:
            return "bits";
        case K::kFlagString:
            return "flags";
        case K::kNull:
            return "null";
        case K::kUtcTime:
            return "utctime";
        case K::kTaggedInteger:
            return "tagged-integer";
        case K::kDeviceDigits:
            return "device-digits";
        case K::kDeviceNumber:
            return "device-number";
        case K::kSampleEvent:
            return "sample-event";
    }
    return "?";
}

// Each case builds the codec object for the kind, fills it from number, text or decoded, and
// encodes it into a fresh buffer; the buffer's bytes are copied out at the end.
std::vector<std::uint8_t> EncodeVector(const BerVector& v) {
    BER_Buffer b;
    switch (v.kind) {
        case K::kInteger: {
            BER_Integer i;
            // number is narrowed to i32; the table's int entries all lie between -2147483648 and
            // 2147483647.
            i.Set(static_cast<std::int32_t>(v.number));
            Encode(b, i);
            break;
        }
        case K::kInteger16: {
            BER_Integer i;
            // Passing a u16 makes 32768 encode with a leading 00 octet, as 02 03 00 80 00.
            i.Set(static_cast<std::uint16_t>(v.number));
            Encode(b, i);
            break;
        }
        case K::kUnsigned:
            // BER_EncodeUnsigned leaves length and content, and the tag written next lands in
            // front of them. 2147483648 takes five content octets, 00 80 00 00 00, because its top
            // bit is set.
            BER_EncodeUnsigned(b, static_cast<std::uint32_t>(v.number));
            BER_EncodeTag(b, BER_Tag::kUniversal, false, kBerInteger);
            break;
        case K::kBoolean: {
            BER_Boolean x;
            x.Set(static_cast<std::uint8_t>(v.number));
            Encode(b, x);
            break;
        }
        case K::kEnumerated: {
            BER_Enumerated e;
            e.Set(static_cast<std::uint32_t>(v.number));
            Encode(b, e);
            break;
        }
        case K::kOctetString: {
            BER_OctetString s;
            s.SetText(v.text);
            Encode(b, s);
            break;
        }
        case K::kOctetLength: {
            // The content octets come from Pattern, the same generator CheckDecodedVector uses to
            // check them.
            const auto octets = Pattern(v.number);
            BER_OctetString s;
            s.Set(static_cast<std::uint32_t>(octets.size()), octets.data());
            Encode(b, s);
            break;
        }
        case K::kIA5String: {
            BER_IA5String s;
            s.Set(v.text);
            Encode(b, s);
            break;
        }
        case K::kObjectIdentifier: {
            BER_ObjectIdentifier o;
            o.Set(v.text);
            Encode(b, o);
            break;
        }
        case K::kBitString: {
            const auto bits = Bits(v.text);
            // std::vector<bool> is packed and gives no bool pointer, so the bits are copied into a
            // plain bool array for Set; the extra element keeps the array from being empty when
            // the text is empty.
            std::unique_ptr<bool[]> flags(new bool[bits.size() + 1]);
            for (std::size_t i = 0; i < bits.size(); ++i)
                flags[i] = bits[i];
            BER_BitString s;
            s.value.Set(flags.get(), static_cast<std::uint32_t>(bits.size()));
            Encode(b, s);
            break;
        }
        case K::kFlagString: {
            const auto bits = Bits(v.text);
            // Only the bit counts used in the table are instantiated; any other count skips the
            // flag string, so only the tag below is written.
            switch (bits.size()) {
                case 14:
                    EncodeFlags<14>(b, bits);
                    break;
                case 8:
                    EncodeFlags<8>(b, bits);
                    break;
                case 6:
                    EncodeFlags<6>(b, bits);
                    break;
                case 2:
                    EncodeFlags<2>(b, bits);
                    break;
                case 7:
                    EncodeFlags<7>(b, bits);
                    break;
                default:
                    break;
            }
            // The context [0] tag is written after the flag string's length and content so that it
            // lands in front, giving 80 as the first octet.
            BER_EncodeTag(b, BER_Tag::kContext, false, 0);
            break;
        }
        case K::kNull:
            BER_EncodeNullType(b);
            break;
        case K::kUtcTime:
            // The UTCTime is encoded from the decoded fields; text is the string the encoding must
            // carry, spelled out octet by octet in the hex.
            BER_EncodeUTCTime(b, TimeOf(v.decoded));
            break;
        case K::kTaggedInteger: {
            BER_Integer i;
            // The tag is set before the value and replaces INTEGER's universal tag with [tagClass
            // tagNumber] in primitive form. For example, context 31 does not fit in the first
            // octet, so it becomes 9F 1F.
            i.SetTag(v.tagClass, false, v.tagNumber);
            i.Set(static_cast<std::int32_t>(v.number));
            Encode(b, i);
            break;
        }
        case K::kDeviceDigits: {
            DeviceID d;
            d.SetText(v.text);
            Encode(b, d);
            break;
        }
        case K::kDeviceNumber: {
            DeviceID d;
            // The u16 device number goes under [1]; 301 = 0x012D gives 81 02 01 2D.
            d.SetNumber(static_cast<std::uint16_t>(v.number));
            Encode(b, d);
            break;
        }
        case K::kSampleEvent:
            EncodeSampleEvent(b, SampleEvent::Typical());
            break;
    }
    return std::vector<std::uint8_t>(b.Data(), b.Data() + b.Size());
}

// Decodes through a buffer over the given octets and returns an empty text on a match, else the
// first disagreement found.
std::string CheckDecodedVector(const BerVector& v, const std::vector<std::uint8_t>& octets) {
    BER_Buffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
    std::string why;
    switch (v.kind) {
        case K::kInteger:
        case K::kInteger16: {
            BER_Integer i;
            Decode(i, b);
            std::int64_t want = v.number;
            // Both integer kinds read back through Get and compare as 64-bit values against the
            // table's number.
            why = Compare(static_cast<std::int64_t>(i.Get()), want);
            break;
        }
        case K::kUnsigned: {
            BER_Tag tag;
            // The tag is read off and not checked; BER_DecodeUnsigned then starts from the length.
            BER_DecodeTag(tag, b);
            std::uint32_t u;
            BER_DecodeUnsigned(u, b);
            why = Compare(static_cast<std::int64_t>(u), v.number);
            break;
        }
        case K::kBoolean: {
            BER_Boolean x;
            Decode(x, b);
            why = Compare(static_cast<int>(x.Get()), static_cast<int>(v.number));
            break;
        }
        case K::kEnumerated: {
            BER_Enumerated e;
            Decode(e, b);
            why = Compare(static_cast<std::int64_t>(e.Get()), v.number);
            break;
        }
        case K::kOctetString: {
            BER_OctetString s;
            Decode(s, b);
            why = Compare(std::string(s.Text()), std::string(v.text));
            break;
        }
        case K::kOctetLength: {
            BER_OctetString s;
            Decode(s, b);
            // The expected content is rebuilt with Pattern, and both the length and every octet
            // must agree.
            const auto want = Pattern(v.number);
            if (s.value.Length() != want.size() ||
                !std::equal(want.begin(), want.end(), s.value.Data()))
                why = "octets differ";
            break;
        }
        case K::kIA5String: {
            BER_IA5String s;
            Decode(s, b);
            why = Compare(std::string(s.Text()), std::string(v.text));
            break;
        }
        case K::kObjectIdentifier: {
            BER_ObjectIdentifier o;
            Decode(o, b);
            why = Compare(std::string(o.Text()), std::string(v.decoded));
            break;
        }
        case K::kBitString: {
            BER_BitString s;
            Decode(s, b);
            const auto want = Bits(v.text);
            std::string got;
            // The bit count is the content octets times 8 minus the unused bits, so "bits 21"
            // gives 3*8 - 3 = 21 and "bits none" gives 0.
            for (std::uint32_t i = 0; i < 8 * s.value.ByteCount() - s.value.UnusedBits(); ++i)
                got += s.value.Bit(i) ? '1' : '0';
            why = Compare(got, std::string(v.text));
            break;
        }
        case K::kFlagString: {
            BER_Tag tag;
            // The [0] tag is read and not checked; the text's length picks the flag string size,
            // as on the encoding side.
            BER_DecodeTag(tag, b);
            std::vector<bool> got;
            switch (std::string(v.text).size()) {
                case 14:
                    got = DecodeFlags<14>(b);
                    break;
                case 8:
                    got = DecodeFlags<8>(b);
                    break;
                case 6:
                    got = DecodeFlags<6>(b);
                    break;
                case 2:
                    got = DecodeFlags<2>(b);
                    break;
                case 7:
                    got = DecodeFlags<7>(b);
                    break;
                default:
                    break;
            }
            if (got != Bits(v.text)) why = "flags differ";
            break;
        }
        case K::kNull: {
            BER_Tag tag;
            BER_DecodeTag(tag, b);
            BER_DecodeNull(b);
            // NULL is the only kind here that checks its tag: universal, primitive, number
            // kBerNull.
            if (!tag.Is(BER_Tag::kUniversal, false, kBerNull)) why = "not a NULL";
            break;
        }
        case K::kUtcTime: {
            BER_Tag tag;
            BER_DecodeTag(tag, b);
            std::tm t{};
            BER_DecodeUTCTime(t, b);
            // Years and months come back in std::tm terms; for example, 370101000000Z reads as "0
            // 0 0 1 0 137".
            why = Compare(Describe(t), std::string(v.decoded));
            break;
        }
        case K::kTaggedInteger: {
            BER_Integer i;
            // The vector's tag is set before decoding, matching the tag the encoding side set.
            i.SetTag(v.tagClass, false, v.tagNumber);
            Decode(i, b);
            why = Compare(static_cast<std::int64_t>(i.Get()), v.number);
            break;
        }
        case K::kDeviceDigits: {
            DeviceID d;
            Decode(d, b);
            why = Compare(std::string(d.Text()), std::string(v.text));
            break;
        }
        case K::kDeviceNumber: {
            DeviceID d;
            Decode(d, b);
            why = Compare(static_cast<std::int64_t>(d.deviceNumber), v.number);
            break;
        }
        case K::kSampleEvent: {
            SampleEvent e;
            DecodeSampleEvent(e, b);
            // Uses SampleEvent's defaulted ==, so every field must match Typical().
            if (!(e == SampleEvent::Typical())) why = "sample event differs";
            break;
        }
    }
    // Checked only after the value matched; without it, a correct value followed by extra octets
    // would pass.
    if (why.empty() && !b.AtEnd()) why = "octets left after the value";
    return why;
}

// Accepts hex digits in either case and skips every other character, so "02 01 FF" and "0201ff"
// both give 02 01 FF. Digits pair high then low, and a final unpaired digit is dropped.
std::vector<std::uint8_t> FromHex(const char* hex) {
    std::vector<std::uint8_t> octets;
    int high = -1;
    for (const char* p = hex; *p != '\0'; ++p) {
        if (!std::isxdigit(static_cast<unsigned char>(*p))) continue;
        const int digit = std::isdigit(static_cast<unsigned char>(*p))
                              ? *p - '0'
                              : std::toupper(static_cast<unsigned char>(*p)) - 'A' + 10;
        if (high < 0) {
            high = digit;
        } else {
            octets.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return octets;
}

// Writes uppercase pairs separated by single spaces, the table's own format, so an encoding can be
// compared with a vector's hex text as a string; n of 0 gives an empty text.
std::string ToHex(const std::uint8_t* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}
