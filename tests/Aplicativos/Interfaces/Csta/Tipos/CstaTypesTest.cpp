// The CSTA types and the private data: the golden table both ways, and the refusals of the
// decoders.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BerVectors.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CallingDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaVectors.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ForwardParameter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MediaCallCharacteristics.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorCrossRefID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorFilter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateEnterprise.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SubjectDeviceID.h"

namespace {

// Renders the octets a buffer holds in the ToHex form, so a written buffer can be compared with
// Normal of a table string.
std::string Hex(const BER_Buffer& b) {
    return ToHex(b.Data(), b.Size());
}

// Passes a table string through FromHex and back through ToHex, so a comparison with Hex depends
// only on the octets and not on how the table string spaces or writes them.
std::string Normal(const char* hex) {
    const auto octets = FromHex(hex);
    return ToHex(octets.data(), octets.size());
}

// Holds the octets a test decodes and a BER_Buffer over them; octets is declared before buffer, so
// it is already filled when buffer is built from its data() and size().
struct Input {
    explicit Input(const char* hex)
        : octets(FromHex(hex)), buffer(octets.data(), static_cast<std::uint32_t>(octets.size())) {}
    std::vector<std::uint8_t> octets;
    BER_Buffer buffer;
};

// "general N", "invoke N", "ber N" or "ok" for what decoding `hex` with `decode` gives.
std::string Outcome(const char* hex, const std::function<void(BER_Buffer&)>& decode) {
    // A throw stops the decode at once; only the kind of error and its number come back. A
    // CstaRejectProblem reports its general part whenever that is not kNone, and its invoke part
    // otherwise.
    Input in(hex);
    try {
        decode(in.buffer);
    } catch (const CstaRejectProblem& p) {
        return p.generalProblem != CstaRejectProblem::kNone
                   ? "general " + std::to_string(p.generalProblem)
                   : "invoke " + std::to_string(p.invokeProblem);
    } catch (const BER_Error& e) {
        return "ber " + std::to_string(e.code);
    }
    return "ok";
}

// Each call of the returned function decodes into a fresh default T and drops it, so Outcome sees
// only whether Decode threw and with what.
template <typename T>
std::function<void(BER_Buffer&)> Decoder() {
    return [](BER_Buffer& b) {
        T value;
        Decode(value, b);
    };
}

// Entries with no encode hold octets only the decoders read and are skipped. For the rest the
// written octets must equal the table's, and where a reencode is given, reading them back and
// writing again must give the same octets.
TEST(CstaGoldenVectors, EncodeToTheirOctetsAndDecodeBackToTheSameValue) {
    for (const CstaVector& v : CstaGoldenVectors()) {
        if (!v.encode) continue;
        BER_Buffer b;
        v.encode(b);
        EXPECT_EQ(Hex(b), Normal(v.hex)) << v.name;
        if (!v.reencode) continue;
        // in is built over the octets encode just wrote, not over the table string, so the
        // reencode reads exactly our own encoding.
        BER_Buffer in(b.Data(), b.Size());
        BER_Buffer again;
        v.reencode(in, again);
        EXPECT_EQ(Hex(again), Hex(b)) << v.name;
        // Shows the reencode's decoder took every octet that was written, leaving nothing behind
        // in the input.
        EXPECT_TRUE(in.AtEnd()) << v.name;
    }
}

TEST(CstaDeviceIdentifiers, TaggedDeviceIdentifierDecoderRefusals) {
    struct Case {
        const char* hex;
        const char* outcome;
        const char* why;
    };
    // A wrong identifier at either level, outer or inner, gives invoke problem 3; a NULL with
    // contents and an outer element with nothing inside fail in the BER layer instead, with codes
    // 0 and 2.
    const Case cases[] = {
        {"61 03 82 01 00", "invoke 3", "inner [2]"},
        {"61 03 86 01 00", "invoke 3", "inner [6]"},
        {"61 02 A7 00", "invoke 3", "inner [7] constructed"},
        {"61 03 41 01 00", "invoke 3", "inner element of another class"},
        {"62 02 87 00", "invoke 3", "called device where the calling one is expected"},
        {"41 02 87 00", "invoke 3", "primitive outer identifier"},
        {"61 03 87 01 00", "ber 0", "NULL with a length"},
        {"61 00", "ber 2", "no inner element"},
        {"61 02 87 00", "ok", "not known"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(c.hex, Decoder<CallingDeviceID>()), c.outcome) << c.why;
}

TEST(CstaDeviceIdentifiers, DialingNumberClearsTheNullMarks) {
    // Both null marks are set before the dialing number, and the expected octets hold only the [0]
    // digits alternative with the four characters of 2001.
    SubjectDeviceID d;
    d.notKnown = true;
    d.notRequired = true;
    d.SetDialingNumber("2001");
    EXPECT_FALSE(d.notKnown);
    EXPECT_FALSE(d.notRequired);
    EXPECT_TRUE(d.IsSet());
    BER_Buffer b;
    Encode(b, d);
    EXPECT_EQ(Hex(b), "63 06 80 04 32 30 30 31");
}

TEST(CstaConnections, DecoderTakesShortCallsAndRefusesLongOnes) {
    {
        // A call shorter than four octets fills the low end of the value: 0A 0B 0C reads as
        // 0x000A0B0C. With no device element the device stays unset.
        Input in("6B 05 82 03 0A 0B 0C");
        ConnectionID c;
        Decode(c, in.buffer);
        EXPECT_EQ(c.call, 0x000A0B0Cu);
        EXPECT_FALSE(c.device.IsSet());
    }
    struct Case {
        const char* hex;
        const char* outcome;
        const char* why;
    };
    // A call longer than four octets, an empty element or an outer identifier other than 6B gives
    // invoke 3; a wrong device alternative gives general 2, and device digits running past the
    // value fail in the BER layer.
    const Case cases[] = {
        {"6B 07 82 05 01 02 03 04 05", "invoke 3", "call of 5 octets"},
        {"6B 00", "invoke 3", "empty contents"},
        {"4B 02 82 00", "invoke 3", "primitive identifier"},
        {"6C 06 82 04 00 00 00 01", "invoke 3", "another application number"},
        {"6B 08 82 04 00 00 00 01 82 00", "ok", "a second call element replaces the first"},
        {"6B 08 82 04 00 00 00 01 85 00", "general 2", "device alternative [5]"},
        {"6B 08 82 04 00 00 00 01 A0 00", "general 2", "constructed device digits"},
        {"6B 09 82 04 00 00 00 01 80 05 31", "ber 2", "device digits run past the value"},
        {"6B 09 80 01 31 82 04 00 00 00 01", "ok", "device first ends the reading"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(c.hex, Decoder<ConnectionID>()), c.outcome) << c.why;
}

TEST(CstaConnections, DeviceBeforeTheCallLeavesTheCallAbsent) {
    // The device comes first here and reading stops after it: the later call element is passed
    // over, the call stays kNoCall and the buffer still reaches its end.
    Input in("6B 09 80 01 31 82 04 00 00 00 01");
    ConnectionID c;
    Decode(c, in.buffer);
    EXPECT_EQ(c.call, ConnectionID::kNoCall);
    EXPECT_STREQ(c.device.Text(), "1");
    EXPECT_TRUE(in.buffer.AtEnd());
}

TEST(CstaConnections, IsSetByAnyOfItsParts) {
    // Any one of call, dynamicID or device is enough for IsSet; a default-built connection has
    // none of them.
    ConnectionID c;
    EXPECT_FALSE(c.IsSet());
    c.call = 1;
    EXPECT_TRUE(c.IsSet());
    ConnectionID d;
    d.dynamicID.SetText("x");
    EXPECT_TRUE(d.IsSet());
    ConnectionID e;
    e.device.SetNumber(5);
    EXPECT_TRUE(e.IsSet());
}

TEST(CstaMonitoring, CrossReferenceValueFromItsOctets) {
    struct Case {
        const char* hex;
        std::uint16_t value;
    };
    // Contents of up to two octets are read big-endian and none gives 0; of three octets only the
    // first two count, so 01 02 03 gives 0x0102.
    const Case cases[] = {
        {"55 00", 0}, {"55 01 07", 7}, {"55 02 01 07", 0x0107}, {"55 03 01 02 03", 0x0102}};
    for (const Case& c : cases) {
        Input in(c.hex);
        MonitorCrossRefID m;
        Decode(m, in.buffer);
        EXPECT_EQ(m.Value(), c.value) << c.hex;
    }
    // An OCTET STRING identifier in place of the application one is refused as general 2.
    EXPECT_EQ(Outcome("04 01 07", Decoder<MonitorCrossRefID>()), "general 2");
}

TEST(CstaMonitoring, FilterDecoderTakesAnyOrderAndRefusesOtherElements) {
    // Elements arrive as private [4], maintenance [3] and call [0], out of the order the encoder
    // writes them; maintenance contents 06 C0 leave two bits, both set, so flags 0 and 1 become
    // true, and [4] with FF sets privateFilter.
    Input in("30 0A 84 01 FF 83 02 06 C0 80 01 00");
    MonitorFilter f;
    f.call.flags[3] = true;
    Decode(f, in.buffer);
    EXPECT_TRUE(f.privateFilter);
    EXPECT_TRUE(f.maintenance.flags[0]);
    EXPECT_TRUE(f.maintenance.flags[1]);
    EXPECT_FALSE(f.feature.flags[0]);
    struct Case {
        const char* hex;
        const char* outcome;
        const char* why;
    };
    // Any element other than the known primitive context tags is refused as general 2, and so is a
    // SET in place of the SEQUENCE, while an empty SEQUENCE decodes.
    const Case cases[] = {
        {"30 03 86 01 00", "general 2", "element [6]"},
        {"30 02 A0 00", "general 2", "constructed element"},
        {"30 04 40 02 00 00", "general 2", "element of another class"},
        {"31 00", "general 2", "a SET"},
        {"30 00", "ok", "no element at all"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(c.hex, Decoder<MonitorFilter>()), c.outcome) << c.why;
}

TEST(CstaMedia, StreamIdentifierWithAnotherIdentifierIsRefused) {
    // The first input carries the stream identifier under 16 instead of the 04 the encoder writes,
    // and the second holds only an empty 04 with no media class; both give general 2.
    EXPECT_EQ(Outcome("30 06 03 02 03 80 16 00", Decoder<MediaCallCharacteristics>()), "general 2");
    EXPECT_EQ(Outcome("30 02 04 00", Decoder<MediaCallCharacteristics>()), "general 2");
    MediaCallCharacteristics m;
    // In these checks only flags[0] of the media class makes the characteristics count as set;
    // flags[1] alone leaves IsSet false.
    EXPECT_FALSE(m.IsSet());
    m.mediaClass.flags[1] = true;
    EXPECT_FALSE(m.IsSet());
    m.mediaClass.flags[0] = true;
    EXPECT_TRUE(m.IsSet());
}

TEST(CstaForwarding, ForwardingTypeSplitsKindAndOff) {
    // The enumerated value carries kind and off together as kind * 2 + off: 0x0B is 11, giving
    // kind 5 with off set, the same rule that writes kind 3 on as 6 in the golden table.
    Input in("0A 01 0B");
    ForwardingType f;
    Decode(f, in.buffer);
    EXPECT_EQ(f.kind, 5);
    EXPECT_TRUE(f.off);
    // A default ForwardingType starts off, and an INTEGER identifier in place of ENUMERATED is
    // refused as general 2.
    EXPECT_TRUE(ForwardingType().off);
    EXPECT_EQ(Outcome("02 01 0B", Decoder<ForwardingType>()), "general 2");
}

TEST(CstaForwarding, ParameterContentsDecode) {
    // The buffer starts at the length octet 09, with no outer identifier, which is where
    // DecodeContents reads from; 04 then gives kind 2 with off clear, and the string element gives
    // the number 2005.
    Input in("09 0A 01 04 16 04 32 30 30 35");
    ForwardParameter f;
    DecodeContents(f, in.buffer);
    EXPECT_EQ(f.forwardingType.kind, 2);
    EXPECT_FALSE(f.forwardingType.off);
    EXPECT_STREQ(f.forwardDN.Text(), "2005");
}

TEST(CstaEnumerated, AbsentUntilSetAndRefusesAnotherIdentifier) {
    // A default EventCause holds 255 and reports itself unset; the identifier 4E, which
    // LocalConnectionState uses, is refused here.
    EventCause c;
    EXPECT_FALSE(c.IsSet());
    EXPECT_EQ(c.value, 255u);
    EXPECT_EQ(Outcome("4E 01 03", Decoder<EventCause>()), "general 2");
}

TEST(CstaCommonArguments, SecurityElementsOtherThanTheTimestampAreDropped) {
    // The security element [0] holds an OCTET STRING, the UTC time and a NULL; only the timestamp
    // is kept, its two-digit year 04 giving tm_year 104, and the other two are read past so the
    // buffer still reaches its end.
    Input in("7E 17 A0 15 04 02 41 42 17 0D 30 34 30 31 30 32 30 33 30 34 30 35 5A 05 00");
    CommonArguments c;
    Decode(c, in.buffer);
    EXPECT_TRUE(c.security.IsSet());
    EXPECT_EQ(c.security.timestamp.tm_year, 104);
    EXPECT_FALSE(c.privateData.IsSet());
    EXPECT_TRUE(in.buffer.AtEnd());
}

TEST(CstaCommonArguments, DecoderRefusals) {
    struct Case {
        const char* hex;
        const char* outcome;
        const char* why;
    };
    // Element [2] is refused whether it comes first or after a valid [0], an empty element
    // decodes, and a SEQUENCE identifier in place of the outer one is refused.
    const Case cases[] = {
        {"7E 02 A2 00", "general 2", "element [2]"},
        {"7E 04 A0 00 A2 00", "general 2", "second element [2]"},
        {"7E 00", "ok", "empty"},
        {"30 00", "general 2", "a SEQUENCE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(c.hex, Decoder<CommonArguments>()), c.outcome) << c.why;
}

TEST(CstaPrivateData, DataOfAnotherShapeOrManufacturerIsSkippedWithoutError) {
    struct Case {
        const char* hex;
        const char* why;
    };
    // Each of these is read past without an error and leaves privateData unset; the enterprise 501
    // case differs from our own OID only in its last octet, 83 75 against 83 74.
    const Case cases[] = {
        {"7E 06 A1 04 04 02 41 42", "a bare OCTET STRING"},
        {"7E 09 A1 07 04 02 41 42 02 01 05", "two elements that are not the SEQUENCE"},
        {"7E 15 A1 13 30 11 06 07 2B 06 01 04 01 83 75 A8 06 A0 04 81 02 01 2C", "enterprise 501"},
        {"7E 08 A1 06 30 04 02 02 01 2C", "SEQUENCE without the object identifier"},
        {"7E 0D A1 0B 30 09 06 07 2B 06 01 04 01 83 74", "no [8] after another's OID"},
    };
    for (const Case& c : cases) {
        Input in(c.hex);
        CommonArguments a;
        // The fifth case carries the same OID octets as the private query golden vector, the
        // configured manufacturer while the default arc holds, so it is checked for refusal
        // instead of skipping; it is picked out by its why text, which must stay as written.
        if (std::string(c.why) == "no [8] after another's OID") {
            // The configured manufacturer: a missing [8] is a structural error.
            EXPECT_EQ(Outcome(c.hex, Decoder<CommonArguments>()), "general 2") << c.why;
            continue;
        }
        ASSERT_NO_THROW(Decode(a, in.buffer)) << c.why;
        EXPECT_FALSE(a.privateData.IsSet()) << c.why;
        EXPECT_TRUE(in.buffer.AtEnd()) << c.why;
    }
}

TEST(CstaPrivateData, ConfiguredEnterpriseIsReadByBothDirections) {
    // SetArc changes state that later encodes and decodes read, so the default arc is put back at
    // the end. 9999 is written in base 128 as CE 0F: 78 * 128 + 15, with the high bit set on the
    // first octet.
    PrivateEnterprise::SetArc(9999);
    CommonArguments c;
    c.privateData.choice.request.kind = PrivateRequest::kQuery;
    BER_Buffer b;
    Encode(b, c);
    EXPECT_NE(Hex(b).find("06 07 2B 06 01 04 01 CE 0F"), std::string::npos) << Hex(b);
    BER_Buffer in(b.Data(), b.Size());
    CommonArguments back;
    Decode(back, in);
    EXPECT_EQ(back.privateData.choice.request.kind, PrivateRequest::kQuery);
    // Data registered under the default number is now another manufacturer's.
    Input old("7E 13 A1 11 30 0F 06 07 2B 06 01 04 01 83 74 A8 04 A0 02 80 00");
    CommonArguments skipped;
    Decode(skipped, old.buffer);
    EXPECT_FALSE(skipped.privateData.IsSet());
    PrivateEnterprise::SetArc(PrivateEnterprise::kDefaultArc);
}

TEST(CstaPrivateData, StructuralErrorsOfOurOwnDataAreRefused) {
    struct Case {
        const char* hex;
        const char* why;
    };
    // Each case keeps the configured OID and breaks one layer of our own data: the outer tag, the
    // choice, a request or answer alternative, the element count of a device entry, or an empty
    // choice.
    const Case cases[] = {
        {"7E 13 A1 11 30 0F 06 07 2B 06 01 04 01 83 74 A9 04 A0 02 80 00", "[9] for [8]"},
        {"7E 13 A1 11 30 0F 06 07 2B 06 01 04 01 83 74 A8 04 A2 02 80 00", "choice [2]"},
        {"7E 13 A1 11 30 0F 06 07 2B 06 01 04 01 83 74 A8 04 A0 02 82 00", "request [2]"},
        {"7E 13 A1 11 30 0F 06 07 2B 06 01 04 01 83 74 A8 04 A1 02 A2 00", "answer [2]"},
        {"7E 21 A1 1F 30 1D 06 07 2B 06 01 04 01 83 74 A8 12 A1 10 A0 0E "
         "30 0C 0A 01 01 16 04 32 30 30 31 01 01 FF",
         "device entry with three fields"},
        {"7E 26 A1 24 30 22 06 07 2B 06 01 04 01 83 74 A8 17 A1 15 A0 13 "
         "30 11 0A 01 01 16 04 32 30 30 31 01 01 FF 02 01 05 05 00",
         "device entry with a fifth element"},
        {"7E 11 A1 0F 30 0D 06 07 2B 06 01 04 01 83 74 A8 02 A0 00", "empty choice"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome(c.hex, Decoder<CommonArguments>()), "general 2") << c.why;
}

TEST(CstaPrivateData, EncodingWithNoAlternativeChosenIsRefused) {
    // A default PrivateData has no alternative chosen, and EncodeContents throws general problem 2
    // for it instead of writing anything.
    PrivateData p;
    EXPECT_FALSE(p.IsSet());
    BER_Buffer b;
    try {
        EncodeContents(b, p);
        FAIL() << "encoded";
    } catch (const CstaRejectProblem& e) {
        EXPECT_EQ(e.generalProblem, 2u);
    }
}

}  // namespace
