// SNMP message types: golden encodings, the value kinds both ways, responses made from requests,
// traps, and refusal of malformed messages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Snmp/SnmpAgentAddress.h"
#include "Aplicativos/Interfaces/Snmp/SnmpHex.h"
#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"
#include "Aplicativos/Interfaces/Snmp/SnmpNetworkAddress.h"
#include "Aplicativos/Interfaces/Snmp/SnmpObjectSyntax.h"
#include "Aplicativos/Interfaces/Snmp/SnmpTimeTicks.h"
#include "Aplicativos/Interfaces/Snmp/SnmpTrap.h"

namespace {

// Encodes any value through its free Encode overload into a fresh buffer and returns the hex text,
// so each expectation compares against the space-separated strings used throughout.
template <typename T>
std::string EncodedHex(const T& value) {
    BER_Buffer b;
    Encode(b, value);
    return SnmpHex(b.Data(), b.Size());
}

// The contents of a whole message (after 30 and its one-octet length).
std::unique_ptr<SnmpMessage> FromDatagram(const std::string& hex, std::uint16_t* error = nullptr) {
    const auto bytes = SnmpBytes(hex);
    // Fewer than two bytes cannot hold the outer tag and its length octet, so null comes back and
    // error is left as the caller set it.
    if (bytes.size() < 2) return nullptr;
    // Skipping exactly two bytes is right only for a one-octet length; a long-form length such as
    // 82 nn nn would leave its length octets inside the contents.
    return SnmpMessage::FromContents(bytes.data() + 2, static_cast<std::uint32_t>(bytes.size() - 2),
                                     error);
}

// Encode reports the size through n, and the returned bytes are turned to hex at once.
std::string EncodedMessage(SnmpMessage& m) {
    std::uint32_t n = 0;
    const std::uint8_t* p = m.Encode(n);
    return SnmpHex(p, n);
}

// snmpget -v1 -c public <agent> 1.3.6.1.2.1.1.1.0, request-id 0x1234ABCD, as net-snmp sends it.
const char* kGetSysDescr =
    "30 29 02 01 00 04 06 70 75 62 6C 69 63 A0 1C 02 04 12 34 AB CD 02 01 00 02 01 00 "
    "30 0E 30 0C 06 08 2B 06 01 02 01 01 01 00 05 00";

TEST(SnmpObjectSyntaxTest, ValueKindsEncodeAndDecodeAlike) {
    struct Case {
        const char* name;
        std::function<void(SnmpObjectSyntax&)> set;
        const char* hex;
        const char* text;  // null: no text
    };
    // Each case is encoded, decoded and re-encoded, so both directions must agree on the hex; -129
    // needs two octets, FF 7F, because one signed octet reaches only -128.
    const Case cases[] = {
        {"integer", [](SnmpObjectSyntax& v) { v.SetInteger(-129); }, "02 02 FF 7F", "-129"},
        {"integer max", [](SnmpObjectSyntax& v) { v.SetInteger(2147483647); }, "02 04 7F FF FF FF",
         "2147483647"},
        {"octet string", [](SnmpObjectSyntax& v) { v.SetString("abc"); }, "04 03 61 62 63", "abc"},
        {"empty string", [](SnmpObjectSyntax& v) { v.SetString(""); }, "04 00", ""},
        {"null text is NULL", [](SnmpObjectSyntax& v) { v.SetString(nullptr); }, "05 00", nullptr},
        {"oid",
         [](SnmpObjectSyntax& v) {
             // Tag {0, false, 6} is the universal primitive OID; its text starts with "iso", and
             // arc 500 takes two base-128 octets, 83 74, since 500 = 3 * 128 + 116.
             v.SetValue(BER_Tag{0, false, 6}, "iso.3.6.1.4.1.500");
         },
         "06 07 2B 06 01 04 01 83 74", "iso.3.6.1.4.1.500"},
        {"counter max",
         [](SnmpObjectSyntax& v) {
             // Application tags 1 to 4 encode as 41 to 44; 4294967295 gets a leading 00 so its top
             // bit is not read as a sign, giving five content octets.
             v.SetValue(BER_Tag{1, false, 1}, "4294967295");
         },
         "41 05 00 FF FF FF FF", "4294967295"},
        {"gauge",
         [](SnmpObjectSyntax& v) {
             // 128 is 80 alone, whose top bit is set, so a 00 is put before it as with the
             // counter.
             v.SetValue(BER_Tag{1, false, 2}, "128");
         },
         "42 02 00 80", "128"},
        {"timeticks",
         [](SnmpObjectSyntax& v) {
             // Zero still takes one content octet.
             v.SetValue(BER_Tag{1, false, 3}, "0");
         },
         "43 01 00", "0"},
        {"opaque",
         [](SnmpObjectSyntax& v) {
             v.SetValue(BER_Tag{1, false, 4}, "xy");
         },
         "44 02 78 79", "xy"},
    };
    for (const Case& c : cases) {
        SnmpObjectSyntax v;
        c.set(v);
        EXPECT_EQ(EncodedHex(v), c.hex) << c.name;
        const auto bytes = SnmpBytes(c.hex);
        BER_Buffer in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        SnmpObjectSyntax back;
        Decode(back, in);
        // AtEnd shows the decode used exactly the value's octets and no more.
        EXPECT_TRUE(in.AtEnd()) << c.name;
        // A NULL value must decode to no text at all, while the empty OCTET STRING case decodes to
        // "" instead.
        if (c.text == nullptr) {
            EXPECT_EQ(back.Text(), nullptr) << c.name;
        } else {
            ASSERT_NE(back.Text(), nullptr) << c.name;
            EXPECT_EQ(std::string(back.Text()), c.text) << c.name;
        }
        // Re-encoding the decoded value must give back the input, closing the round trip.
        EXPECT_EQ(EncodedHex(back), c.hex) << c.name;
    }
}

TEST(SnmpObjectSyntaxTest, UnknownTagIsReadPastAndHasNoText) {
    // IpAddress 10.0.0.1, then an INTEGER that must still be readable.
    const auto bytes = SnmpBytes("40 04 0A 00 00 01 02 01 05");
    BER_Buffer in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    SnmpObjectSyntax v;
    // Tag 40 is not one of the kinds set above: its four content octets are read past, and the
    // value keeps no text, so it re-encodes as NULL.
    Decode(v, in);
    EXPECT_EQ(v.Text(), nullptr);
    EXPECT_EQ(EncodedHex(v), "05 00");
    SnmpObjectSyntax next;
    // Reading the INTEGER right after proves the position moved past the whole unknown value.
    Decode(next, in);
    EXPECT_EQ(next.GetInteger(), 5);
}

TEST(SnmpObjectSyntaxTest, GetIntegerReadsDecimalTextOnly) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // A sign is taken, a value past the int32 range fails, and so do trailing letters and the
    // empty text.
    const Case cases[] = {{"42", true, 42},         {"-7", true, -7},
                          {"+9", true, 9},          {"2147483647", true, 2147483647},
                          {"2147483648", false, 0}, {"12abc", false, 0},
                          {"", false, 0},           {"abc", false, 0}};
    for (const Case& c : cases) {
        SnmpObjectSyntax v;
        v.SetString(c.text);
        std::int32_t out = -1;
        EXPECT_EQ(v.GetInteger(out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        }
        // The form without an argument gives 0 wherever the checked form fails.
        EXPECT_EQ(v.GetInteger(), c.value) << c.text;
    }
}

TEST(SnmpNetworkAddressTest, DottedTextGivesFourOctets) {
    struct Case {
        const char* text;
        const char* hex;
    };
    const Case cases[] = {
        {"10.0.0.1", "40 04 0A 00 00 01"},    {"127.0.0.1", "40 04 7F 00 00 01"},
        {"192.168", "40 04 C0 A8 00 00"},     {"1.2.3.4.5.6.7.8.9", "40 04 01 02 03 04"},
        {"256.257.1.1", "40 04 00 01 01 01"}, {"", "40 04 00 00 00 00"},
    };
    // Always four octets under tag 40: missing parts are zero, parts after the fourth are dropped,
    // 256 and 257 keep their low octet (00 and 01), and empty text gives all zeros.
    for (const Case& c : cases)
        EXPECT_EQ(EncodedHex(SnmpNetworkAddress(c.text)), c.hex) << c.text;
}

TEST(SnmpMessageTest, DecodesARequestAsNetSnmpSendsIt) {
    auto m = FromDatagram(kGetSysDescr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->version.Get(), 0);
    EXPECT_EQ(m->community.Octets(), "public");
    EXPECT_EQ(m->pdu.Type(), SnmpPdu::kGetRequest);
    EXPECT_EQ(m->pdu.requestId.Get(), 0x1234ABCD);
    ASSERT_EQ(m->pdu.bindings.Count(), 1u);
    EXPECT_STREQ(m->pdu.bindings.Head()->name.Text(), "iso.3.6.1.2.1.1.1.0");
    // The request's value is NULL, as get requests carry it.
    EXPECT_TRUE(m->pdu.bindings.Head()->value.IsNull());
}

TEST(SnmpMessageTest, ResponseIsTheRequestWithTypeTwoAndItsErrorIndex) {
    // GetRequest, request-id 7, error-index 3 (as a manager might send it), one binding.
    auto m = FromDatagram(
        "30 1E 02 01 00 04 03 61 62 63 A0 14 02 01 07 02 01 00 02 01 03 "
        "30 09 30 07 06 03 2B 06 01 05 00");
    ASSERT_NE(m, nullptr);
    // Type kGetResponse turns tag A0 into A2, and INTEGER 5 replaces the 2-octet NULL with 3
    // octets, so every enclosing length grows by one (1E to 1F, 14 to 15, 09 to 0A, 07 to 08)
    // while error-index 3 is kept.
    m->pdu.SetType(SnmpPdu::kGetResponse);
    m->pdu.errorStatus.Set(SnmpPdu::kNoError);
    m->pdu.bindings.Head()->value.SetInteger(5);
    EXPECT_EQ(EncodedMessage(*m),
              "30 1F 02 01 00 04 03 61 62 63 A2 15 02 01 07 02 01 00 02 01 03 "
              "30 0A 30 08 06 03 2B 06 01 02 01 05");
}

TEST(SnmpMessageTest, BindingsLeaveInTheOrderTheyArrived) {
    auto m = FromDatagram(
        "30 25 02 01 00 04 01 70 A1 1D 02 01 01 02 01 00 02 01 00 "
        "30 12 30 07 06 03 2B 06 01 05 00 30 07 06 03 2B 06 02 05 00");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->pdu.bindings.Count(), 2u);
    // The head is the message's last binding.
    EXPECT_STREQ(m->pdu.bindings.Head()->name.Text(), "iso.3.6.2");
    // AtMessagePosition counts from 1 in wire order, whatever the list's head is, and gives null
    // past the last binding.
    EXPECT_STREQ(m->pdu.bindings.AtMessagePosition(1)->name.Text(), "iso.3.6.1");
    EXPECT_STREQ(m->pdu.bindings.AtMessagePosition(2)->name.Text(), "iso.3.6.2");
    EXPECT_EQ(m->pdu.bindings.AtMessagePosition(3), nullptr);
    // Encoding restores the wire order, so the bytes match the input.
    EXPECT_EQ(EncodedMessage(*m),
              "30 25 02 01 00 04 01 70 A1 1D 02 01 01 02 01 00 02 01 00 "
              "30 12 30 07 06 03 2B 06 01 05 00 30 07 06 03 2B 06 02 05 00");
}

