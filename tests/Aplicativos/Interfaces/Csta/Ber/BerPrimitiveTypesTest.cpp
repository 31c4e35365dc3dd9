// The tagged value classes: their identifiers, absent states, text forms and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_BitString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Boolean.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Enumerated.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_FlagString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5String.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Integer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_String.h"
#include "Aplicativos/Interfaces/Csta/Ber/BerVectors.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"

namespace {

// Renders the octets written so far as the spaced hex text that the expectations are written in.
std::string Hex(const BER_Buffer& b) {
    return ToHex(b.Data(), b.Size());
}

struct Input {
    // octets is declared before buffer, so it is filled first and buffer is built over its
    // storage; reordering the members would leave buffer built from an empty vector.
    explicit Input(const char* hex) : octets(FromHex(hex)), buffer(octets.data(), Size()) {}
    std::uint32_t Size() const { return static_cast<std::uint32_t>(octets.size()); }
    std::vector<std::uint8_t> octets;
    BER_Buffer buffer;
};

template <typename T>
int TagErrorOf(const char* hex) {
    Input in(hex);
    T value;
    try {
        Decode(value, in.buffer);
    } catch (const BER_Error& e) {
        return e.code;
    }
    return -1;
}

TEST(BerTypes, EveryDecoderRefusesAnotherIdentifier) {
    EXPECT_EQ(TagErrorOf<BER_Boolean>("02 01 00"), BER_Error::kTagMismatch);
    EXPECT_EQ(TagErrorOf<BER_Integer>("0A 01 00"), BER_Error::kTagMismatch);
    EXPECT_EQ(TagErrorOf<BER_Enumerated>("02 01 00"), BER_Error::kTagMismatch);
    // 24 is the OCTET STRING number with the constructed bit set, which the OCTET STRING decoder
    // does not take.
    EXPECT_EQ(TagErrorOf<BER_OctetString>("24 00"), BER_Error::kTagMismatch);  // constructed
    EXPECT_EQ(TagErrorOf<BER_IA5String>("04 00"), BER_Error::kTagMismatch);
    EXPECT_EQ(TagErrorOf<BER_ObjectIdentifier>("0D 01 01"), BER_Error::kTagMismatch);
    EXPECT_EQ(TagErrorOf<BER_BitString>("04 01 00"), BER_Error::kTagMismatch);
}

TEST(BerTypes, TextFieldWithAnotherIdentifierIsABadlyStructuredArgument) {
    // 16 is the IA5String identifier; BER_String expects the OCTET STRING identifier.
    Input in("16 01 41");
    BER_String s;
    try {
        Decode(s, in.buffer);
        FAIL() << "no reject";
    } catch (const CstaRejectProblem& p) {
        // The mismatch comes out as a reject with general problem 2 and no invoke problem, not as
        // a BER_Error.
        EXPECT_EQ(p.generalProblem, 2u);
        EXPECT_EQ(p.invokeProblem, CstaRejectProblem::kNone);
    }
    Input good("04 03 41 42 43");
    Decode(s, good.buffer);
    EXPECT_STREQ(s.Text(), "ABC");
}

TEST(BerTypes, ReTaggedValueUsesItsOwnIdentifierBothWays) {
    BER_OctetString s;
    // Context class, primitive, number 10 gives the identifier 8A, and the decoder must be given
    // the same tag to accept it back.
    s.SetTag(BER_Tag::kContext, false, 10);
    s.SetText("agent");
    BER_Buffer b;
    Encode(b, s);
    EXPECT_EQ(Hex(b), "8A 05 61 67 65 6E 74");
    BER_OctetString back;
    back.SetTag(BER_Tag::kContext, false, 10);
    BER_Buffer in(b.Data(), b.Size());
    Decode(back, in);
    EXPECT_STREQ(back.Text(), "agent");
}

TEST(BerTypes, BooleanReadsAnyNonzeroOctetAsTrue) {
    // 01 01 05 has the BOOLEAN identifier, length 1 and contents 05; any nonzero contents octet
    // reads as 1.
    Input in("01 01 05");
    BER_Boolean x;
    Decode(x, in.buffer);
    EXPECT_EQ(x.Get(), 1);
    // 01 00 is a BOOLEAN with no contents octet, which is refused as bad contents rather than read
    // as false.
    EXPECT_EQ(TagErrorOf<BER_Boolean>("01 00"), BER_Error::kBadContents);
}

TEST(BerTypes, AbsentAndUnsetStates) {
    BER_Enumerated e;
    // An unset enumeration reads back as 65535.
    EXPECT_EQ(e.Get(), 65535u);
    EXPECT_FALSE(e.IsSet());
    BER_Integer i;
    EXPECT_FALSE(i.IsSet());
    i.Set(0);
    EXPECT_TRUE(i.IsSet());
    BER_IA5String s;
    EXPECT_FALSE(s.IsSet());
    EXPECT_STREQ(s.Text(), "");
    s.Set("x");
    // Setting a null pointer returns the string to unset, even after a value was set.
    s.Set(nullptr);
    EXPECT_FALSE(s.IsSet());
    BER_String t;
    EXPECT_STREQ(t.Text(), "");
    BER_OctetString o;
    EXPECT_STREQ(o.Text(), "");
    EXPECT_FALSE(o.IsSet());
    // An empty text still counts as set, so "set" is tracked apart from the length.
    o.SetText("");
    EXPECT_TRUE(o.IsSet());
}

TEST(BerTypes, OctetStringHoldsBinaryOctetsAndATerminator) {
    BER_OctetStringValue v;
    // The 16-bit value is stored high octet first, in two octets with a NUL placed after them.
    v.SetUInt16(0x0A0B);
    ASSERT_EQ(v.Length(), 2u);
    EXPECT_EQ(v.Data()[0], 0x0A);
    EXPECT_EQ(v.Data()[1], 0x0B);
    EXPECT_EQ(v.Text()[2], '\0');
    Input in("04 03 00 41 00");
    BER_OctetString s;
    Decode(s, in.buffer);
    // The decoded length counts the embedded zero octets, so the contents are held as binary and
    // not cut at the first NUL.
    EXPECT_EQ(s.value.Length(), 3u);
    EXPECT_EQ(s.value.Data()[1], 'A');
}

TEST(BerTypes, DeviceIdTextForms) {
    DeviceID d;
    EXPECT_FALSE(d.IsSet());
    EXPECT_STREQ(d.Text(), "");
    d.SetNumber(301);
    EXPECT_TRUE(d.IsSet());
    EXPECT_STREQ(d.Text(), "301");
    // When text is set after a number, Text() shows the text.
    d.SetText("2001");
    EXPECT_STREQ(d.Text(), "2001");
    d.Clear();
    // After Clear the number form is used again; 65534 prints in full.
    d.SetNumber(65534);
    EXPECT_STREQ(d.Text(), "65534");
}

TEST(BerTypes, DeviceIdWithDigitsAndNumberEncodesTheDigits) {
    DeviceID d;
    d.SetNumber(301);
    d.SetText("7");
    BER_Buffer b;
    Encode(b, d);
    // Both parts are present and the digits win: context [0], primitive, length 1, the character
    // 7.
    EXPECT_EQ(Hex(b), "80 01 37");
}

TEST(BerTypes, DeviceIdWithNeitherPartCannotBeEncoded) {
    DeviceID d;
    BER_Buffer b;
    try {
        Encode(b, d);
        FAIL() << "encoded an empty DeviceID";
    } catch (const CstaInternalError& e) {
        EXPECT_STREQ(e.Text(), "Erro ao criar DeviceID");
    }
}

TEST(BerTypes, DeviceIdDecoderTakesOneAlternativeAndRefusesOthers) {
    {
        // Context [1] with the two octets 01 2D is device number 301. Decoding it replaces the
        // stale text, so Text() reports the number.
        Input in("81 02 01 2D");
        DeviceID d;
        d.SetText("stale");
        Decode(d, in.buffer);
        EXPECT_EQ(d.deviceNumber, 301);
        EXPECT_STREQ(d.Text(), "301");
    }
    // Context [2], a constructed [0], the application class and IA5String are each outside the
    // alternatives, and each is refused as a badly structured APDU.
    for (const char* hex : {"82 01 00", "A0 00", "40 01 31", "16 01 31"}) {
        Input in(hex);
        DeviceID d;
        try {
            Decode(d, in.buffer);
            ADD_FAILURE() << hex;
        } catch (const CstaRejectProblem& p) {
            EXPECT_EQ(p.generalProblem, CstaRejectProblem::kBadlyStructuredApdu) << hex;
        }
    }
}

TEST(BerObjectIdentifier, EncoderRefusesTextsThatAreNotObjectIdentifiers) {
    // The texts cover no arcs, a single arc, non-numeric arcs, empty arcs, a first arc above 2, a
    // second arc of 40 or more under roots 0 and 1, and an arc of 2^64, which overflows.
    for (const char* text : {"", "1", "iso", "1.40", "0.40.1", "3.1", "1..3", "1.3.", "1.3.x",
                             "1.3.18446744073709551616", "banana.3"}) {
        BER_ObjectIdentifier o;
        o.Set(text);
        BER_Buffer b;
        try {
            Encode(b, o);
            ADD_FAILURE() << "encoded \"" << text << "\"";
        } catch (const BER_Error& e) {
            EXPECT_TRUE(e.code == BER_Error::kBadContents || e.code == BER_Error::kOverflow)
                << text;
        }
    }
}

TEST(BerObjectIdentifier, NamedAndNumericRootsEncodeAlike) {
    const char* pairs[][2] = {{"0.9.1", "ccitt.9.1"},
                              {"1.3.6", "iso.3.6"},
                              {"2.5.4", "joint-iso-ccitt.5.4"},
                              {"2.200", "j.200"}};
    for (const auto& p : pairs) {
        BER_ObjectIdentifier a;
        BER_ObjectIdentifier n;
        a.Set(p[0]);
        n.Set(p[1]);
        BER_Buffer ba;
        BER_Buffer bn;
        Encode(ba, a);
        Encode(bn, n);
        EXPECT_EQ(Hex(ba), Hex(bn)) << p[0];
    }
}

TEST(BerObjectIdentifier, DecoderRefusesEmptyAndCutSubidentifiers) {
    EXPECT_EQ(TagErrorOf<BER_ObjectIdentifier>("06 00"), BER_Error::kBadContents);
    // The last octet 86 has its continuation bit set, so the subidentifier never ends.
    EXPECT_EQ(TagErrorOf<BER_ObjectIdentifier>("06 02 2B 86"), BER_Error::kBadContents);
    EXPECT_EQ(TagErrorOf<BER_ObjectIdentifier>("06 0C 2A 82 80 80 80 80 80 80 80 80 80 00"),
              BER_Error::kOverflow);
    // The length 05 announces more octets than the buffer holds.
    EXPECT_EQ(TagErrorOf<BER_ObjectIdentifier>("06 05 2B 06"), BER_Error::kTruncated);
}

TEST(BerObjectIdentifier, FirstSubidentifierOfSeveralOctetsIsSplitAfterItsWholeValue) {
    // 2.100.3: the first subidentifier is 180, two octets.
    Input in("06 03 81 34 03");
    BER_ObjectIdentifier o;
    Decode(o, in.buffer);
    EXPECT_STREQ(o.Text(), "joint-iso-ccitt.100.3");
}

TEST(BerBitString, SetBitAndBitStayWithinTheOctetsHeld) {
    const bool flags[10] = {true, false, false, false, false, false, false, false, false, true};
    BER_BitStringValue v;
    // Ten flags need two octets, leaving 16 − 10 = 6 unused bits. Flag 0 is the top bit of the
    // first octet.
    v.Set(flags, 10);
    EXPECT_EQ(v.ByteCount(), 2u);
    EXPECT_EQ(v.UnusedBits(), 6u);
    EXPECT_TRUE(v.Bit(0));
    EXPECT_TRUE(v.Bit(9));
    EXPECT_FALSE(v.Bit(16));
    // Reading past the octets held answers false.
    EXPECT_FALSE(v.Bit(1000));
    v.SetBit(1000, true);  // no octet there: nothing changes
    v.SetBit(9, false);
    EXPECT_FALSE(v.Bit(9));
}

TEST(BerBitString, DecoderTakesTheConstructedFormInSegments) {
    // 03 80 is a constructed BIT STRING of indefinite length. Its segments F0 (0 unused bits) and
    // A0 (4 unused bits) are joined, and the unused bits of the last segment become the value's.
    // The 00 00 ends it.
    Input in("03 80 03 02 00 F0 03 02 04 A0 00 00 02 01 07");
    BER_BitString s;
    Decode(s, in.buffer);
    EXPECT_EQ(s.value.ByteCount(), 2u);
    EXPECT_EQ(s.value.UnusedBits(), 4u);
    EXPECT_EQ(s.value.Bytes()[0], 0xF0);
    EXPECT_EQ(s.value.Bytes()[1], 0xA0);
    // The cursor is past the end-of-contents octets.
    std::int32_t v = 0;
    BER_Tag tag;
    BER_DecodeTag(tag, in.buffer);
    BER_DecodeInteger(v, in.buffer);
    EXPECT_EQ(v, 7);
}

TEST(BerBitString, RefusedContentsLeaveTheValueAndMoveTheCursorPast) {
    struct Case {
        const char* hex;
        const char* why;
    };
    const Case cases[] = {
        {"03 02 08 FF 02 01 07", "unused-bits octet above 7"},
        {"03 0A 00 01 02 03 04 05 06 07 08 09 02 01 07", "more octets than the capacity"},
        {"03 80 03 02 09 FF 00 00 02 01 07", "segment with unused-bits octet above 7"},
        {"03 80 03 06 00 01 02 03 04 05 03 05 00 01 02 03 04 00 00 02 01 07",
         "segments beyond the capacity"},
    };
    for (const Case& c : cases) {
        Input in(c.hex);
        // {true, false, true} packs into the octet 0xA0, the value the refused contents must leave
        // behind.
        const bool flags[3] = {true, false, true};
        BER_BitString s;
        s.value.Set(flags, 3);
        // No exception is expected: the contents are refused without a throw, and the cursor still
        // has to land on the INTEGER 7 that follows.
        Decode(s, in.buffer);
        EXPECT_EQ(s.value.ByteCount(), 1u) << c.why;
        EXPECT_EQ(s.value.Bytes()[0], 0xA0) << c.why;
        BER_Tag tag;
        std::int32_t v = 0;
        BER_DecodeTag(tag, in.buffer);
        BER_DecodeInteger(v, in.buffer);
        EXPECT_EQ(v, 7) << c.why;
    }
}

TEST(BerBitString, MalformedContentsThrow) {
    // 03 00 lacks even the unused-bits octet.
    EXPECT_EQ(TagErrorOf<BER_BitString>("03 00"), BER_Error::kBadContents);
    // The indefinite form without its end-of-contents octets runs out of input.
    EXPECT_EQ(TagErrorOf<BER_BitString>("03 80 03 02 00 F0"), BER_Error::kTruncated);
    EXPECT_EQ(TagErrorOf<BER_BitString>("03 80 03 00 00 00"), BER_Error::kBadContents);
    // An end-of-contents marker must be two zero octets, and 00 01 is refused.
    EXPECT_EQ(TagErrorOf<BER_BitString>("03 80 00 01"), BER_Error::kBadContents);
}

TEST(BerFlagString, FlagsBeyondTheOctetsReceivedReadAsFalse) {
    Input in("02 00 FF");  // 8 flags received for a string of 14
    BER_FlagString14 f;
    // flags[13] is preset so the test shows that decoding clears the flags it did not receive.
    f.flags[13] = true;
    Decode(f, in.buffer);
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(f.flags[i]) << i;
    for (std::uint32_t i = 8; i < 14; ++i)
        EXPECT_FALSE(f.flags[i]) << i;
}

}  // namespace
