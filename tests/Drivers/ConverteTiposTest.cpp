/*
 * Checks a codec that packs 16-bit words into a compact byte stream and back. Compress takes a
 * count of words and fills Packed(); Expand fills Unpacked() and returns false once its output
 * would pass a bound. The helpers run one fresh codec per call, while the random test reuses one
 * codec. The tests fix the exact packed bytes of hand-worked cases, round-trip each kind of code,
 * require even packed lengths, fuzz with seeded messages, and check input cut inside a code and
 * input that would expand too far.
 */
#include "Drivers/Io/ConverteTipos.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compress is given a word count, size/2, so all inputs here have an even number of bytes; a
// trailing odd byte would not be packed.
Bytes Packed(const Bytes& in) {
    ConverteTipos codec;
    codec.Compress(in.data(), static_cast<std::uint32_t>(in.size() / 2));
    return Bytes(codec.Packed().Data(), codec.Packed().Data() + codec.Packed().Size());
}

// Fails the test when Expand reports failure, but still returns whatever was unpacked, so the
// caller's comparison shows the difference.
Bytes Unpacked(const Bytes& packed) {
    ConverteTipos codec;
    EXPECT_TRUE(codec.Expand(packed.data(), static_cast<std::uint32_t>(packed.size())));
    return Bytes(codec.Unpacked().Data(), codec.Unpacked().Data() + codec.Unpacked().Size());
}

TEST(ConverteTipos, WorkedExamplesPackToTheirBytes) {
    struct Case {
        Bytes input;
        Bytes packed;
        const char* why;
    };
    const Case cases[] = {
        {{0x05, 0x00}, {0x17, 0x04}, "code 3/2 with byte 5, then the ending"},
        {Bytes(18, 0x07), {0xF1, 0x0F, 0x02, 0x00}, "one byte run of 18"},
        {Bytes(20, 0x07), {0xF1, 0x0F, 0x1C, 0x1C, 0x02, 0x00}, "run of 18 and two literals"},
        {{0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x09, 0x09},
         {0x01, 0x04, 0x00, 0x00, 0x00, 0x48, 0x48, 0x04},
         "double-word run of 2 and two literals"},
        {{}, {}, "nothing packs to nothing"},
    };
    // Both directions are checked, so the packed bytes must match exactly and not just round-trip;
    // the empty case requires zero words to pack to zero bytes and back.
    for (const auto& c : cases) {
        EXPECT_EQ(Packed(c.input), c.packed) << c.why;
        EXPECT_EQ(Unpacked(c.packed), c.input) << c.why;
    }
}

TEST(ConverteTipos, EveryCodeRoundTrips) {
    const Bytes cases[] = {
        {0x85, 0x91},                                      // two 5/3 literals
        {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x00, 0x00},  // word run
        {0x09, 0x00, 0x00, 0x00, 0x01, 0x02},              // code 9/4
        {0xAB, 0x00, 0xCD, 0x00},                          // two 3/2 codes
        {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 7, 7},        // double-word run of 3
    };
    for (const auto& in : cases)
        EXPECT_EQ(Unpacked(Packed(in)), in);
}

TEST(ConverteTipos, PackedLengthIsAlwaysEven) {
    for (std::uint8_t b = 0; b < 20; ++b) {
        // For b = 2 this gives six bytes, {2, 26, 26, 26, 26, 26}, a leading odd value before a
        // run.
        Bytes in(2 * (1 + b), static_cast<std::uint8_t>(b * 13));
        in[0] = b;
        EXPECT_EQ(Packed(in).size() % 2, 0u);
    }
}

TEST(ConverteTipos, TenThousandRandomMessagesRoundTrip) {
    // The fixed seed makes the messages the same on every run, so a failure can be found again by
    // its message index.
    std::mt19937 rng(2024);
    ConverteTipos codec;  // one codec for all, as a bridge client keeps one
    for (int i = 0; i < 10000; ++i) {
        // From 0 to 119 words, that is 0 to 238 bytes, always even because Compress counts words.
        Bytes in(2 * (rng() % 120));
        // Middleware payloads: small values, zeros and runs more often than noise.
        for (std::size_t k = 0; k < in.size();) {
            // Shape 0 gives zeros, 1 and 2 runs of one random byte, 3 the byte at even positions
            // with zero at odd ones, 4 noise.
            const unsigned shape = rng() % 5;
            const std::size_t len = 1 + rng() % 24;
            const auto v = static_cast<std::uint8_t>(shape == 0 ? 0 : rng());
            for (std::size_t j = 0; j < len && k < in.size(); ++j, ++k) {
                in[k] =
                    shape == 4 ? static_cast<std::uint8_t>(rng()) : (shape == 3 && (k & 1) ? 0 : v);
            }
        }
        codec.Compress(in.data(), static_cast<std::uint32_t>(in.size() / 2));
        ASSERT_EQ(codec.Packed().Size() % 2, 0u);
        // Expanding from the codec's own Packed buffer, and reusing the codec for every message,
        // requires each call to replace earlier output rather than append to it.
        ASSERT_TRUE(codec.Expand(codec.Packed().Data(), codec.Packed().Size()));
        ASSERT_EQ(Bytes(codec.Unpacked().Data(), codec.Unpacked().Data() + codec.Unpacked().Size()),
                  in)
            << "message " << i;
    }
}

TEST(ConverteTipos, ExpandStopsQuietlyInsideACode) {
    // Literal 5 (0 then 1010000), then the prefix of a double-word run without its fields: what
    // came before the cut stays.
    ConverteTipos codec;
    const Bytes packed = {0x0A, 0x01};
    // Expand still reports success on a cut code; only the complete literal before the cut is
    // kept.
    EXPECT_TRUE(codec.Expand(packed.data(), 2));
    EXPECT_EQ(Bytes(codec.Unpacked().Data(), codec.Unpacked().Data() + codec.Unpacked().Size()),
              Bytes{0x05});
}

TEST(ConverteTipos, ExpandIsBoundedWhateverTheInput) {
    // Byte runs expand 17 bits into 18 bytes; 100000 words of zeros pack to about 24 KB and would
    // expand past the largest middleware message.
    const Bytes zeros(200000, 0);
    ConverteTipos codec;
    // 200000 zero bytes are passed as 100000 words.
    codec.Compress(zeros.data(), static_cast<std::uint32_t>(zeros.size() / 2));
    EXPECT_LT(codec.Packed().Size(), 32768u);
    const Bytes packed(codec.Packed().Data(), codec.Packed().Data() + codec.Packed().Size());
    EXPECT_FALSE(codec.Expand(packed.data(), static_cast<std::uint32_t>(packed.size())));
    // Output stops at exactly kMaxExpandedBytes instead of being discarded.
    EXPECT_EQ(codec.Unpacked().Size(), ConverteTipos::kMaxExpandedBytes);
}

}  // namespace