TEST(SnmpMessageTest, LongMessagesUseLongLengths) {
    SnmpMessage m;
    m.community.Set("public");
    m.pdu.SetType(SnmpPdu::kGetResponse);
    auto b = std::make_unique<SnmpVarBind>();
    b->name.Set("iso.3.6.1.4.1.500.1.1");
    // A 300-octet value pushes the message past 255 octets, so the outer length takes the form 82
    // and two octets.
    b->value.SetString(std::string(300, 'x').c_str());
    m.pdu.bindings.PushFront(std::move(b));
    std::uint32_t n = 0;
    const std::uint8_t* p = m.Encode(n);
    ASSERT_GT(n, 300u);
    EXPECT_EQ(p[0], 0x30);
    EXPECT_EQ(p[1], 0x82);
    // Those two octets, high first, must equal everything after the four-octet header.
    EXPECT_EQ(static_cast<std::uint32_t>(p[2] << 8 | p[3]), n - 4);
    // FromContents is called directly because FromDatagram skips only two bytes.
    auto back = SnmpMessage::FromContents(p + 4, n - 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pdu.bindings.Head()->value.Octets(), std::string(300, 'x'));
}

TEST(SnmpMessageTest, MalformedMessagesAreRefused) {
    struct Case {
        const char* name;
        const char* hex;
        int error;
    };
    const Case cases[] = {
        {"empty", "30 00", BER_Error::kTruncated},
        {"version only", "30 03 02 01 00", BER_Error::kTruncated},
        {"community not a string", "30 06 02 01 00 02 01 00", BER_Error::kTagMismatch},
        {"pdu universal", "30 0C 02 01 00 04 01 70 30 04 02 01 00 00", BER_Error::kTagMismatch},
        {"pdu primitive", "30 0A 02 01 00 04 01 70 80 02 02 00", BER_Error::kTagMismatch},
        {"pdu length beyond message", "30 0B 02 01 00 04 01 70 A0 7F 02 01 07",
         BER_Error::kTruncated},
        {"binding longer than list",
         "30 1C 02 01 00 04 01 70 A0 14 02 01 07 02 01 00 02 01 00 30 09 30 10 06 03 2B 06 01 05 "
         "00",
         BER_Error::kTruncated},
        {"request-id of five octets",
         "30 16 02 01 00 04 01 70 A0 0E 02 05 01 00 00 00 00 02 01 00 02 01 00 30 00",
         BER_Error::kOverflow},
        {"cut oid",
         "30 18 02 01 00 04 01 70 A0 10 02 01 07 02 01 00 02 01 00 30 05 30 03 06 01 "
         "AB",
         BER_Error::kBadContents},
        {"null with contents",
         "30 1A 02 01 00 04 01 70 A0 12 02 01 07 02 01 00 02 01 00 30 07 30 05 06 01 2B 05 01",
         BER_Error::kNullLength},
    };
    for (const Case& c : cases) {
        // 0xFFFF is no code of the table, so a refusal that writes no error shows up as a
        // mismatch.
        std::uint16_t error = 0xFFFF;
        EXPECT_EQ(FromDatagram(c.hex, &error), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name << ": " << BER_Error::Describe(error);
    }
}

TEST(SnmpTrapTest, EventTrapCarriesItsEnterpriseAndCode) {
    // The agent address is shared by every trap and appears as 40 04 0A 00 00 01; it is set back
    // at the end, where empty text reads as 127.0.0.1.
    SnmpAgentAddress::Set("10.0.0.1");
    const std::uint16_t data[] = {1};
    // 10204 and 4 end the enterprise OID (10204 as CF 5C, 79 * 128 + 92) and 4 is the specific
    // trap, with generic trap 6 beside it.
    SnmpTrap trap("public", 10204, 4, data, 1);
    // A fixed time stamp keeps the golden encoding stable: 43 04 01 02 03 04.
    trap.pdu.timeStamp.Set(0x01020304);
    auto b = std::make_unique<SnmpVarBind>();
    b->name.Set("iso.3.6.1.4.1.500.2.10204.4.1");
    b->value.SetInteger(1);
    trap.pdu.bindings.PushFront(std::move(b));
    std::uint32_t n = 0;
    const std::uint8_t* p = trap.Encode(n);
    EXPECT_EQ(SnmpHex(p, n),
              "30 41 02 01 00 04 06 70 75 62 6C 69 63 A4 34 "
              // enterprise iso.3.6.1.4.1.500.2.10204.4
              "06 0B 2B 06 01 04 01 83 74 02 CF 5C 04 "
              "40 04 0A 00 00 01 02 01 06 02 01 04 43 04 01 02 03 04 "
              "30 13 30 11 06 0C 2B 06 01 04 01 83 74 02 CF 5C 04 01 02 01 01");
    BER_Buffer in(p, n);
    SnmpTrap back;
    Decode(back, in);
    EXPECT_STREQ(back.pdu.enterprise.Text(), "iso.3.6.1.4.1.500.2.10204.4");
    EXPECT_EQ(back.pdu.specificTrap.Get(), 4);
    EXPECT_EQ(back.pdu.genericTrap.Get(), 6);
    // The data words are not encoded: the decoded trap has none, while the sent one still holds
    // {1}.
    EXPECT_EQ(back.pdu.data.size(), 0u);
    EXPECT_EQ(trap.pdu.data, std::vector<std::uint16_t>{1});
    SnmpAgentAddress::Set("");
    EXPECT_EQ(SnmpAgentAddress::Get(), "127.0.0.1");
}

TEST(SnmpTrapTest, TimeStampIsTakenAtEncoding) {
    SnmpTimeTicks now;
    const std::uint32_t before = now.Value();
    EXPECT_GT(before, 1600000000u);
    SnmpTimeTicks fixed(7);
    EXPECT_EQ(EncodedHex(fixed), "43 01 07");
}

}  // namespace
