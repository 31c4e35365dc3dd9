// ROSE header decoding and the ACSE readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BerVectors.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARQ.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseABRT.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseRLRQ.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaApduBuffer.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaVectors.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"

namespace {

// Wraps hex test octets in a CstaApduBuffer; the buffer is built over octets.data(), so octets
// must stay declared before buffer, because members are initialised in declaration order.
struct Apdu {
    explicit Apdu(const char* hex)
        : octets(FromHex(hex)), buffer(octets.data(), static_cast<std::uint32_t>(octets.size())) {}
    std::vector<std::uint8_t> octets;
    CstaApduBuffer buffer;
};

// Searches the golden vectors linearly by exact name and gives an empty hex text when no vector
// has that name.
const char* GoldenHex(const std::string& name) {
    for (const CstaVector& v : CstaGoldenVectors()) {
        if (v.name == name) return v.hex;
    }
    return "";
}

// A1 0B opens an Invoke with 11 content octets: 02 03 01 11 70 is invokeId 0x011170 = 70000, 02 01
// 0A is opcode 10, and 30 01 05 is the argument. The trailing 02 01 09 lies outside those 11
// octets.
TEST(RoseDecodeInvoke, ReadsTheHeaderAndLeavesTheArgumentAtTheCursor) {
    Apdu in("A1 0B 02 03 01 11 70 02 01 0A 30 01 05 02 01 09");
    RoseHeader h;
    EXPECT_EQ(Rose::DecodeInvoke(h, in.buffer), Rose::Decoded::kHeader);
    EXPECT_EQ(h.invokeId, 70000);  // never cut to 16 bits
    EXPECT_EQ(h.opcode, 10);
    BER_Tag tag;
    // Only the argument's SEQUENCE tag and length are read here; skipping its one content octet
    // must then reach the end, which shows the buffer ends with the Invoke.
    BER_DecodeTag(tag, in.buffer);
    EXPECT_TRUE(tag.Is(BER_Tag::kUniversal, true, kBerSequence));
    // The argument's reads stay inside the Invoke: the INTEGER after it is out of reach.
    std::uint32_t length;
    BER_DecodeLength(length, in.buffer);
    in.buffer.Skip(length);
    EXPECT_TRUE(in.buffer.AtEnd());
}

TEST(RoseDecodeInvoke, StopsAtTheFirstUnexpectedElement) {
    struct Case {
        const char* hex;
        Rose::Decoded decoded;
        std::int32_t invokeId;
        std::int32_t opcode;
    };
    // The -7 sentinel shows which fields DecodeInvoke wrote before it stopped. For example, an
    // OCTET STRING (04) in place of the invokeId leaves both fields untouched, while an ENUMERATED
    // (0A) opcode leaves only invokeId 5 written. 02 01 FF decodes as -1 because INTEGER content
    // is two's complement.
    const Case cases[] = {
        {"A2 06 02 01 05 02 01 0A", Rose::Decoded::kNotInvoke, -7, -7},
        {"A1 06 04 01 05 02 01 0A", Rose::Decoded::kNoInvokeId, -7, -7},
        {"A1 06 02 01 05 0A 01 0A", Rose::Decoded::kNoOpcode, 5, -7},
        {"A1 03 02 01 05", Rose::Decoded::kNoOpcode, 5, -7},
        {"A1 00", Rose::Decoded::kNoInvokeId, -7, -7},
        {"A1 06 02 01 FF 02 01 0A", Rose::Decoded::kHeader, -1, 10},
    };
    for (const Case& c : cases) {
        Apdu in(c.hex);
        RoseHeader h{-7, -7};
        EXPECT_EQ(Rose::DecodeInvoke(h, in.buffer), c.decoded) << c.hex;
        EXPECT_EQ(h.invokeId, c.invokeId) << c.hex;
        EXPECT_EQ(h.opcode, c.opcode) << c.hex;
    }
    // 0xA1 is the Invoke's identifier octet; 0x60, the AARQ identifier used below, must not be
    // taken for one.
    EXPECT_TRUE(Rose::IsInvoke(0xA1));
    EXPECT_FALSE(Rose::IsInvoke(0x60));
}

TEST(RoseDecodeInvoke, ShortOctetsThrow) {
    // Each case claims more octets than exist. The cases are a lone identifier, an Invoke length
    // of 8 with 3 octets left, an INTEGER length of 5 inside 6 content octets, and a four-octet
    // long-form length of 0xFF000000. Each throws instead of returning a Decoded value.
    for (const char* hex :
         {"A1", "A1 08 02 01 05", "A1 06 02 05 05 02 01 0A", "A1 84 FF 00 00 00"}) {
        Apdu in(hex);
        RoseHeader h;
        EXPECT_THROW(Rose::DecodeInvoke(h, in.buffer), BER_Error) << hex;
    }
}

TEST(AcseAARQ, ReadsLoginPasswordAndTheRest) {
    Apdu in(GoldenHex("AARQ with login and user information"));
    AcseAARQ a;
    Decode(a, in.buffer);
    EXPECT_TRUE(a.protocolVersion);
    EXPECT_STREQ(a.applicationContext.Text(), "iso.3.12.0.218.200");
    EXPECT_FALSE(a.senderRequirements[0]);
    EXPECT_TRUE(a.senderRequirements[1]);
    EXPECT_EQ(a.associationType, 0);
    EXPECT_EQ(a.user, "a");
    EXPECT_EQ(a.password, "6092");
    EXPECT_TRUE(a.userInformation);
    EXPECT_TRUE(a.userVersion[0]);
    EXPECT_TRUE(a.userVersion[1]);
    // The whole AARQ was consumed, including the user-information element that follows the login.
    EXPECT_TRUE(in.buffer.AtEnd());
}

TEST(AcseAARQ, TakesOnlyWhatItsShapeAllows) {
    struct Case {
        const char* hex;
        std::uint16_t type;
        const char* user;
        const char* password;
        const char* why;
    };
    // Decoding stops quietly at the first element out of place, so fields keep their defaults
    // (type 0xFFFF, empty user and password) instead of throwing. In the fifth case, 02 03 00 FF
    // FE is the type 0xFFFE with no user after it; the last case reads type 1 and user 62 6F 62
    // ("bob") with no password.
    const Case cases[] = {
        {"60 14 AC 12 A2 10 A0 0E 30 0C 02 01 00 04 01 61 04 04 36 30 39 32", 0xFFFF, "", "",
         "no protocol-version first: nothing is taken"},
        {"60 1B 80 02 07 80 A2 01 00 AC 12 A2 10 A0 0E 30 0C 02 01 00 04 01 61 04 04 36 30 39 32",
         0xFFFF, "", "", "second element not [1]: nothing further"},
        {"60 23 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 8B 00 "
         "AC 10 A2 0E A0 0C 30 0A 02 01 02 04 01 61 04 02 36 30",
         0xFFFF, "", "", "an unknown element ends the reading"},
        {"60 23 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 "
         "AC 12 A2 10 A1 0E 30 0C 02 01 00 04 01 61 04 04 36 30 39 32",
         0xFFFF, "", "", "authentication not under [0]: not taken"},
        {"60 1C 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 AC 0B A2 09 A0 07 30 05 02 03 00 FF "
         "FE",
         0xFFFE, "", "", "type alone"},
        {"60 1F 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 AC 0E A2 0C A0 0A 30 08 02 01 01 04 "
         "03 "
         "62 6F 62",
         1, "bob", "", "no password"},
    };
    for (const Case& c : cases) {
        Apdu in(c.hex);
        AcseAARQ a;
        ASSERT_NO_THROW(Decode(a, in.buffer)) << c.why;
        EXPECT_EQ(a.associationType, c.type) << c.why;
        EXPECT_EQ(a.user, c.user) << c.why;
        EXPECT_EQ(a.password, c.password) << c.why;
    }
}

TEST(AcseAARQ, ElementsThatMustMatchThrow) {
    struct Case {
        const char* hex;
        const char* why;
    };
    // Once an element sits where a type is required, a wrong universal tag throws. Examples are an
    // OCTET STRING (04) where the OID (06) belongs, or an ENUMERATED (0A) for the INTEGER type.
    // Lengths past their container also throw, such as AARQ length 0x50 with 4 octets, or an OID
    // of 7 inside a context of 5.
    const Case cases[] = {
        {"60 0D 80 02 07 80 A1 07 04 05 2B 0C 00 81 5A", "application context not an OID"},
        {"60 23 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 "
         "AC 12 A2 10 A0 0E 30 0C 0A 01 00 04 01 61 04 04 36 30 39 32",
         "association type not an INTEGER"},
        {"60 23 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 "
         "AC 12 A2 10 A0 0E 30 0C 02 01 00 16 01 61 04 04 36 30 39 32",
         "user not an OCTET STRING"},
        {"60 30 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 BE 1F 28 1D 06 07 2B 0C 00 81 5A 81 "
         "48 "
         "A0 12 30 10 04 02 06 C0 30 06 80 04 03 FF FF F8 30 02 05 00",
         "user-information version not a BIT STRING"},
        {"60 50 80 02 07 80", "AARQ runs past the octets"},
        {"60 0B 80 02 07 80 A1 05 06 07 2B 0C 00", "context runs past its element"},
    };
    for (const Case& c : cases) {
        Apdu in(c.hex);
        AcseAARQ a;
        EXPECT_THROW(Decode(a, in.buffer), BER_Error) << c.why;
    }
}

// The octets of a hex text from `from` on shown as masked.
std::string MaskedFrom(const std::string& hex, std::size_t from) {
    std::string out = hex.substr(0, from);
    // Every octet takes three characters, "XX ", so stepping by 3 from `from` visits each octet
    // once; `from` must point at an octet's first digit. For example, MaskedFrom("60 27 80", 6)
    // gives "60 27 2A".
    for (std::size_t i = from; i < hex.size(); i += 3)
        out += i == from ? "2A" : " 2A";
    return out;
}

TEST(AcseAARQ, TheTraceCopyShowsNothingAfterTheUser) {
    struct Case {
        std::string hex;
        std::string shown;
        const char* why;
    };
    std::string login = GoldenHex("AARQ with login and user information");
    const std::string password = "04 04 36 30 39 32";
    // Without this check, find would give npos and MaskedFrom would return the text unchanged, so
    // the first case would wrongly expect no masking.
    ASSERT_NE(login.find(password), std::string::npos);
    const std::string bob =
        "60 1F 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 AC 0E A2 0C A0 0A 30 08 02 01 01 04 "
        "03 62 6F 62";
    // bob's login with the password 6092, behind an element the decoder does not know, and
    // without the protocol version the decoder reads first: it stops before the user.
    const std::string unknownFirst =
        "60 27 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 85 00 AC 14 A2 12 A0 10 30 0E 02 01 "
        "01 04 03 62 6F 62 04 04 36 30 39 32";
    const std::string noVersion =
        "60 21 A1 09 06 07 2B 0C 00 81 5A 81 48 AC 14 A2 12 A0 10 30 0E 02 01 01 04 03 62 6F 62 "
        "04 04 36 30 39 32";
    // A password that is no OCTET STRING: the decoder fails after the user.
    const std::string badPassword =
        "60 23 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 AC 12 A2 10 A0 0E 30 0C 02 01 01 04 "
        "03 62 6F 62 05 02 36 30";
    // The head is the identifier and a single length octet, six characters for every case here
    // whatever the length value ("60 27 ", "60 21 ").
    const std::size_t head = std::string("60 27 ").size();
    const Case cases[] = {
        {login, MaskedFrom(login, login.find(password)), "all after the user"},
        {bob, bob, "nothing after the user: nothing to mask"},
        {unknownFirst, MaskedFrom(unknownFirst, head),
         "the decoder stops at an element it does not know: all after the head"},
        {noVersion, MaskedFrom(noVersion, head), "the decoder stops at once: all after the head"},
        {badPassword, MaskedFrom(badPassword, badPassword.find("05 02")),
         "the decoder fails after the user: all after the user"},
        {"60 50 80 02 07 80 36 30", "60 50 2A 2A 2A 2A 2A 2A",
         "an AARQ that does not decode: all after its identifier and first length octet"},
        {"62 03 80 01 00", "62 03 80 01 00", "not an AARQ: as it is"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> in = FromHex(c.hex.c_str());
        // MaskedForTrace returns a copy; the expected masked hex is turned back into octets so
        // that the two compare byte for byte.
        const std::vector<std::uint8_t> out =
            MaskedForTrace(in.data(), static_cast<std::uint32_t>(in.size()));
        EXPECT_EQ(out, FromHex(c.shown.c_str())) << c.why;
    }
}

TEST(AcseRLRQ, ReadsTheReason) {
    Apdu in("62 03 80 01 00");
    AcseRLRQ r;
    Decode(r, in.buffer);
    EXPECT_EQ(r.reason, 0);
    // An empty RLRQ must give kNoReason, which tells it apart from an explicit reason 0.
    Apdu empty("62 00");
    AcseRLRQ e;
    Decode(e, empty.buffer);
    EXPECT_EQ(e.reason, AcseRLRQ::kNoReason);
}

TEST(AcseABRT, ReadsTheAbortSource) {
    Apdu in("64 03 80 01 00");
    AcseABRT a;
    Decode(a, in.buffer);
    EXPECT_EQ(a.source, AcseABRT::kServiceUser);
}

}  // namespace
