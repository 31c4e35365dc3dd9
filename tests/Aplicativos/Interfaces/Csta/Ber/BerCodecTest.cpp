// The BER buffer, identifiers, lengths and INTEGER / string / UTCTime / NULL contents: the golden
// table, growth of the encoding buffer, and bounded decoding of malformed input.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Ber/BerVectors.h"

namespace {

// Renders the octets written so far as the spaced hex text that the expectations are written in.
std::string Hex(const BER_Buffer& b) {
    return ToHex(b.Data(), b.Size());
}

// Passes a hex literal through FromHex and back through ToHex, so the golden text is compared in
// ToHex's own form rather than as it was typed.
std::string Normal(const char* hex) {
    const auto octets = FromHex(hex);
    return ToHex(octets.data(), octets.size());
}

// Runs `decode` over the octets of `hex` and answers the BER_Error code it threw, or -1.
int ErrorOf(const char* hex, const std::function<void(BER_Buffer&)>& decode) {
    const auto octets = FromHex(hex);
    // The decoder reads from a buffer over exactly these octets, so any read past the last one
    // must surface as a BER_Error rather than as a value.
    BER_Buffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
    try {
        decode(b);
    } catch (const BER_Error& e) {
        return e.code;
    }
    // The caller decodes without a throw only when this returns -1, so -1 is treated as never
    // being a BER_Error code.
    return -1;
}

TEST(BerGoldenVectors, EncodeToTheirOctets) {
    for (const BerVector& v : BerGoldenVectors()) {
        const auto ours = EncodeVector(v);
        const std::string hex = ToHex(ours.data(), ours.size());
        // For kOctetLength vectors, the golden hex holds only the identifier and length octets,
        // and v.number is the count of contents octets that follow them.
        if (v.kind == BerKind::kOctetLength) {
            const std::string header = Normal(v.hex);
            EXPECT_EQ(hex.substr(0, header.size()), header) << v.name;
            // The total size must be the header octets plus v.number contents octets, because only
            // the header is compared as text.
            EXPECT_EQ(ours.size(), FromHex(v.hex).size() + static_cast<std::size_t>(v.number))
                << v.name;
        } else {
            EXPECT_EQ(hex, Normal(v.hex)) << v.name;
        }
    }
}

TEST(BerGoldenVectors, DecodeToTheirValues) {
    for (const BerVector& v : BerGoldenVectors()) {
        // Decoding starts from our own encoding, so this test passes only if encoding and decoding
        // agree with each other as well as with the table.
        const auto octets = EncodeVector(v);
        EXPECT_EQ(CheckDecodedVector(v, octets), "") << v.name;
    }
}

TEST(BerBuffer, FreshBufferIsEmptyAndFillsItsFiveHundredBytesBeforeGrowing) {
    BER_Buffer b;
    EXPECT_EQ(b.Size(), 0u);
    // A default buffer starts with a 500-octet block.
    EXPECT_EQ(b.Capacity(), 500u);
    const std::vector<std::uint8_t> fill(499, 0xAB);
    // 499 octets fit without growth.
    b.PutBytes(fill.data(), 499);
    EXPECT_EQ(b.Capacity(), 500u);
    b.PutByte(0x01);
    // The 500th octet triggers growth: 500 + 1 + 100 = 601.
    EXPECT_EQ(b.Capacity(), 601u);  // grows by what was asked for plus 100
    EXPECT_EQ(b.Size(), 500u);
    // Writes go in front of what is already there, so the last octet written is at Data()[0] and
    // the first fill octet ends up at index 499.
    EXPECT_EQ(b.Data()[0], 0x01);
    EXPECT_EQ(b.Data()[499], 0xAB);
}

TEST(BerBuffer, GrowingKeepsEveryByteAtItsDistanceFromTheEnd) {
    std::vector<std::uint8_t> octets(600);
    for (std::size_t i = 0; i < octets.size(); ++i)
        octets[i] = static_cast<std::uint8_t>(i * 7);
    BER_OctetString s;
    s.Set(600, octets.data());
    BER_Buffer fresh;
    BER_Buffer large(4096);
    // The same writes go into a buffer that must grow and one that never needs to, so identical
    // hex shows that growth keeps the octets in place.
    for (BER_Buffer* b : {&fresh, &large}) {
        // This is written first, so it ends up last, behind the 600 octets that force the growth.
        BER_EncodeInteger(*b, 5);  // something written before the growth
        Encode(*b, s);
        // Size() here is 606: the 604 octets of the string element plus 2 from the integer, which
        // is why the expected prefix carries the long-form length 02 5E.
        BER_EncodeLength(*b, b->Size());
        BER_EncodeSequenceTag(*b);
    }
    EXPECT_GT(fresh.Capacity(), 500u);
    EXPECT_EQ(large.Capacity(), 4096u);
    EXPECT_EQ(Hex(fresh), Hex(large));
    // The first 17 characters cover six octets: the SEQUENCE identifier, its two-octet long-form
    // length, and the start of the OCTET STRING header.
    EXPECT_EQ(Hex(fresh).substr(0, 17), "30 82 02 5E 04 82");
}

// Every write checks for room, so a value whose contents leave the block just short of full
// still gets its length and identifier octets inside the block (AddressSanitizer watches the
// writes); the octets are those of a roomy buffer.
TEST(BerBuffer, LengthAndIdentifierOctetsNeverWriteBelowTheBlock) {
    for (std::uint32_t capacity = 1; capacity <= 48; ++capacity) {
        // Every contents size up to 48 is tried, then steps of 37 up to 300, so each capacity
        // meets contents that land just short of, on, and past its end.
        for (std::uint32_t contents = 0; contents <= 300; contents += (contents < 48 ? 1 : 37)) {
            const std::vector<std::uint8_t> octets(contents, 0x5A);
            BER_Buffer small(capacity);
            BER_Buffer roomy(1024);
            for (BER_Buffer* b : {&small, &roomy}) {
                b->PutBytes(octets.data(), contents);
                BER_EncodeLength(*b, contents);
                // 0xFFFFFFFF as a tag number takes the longest high-tag-number form, which is the
                // widest identifier the encoder can write.
                BER_EncodeTag(*b, BER_Tag::kPrivate, true, 0xFFFFFFFFu);
                BER_EncodeUnsigned(*b, 0xFFFFFFFFu);
                BER_EncodeLength(*b, b->Size());
                BER_EncodeTag(*b, BER_Tag::kContext, true, 200);
            }
            // ASSERT stops at the first mismatching pair, so the message names the capacity and
            // contents size that failed.
            ASSERT_EQ(Hex(small), Hex(roomy)) << capacity << " " << contents;
        }
    }
}

TEST(BerIdentifiers, NumbersUpToThirtyTwoBitsRoundTrip) {
    // The numbers sit on the edges between identifier forms: 30 and 31 on each side of the low-tag
    // limit, and 127/128 and 16383/16384 on the one- and two-octet base-128 boundaries.
    for (const std::uint32_t number : {0u, 30u, 31u, 127u, 128u, 16383u, 16384u, 0xFFFFFFFFu}) {
        BER_Buffer b;
        BER_EncodeTag(b, BER_Tag::kApplication, true, number);
        BER_Buffer in(b.Data(), b.Size());
        BER_Tag tag;
        // Peeking must read the identifier without moving the cursor, so DecodeTag afterwards sees
        // the same octets again.
        BER_PeekTag(tag, in);
        EXPECT_EQ(in.Position(), 0u);
        BER_DecodeTag(tag, in);
        EXPECT_TRUE(tag.Is(BER_Tag::kApplication, true, number)) << number;
        EXPECT_TRUE(in.AtEnd());
    }
    BER_Buffer b;
    BER_EncodeTag(b, BER_Tag::kContext, false, 0xFFFFFFFFu);
    // 9F is the context class and primitive form with the high-tag marker; 0xFFFFFFFF then takes
    // five base-128 octets, and only the last one has its top bit clear.
    EXPECT_EQ(Hex(b), "9F 8F FF FF FF 7F");
}

TEST(BerLengths, IndefiniteFormReadsAsZero) {
    const auto octets = FromHex("80");
    BER_Buffer b(octets.data(), 1);
    // 99 is preset so that the test can see the indefinite form actually overwrite the length with
    // 0.
    std::uint32_t length = 99;
    bool indefinite = false;
    BER_DecodeLength(length, b, &indefinite);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(indefinite);
}

TEST(BerLengths, ConstructedValueWithIndefiniteLengthReadsAsEmpty) {
    const auto octets = FromHex("30 80 02 01 05 00 00");
    BER_Buffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
    BER_Tag tag;
    BER_DecodeTag(tag, b);
    BER_SequenceReader reader;
    // Begin reads the length octet 80 and limits the cursor to zero contents octets, so the reader
    // is at its end at once even though an INTEGER follows.
    reader.Begin(b);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(BerIntegers, DecodeTheFormsOtherEncodersProduce) {
    struct Case {
        const char* contents;  // length and contents octets
        std::int32_t value;
    };
    const Case cases[] = {
        {"02 FF 7F", -129},
        {"01 80", -128},
        {"03 00 FF FF", 65535},
        {"05 00 00 00 00 01", 1},           // redundant leading zeros
        {"05 FF FF FF FF FE", -2},          // redundant leading ones
        {"05 00 7F FF FF FF", 2147483647},  // one zero octet too many
        {"06 FF FF 80 00 00 00", -2147483647 - 1},
        {"00", 0},                // empty contents
        {"82 00 02 01 00", 256},  // long-form length
    };
    for (const Case& c : cases) {
        const auto octets = FromHex(c.contents);
        BER_Buffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
        std::int32_t v = 12345;
        BER_DecodeInteger(v, b);
        EXPECT_EQ(v, c.value) << c.contents;
        // AtEnd shows that the whole length and contents were used up, not just enough octets for
        // the value.
        EXPECT_TRUE(b.AtEnd()) << c.contents;
    }
    const auto u16 = FromHex("03 00 FF FF");
    BER_Buffer b(u16.data(), 4);
    std::uint16_t v16 = 0;
    // The 16-bit decoder accepts 65535, which needs a leading zero octet to stay positive in two's
    // complement.
    BER_DecodeInteger16(v16, b);
    EXPECT_EQ(v16, 65535);
}

TEST(BerIntegers, UnsignedDecoderTakesLargeValuesWithOrWithoutTheirLeadingZero) {
    struct Case {
        const char* contents;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"05 00 FF FF FF FF", 0xFFFFFFFFu},
        {"04 FF FF FF FF", 0xFFFFFFFFu},
        {"06 00 00 80 00 00 00", 0x80000000u},
        {"01 7F", 127u},
        {"02 00 80", 128u},
    };
    for (const Case& c : cases) {
        const auto octets = FromHex(c.contents);
        BER_Buffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
        std::uint32_t v = 0;
        BER_DecodeUnsigned(v, b);
        EXPECT_EQ(v, c.value) << c.contents;
    }
}

TEST(BerDecoding, MalformedInputThrowsWithoutReadingOutsideTheBytes) {
    auto integer = [](BER_Buffer& b) {
        std::int32_t v;
        BER_DecodeInteger(v, b);
    };
    auto unsignedInteger = [](BER_Buffer& b) {
        std::uint32_t v;
        BER_DecodeUnsigned(v, b);
    };
    auto tag = [](BER_Buffer& b) {
        BER_Tag t;
        BER_DecodeTag(t, b);
    };
    auto length = [](BER_Buffer& b) {
        std::uint32_t n;
        BER_DecodeLength(n, b);
    };
    auto string = [](BER_Buffer& b) {
        std::string s;
        BER_DecodeString(s, b);
    };
    auto skip = [](BER_Buffer& b) { BER_SkipElement(b); };
    auto null = [](BER_Buffer& b) { BER_DecodeNull(b); };
    auto time = [](BER_Buffer& b) {
        std::tm t{};
        BER_DecodeUTCTime(t, b);
    };
    struct Case {
        const char* hex;
        std::function<void(BER_Buffer&)> decode;
        int code;
        const char* why;
    };
    const Case cases[] = {
        {"", integer, BER_Error::kTruncated, "no length octet"},
        {"04 01 02", integer, BER_Error::kTruncated, "contents cut short"},
        {"81", integer, BER_Error::kTruncated, "long form without its length octet"},
        {"05 00 80 00 00 00", integer, BER_Error::kOverflow, "2^31 does not fit"},
        {"05 01 00 00 00 00", integer, BER_Error::kOverflow, "2^32 does not fit"},
        {"05 FF 7F FF FF FF", integer, BER_Error::kOverflow, "-2^31-1 does not fit"},
        {"05 01 00 00 00 00", unsignedInteger, BER_Error::kOverflow, "2^32 does not fit"},
        {"85 00 00 00 00 01", length, BER_Error::kOverflow, "five length octets"},
        {"FF", length, BER_Error::kOverflow, "reserved length octet"},
        {"84 FF FF FF FF", length, BER_Error::kTruncated, "4 GiB announced"},
        {"84 00 00 00 01", length, BER_Error::kTruncated, "one octet announced, none left"},
        {"03 41 42", string, BER_Error::kTruncated, "string cut short"},
        {"1F", tag, BER_Error::kTruncated, "high tag number missing"},
        {"1F 81 82", tag, BER_Error::kTruncated, "high tag number cut short"},
        {"1F 90 80 80 80 00", tag, BER_Error::kOverflow, "tag number 2^32"},
        {"1F FF FF FF FF FF FF 7F", tag, BER_Error::kOverflow, "tag number of 49 bits"},
        {"04 05 01 02", skip, BER_Error::kTruncated, "element runs past the end"},
        {"01", null, BER_Error::kNullLength, "NULL with length 1"},
        {"", null, BER_Error::kTruncated, "NULL without its length octet"},
        {"0D 30 34 30 31 30 32 30 33 30 34", time, BER_Error::kTruncated, "UTCTime cut short"},
        {"0E 30 34 30 31 30 32 30 33 30 34 30 35 5A", time, BER_Error::kTruncated,
         "UTCTime length past the end"},
        {"08 30 34 30 31 30 32 30 33", time, BER_Error::kBadContents, "UTCTime without minutes"},
        {"0B 30 34 30 31 30 32 30 33 30 34 58", time, BER_Error::kBadContents, "zone letter X"},
        {"0A 30 34 41 31 30 32 30 33 30 34", time, BER_Error::kBadContents, "a letter in MM"},
        {"0F 30 34 30 31 30 32 30 33 30 34 2B 30 31", time, BER_Error::kTruncated,
         "offset runs past the end"},
        {"0C 30 34 30 31 30 32 30 33 30 34 2B 30", time, BER_Error::kBadContents,
         "offset cut short"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(c.hex, c.decode), c.code) << c.why << ": " << c.hex;
    }
}

TEST(BerDecoding, ElementLongerThanItsEnclosingValueIsRefused) {
    // The OCTET STRING announces 5 octets; the SEQUENCE around it holds only 3.
    const auto octets = FromHex("30 03 04 05 41 42 43 44 45");
    BER_Buffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
    BER_Tag tag;
    // The SEQUENCE identifier has to be consumed before Begin, which then reads the length 03 and
    // caps the cursor there.
    BER_DecodeTag(tag, b);
    BER_SequenceReader reader;
    reader.Begin(b);
    std::string text;
    BER_DecodeTag(tag, b);
    EXPECT_THROW(
        {
            try {
                // The OCTET STRING asks for 5 octets; 6 remain in the buffer, but only 3 remain
                // before the reader's limit, so it is refused as truncated.
                BER_DecodeString(text, b);
            } catch (const BER_Error& e) {
                EXPECT_EQ(e.code, BER_Error::kTruncated);
                throw;
            }
        },
        BER_Error);
}

TEST(BerDecoding, ReaderLeavesTheCursorAfterItsValueWhateverWasLeftUnread) {
    // SEQUENCE { INTEGER 1, INTEGER 2 } INTEGER 3: reading only the first element of the
    // SEQUENCE still puts the cursor on the INTEGER that follows it.
    const auto octets = FromHex("30 06 02 01 01 02 01 02 02 01 03");
    BER_Buffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
    BER_Tag tag;
    BER_DecodeTag(tag, b);
    std::int32_t v = 0;
    {
        BER_SequenceReader reader;
        reader.Begin(b);
        BER_DecodeTag(tag, b);
        BER_DecodeInteger(v, b);
        EXPECT_EQ(v, 1);
        // INTEGER 2 is still unread inside the SEQUENCE.
        EXPECT_FALSE(reader.AtEnd());
    }
    // Once the reader has gone, the limit is back to the whole input.
    EXPECT_EQ(b.Limit(), octets.size());
    BER_DecodeTag(tag, b);
    BER_DecodeInteger(v, b);
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(b.AtEnd());
}

// Walks every constructed value it meets, the way a decoder descends into nested SEQUENCEs.
void Walk(BER_Buffer& b) {
    while (!b.AtEnd()) {
        BER_Tag tag;
        BER_DecodeTag(tag, b);
        // A constructed value is entered through a reader, which bounds the recursive Walk to that
        // value's contents and counts toward the nesting limit while it lives.
        if (tag.constructed) {
            BER_SequenceReader reader;
            reader.Begin(b);
            Walk(b);
        } else {
            std::uint32_t n;
            BER_DecodeLength(n, b);
            // Primitive contents are skipped by their length, so only the identifiers and lengths
            // are checked.
            b.Skip(n);
        }
    }
}

std::vector<std::uint8_t> Nested(std::uint32_t depth) {
    // The innermost value is 05 00, a NULL; each pass wraps everything built so far in a SEQUENCE.
    std::vector<std::uint8_t> octets = {0x05, 0x00};
    for (std::uint32_t i = 0; i < depth; ++i) {
        // The size goes in as a single short-form length octet, so the input stays valid BER only
        // while each inner size stays below 128.
        const auto n = static_cast<std::uint8_t>(octets.size());
        octets.insert(octets.begin(), {0x30, n});
    }
    return octets;
}

TEST(BerDecoding, NestingIsBoundedByTheNestingLimit) {
    const auto fits = Nested(BER_Buffer::kMaxNesting);
    BER_Buffer ok(fits.data(), static_cast<std::uint32_t>(fits.size()));
    EXPECT_NO_THROW(Walk(ok));
    const auto deep = Nested(BER_Buffer::kMaxNesting + 1);
    // One level more than the limit allows must throw kTooDeep. ToHex turns the octets back into
    // text only because ErrorOf takes its input as hex.
    EXPECT_EQ(ErrorOf(ToHex(deep.data(), deep.size()).c_str(), Walk), BER_Error::kTooDeep);
    // The limit is counted again from zero once the values are left.
    BER_Buffer twice(fits.data(), static_cast<std::uint32_t>(fits.size()));
    Walk(twice);
    // Rewinding and walking the same input again shows that the first walk handed back every level
    // it counted.
    twice.MoveTo(0);
    EXPECT_NO_THROW(Walk(twice));
}

// Fields come in seconds-to-year order; every other std::tm field stays zero.
std::tm Tm(int sec, int min, int hour, int mday, int mon, int year) {
    std::tm t{};
    t.tm_sec = sec;
    t.tm_min = min;
    t.tm_hour = hour;
    t.tm_mday = mday;
    t.tm_mon = mon;
    t.tm_year = year;
    return t;
}

TEST(BerUtcTime, OffsetsAreAppliedWithoutNormalising) {
    struct Case {
        const char* text;
        std::tm want;
    };
    // The seconds start at 42, so a case without seconds shows whether the decoder leaves tm_sec
    // untouched.
    const std::tm seconds42 = Tm(42, 0, 0, 0, 0, 0);
    const Case cases[] = {
        {"9912312359+0100", Tm(42, 59, 22, 31, 11, 99)},  // seconds left as they were
        {"9912312359-0130", Tm(42, 89, 24, 31, 11, 99)}, {"040102030405Z", Tm(5, 4, 3, 2, 0, 104)},
        {"3701010000", Tm(42, 0, 0, 1, 0, 137)},         {"380101000000Z", Tm(0, 0, 0, 1, 0, 38)},
    };
    for (const Case& c : cases) {
        BER_Buffer b;
        // BER_EncodeString writes the length and the text, so the UTCTime decoder reads the same
        // form it would get from the wire.
        BER_EncodeString(b, c.text);
        BER_Buffer in(b.Data(), b.Size());
        std::tm t = seconds42;
        BER_DecodeUTCTime(t, in);
        EXPECT_EQ(t.tm_sec, c.want.tm_sec) << c.text;
        EXPECT_EQ(t.tm_min, c.want.tm_min) << c.text;
        EXPECT_EQ(t.tm_hour, c.want.tm_hour) << c.text;
        EXPECT_EQ(t.tm_mday, c.want.tm_mday) << c.text;
        EXPECT_EQ(t.tm_mon, c.want.tm_mon) << c.text;
        EXPECT_EQ(t.tm_year, c.want.tm_year) << c.text;
        EXPECT_TRUE(in.AtEnd()) << c.text;
    }
}

TEST(BerNull, WholeNullAndItsContents) {
    BER_Buffer b;
    BER_EncodeNullType(b);
    EXPECT_EQ(Hex(b), "05 00");
    // The NULL decoder starts at the length octet, so a lone 01 is a length of one, and a lone 00
    // decodes without a throw.
    EXPECT_EQ(ErrorOf("01", [](BER_Buffer& in) { BER_DecodeNull(in); }), BER_Error::kNullLength);
    EXPECT_EQ(ErrorOf("00", [](BER_Buffer& in) { BER_DecodeNull(in); }), -1);
}

TEST(BerSkip, SkipsOneWholeElement) {
    const auto octets = FromHex("A1 03 02 01 05 02 01 07");
    BER_Buffer b(octets.data(), static_cast<std::uint32_t>(octets.size()));
    // SkipElement returns the identifier it skipped. Here that is A1, context class, constructed,
    // number 1, and it moves the cursor past the three contents octets inside it.
    const BER_Tag skipped = BER_SkipElement(b);
    EXPECT_TRUE(skipped.Is(BER_Tag::kContext, true, 1));
    std::int32_t v = 0;
    BER_Tag tag;
    BER_DecodeTag(tag, b);
    // The cursor lands on INTEGER 7, which shows that the nested INTEGER 5 was skipped with its
    // parent rather than read.
    BER_DecodeInteger(v, b);
    EXPECT_EQ(v, 7);
}

}  // namespace
