/*
 * Checks a byte-stuffing framer built with a size limit, a flag byte and an escape byte. Encode
 * wraps a message in flags and writes each flag or escape byte inside it as the escape followed by
 * 0x01 or 0x00. Decode takes one byte at a time and returns true when a frame between an opening
 * and a closing flag is complete. Two helpers turn Output() and Input() into byte vectors for the
 * tests to compare.
 */
#include "Firmware/FramerSimpleByteStuffing.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encoded(FramerSimpleByteStuffing& f, const Bytes& message) {
    // A refused message gives an empty vector, which no accepted message can give: even an empty
    // message encodes to two flags.
    if (!f.Encode(message.data(), static_cast<std::uint32_t>(message.size()))) return {};
    return Bytes(f.Output().Data(), f.Output().Data() + f.Output().Size());
}

std::vector<Bytes> DecodeAll(FramerSimpleByteStuffing& f, const Bytes& wire) {
    std::vector<Bytes> frames;
    for (auto b : wire) {
        // The frame is copied out of Input() on the very byte that completes it, before the next
        // byte is fed.
        if (f.Decode(b)) frames.emplace_back(f.Input().Data(), f.Input().Data() + f.Input().Size());
    }
    return frames;
}

TEST(FramerSimpleByteStuffing, EncodesFlagAndEscapeWithTheirEscapes) {
    FramerSimpleByteStuffing f(32000, 0xFF, 0xFE);
    EXPECT_EQ(Encoded(f, {0xFF, 0x00}), (Bytes{0xFF, 0xFE, 0x01, 0x00, 0xFF}));
    EXPECT_EQ(Encoded(f, {0xFE, 0x7D, 0xFF}), (Bytes{0xFF, 0xFE, 0x00, 0x7D, 0xFE, 0x01, 0xFF}));
    EXPECT_EQ(Encoded(f, {}), (Bytes{0xFF, 0xFF}));
}

TEST(FramerSimpleByteStuffing, RefusesMessagesOfTheLimitOrMore) {
    FramerSimpleByteStuffing f(8, 0xFF, 0xFE);
    EXPECT_TRUE(f.Encode(Bytes(7, 1).data(), 7));
    // Limit 8 accepts at most 7 bytes, and the refusal leaves Output() empty.
    EXPECT_FALSE(f.Encode(Bytes(8, 1).data(), 8));
    EXPECT_EQ(f.Output().Size(), 0u);
}

TEST(FramerSimpleByteStuffing, DecodesTheLinkCases) {
    struct Case {
        Bytes wire;
        std::vector<Bytes> frames;
        const char* why;
    };
    const Case cases[] = {
        {{0xFF, 0x01, 0x02, 0xFF, 0xFF, 0x03, 0x04, 0xFF},
         {{0x01, 0x02}, {0x03, 0x04}},
         "each frame has its own flags"},
        {{0xFF, 0x01, 0x02, 0xFF, 0x03, 0x04, 0xFF},
         {{0x01, 0x02}},
         "a closing flag does not open the next frame"},
        {{0xFF, 0xFF, 0xFF, 0x05, 0xFF}, {{0x05}}, "runs of flags make no empty frames"},
        {{0xFF, 0xFE, 0x01, 0xFE, 0x00, 0xFF}, {{0xFF, 0xFE}}, "escapes"},
        {{0xFF, 0xFE, 0x07, 0xFF}, {{0xFF}}, "only the low bit after the escape counts"},
        {{0x01, 0x02, 0xFF, 0x09, 0xFF}, {{0x09}}, "bytes before the first flag are ignored"},
        {{0xFF, 0x09, 0xFE, 0xFF, 0x08, 0xFF}, {{0x09}}, "a flag ends a pending escape"},
    };
    for (const auto& c : cases) {
        // A new framer for each case, so no frame or escape left open carries over from the case
        // before.
        FramerSimpleByteStuffing f(32000, 0xFF, 0xFE);
        EXPECT_EQ(DecodeAll(f, c.wire), c.frames) << c.why;
    }
}

TEST(FramerSimpleByteStuffing, OversizedFrameIsDroppedWholeAndTheNextFrameDecodes) {
    FramerSimpleByteStuffing f(4, 0xFF, 0xFE);
    // The flag after byte 7 ends the dropped frame without opening another; the next flag opens
    // {9, 9}.
    const Bytes wire = {0xFF, 1, 2, 3, 4, 5, 6, 7, 0xFF, 0xFF, 9, 9, 0xFF};
    EXPECT_EQ(DecodeAll(f, wire), (std::vector<Bytes>{{9, 9}}));
    EXPECT_EQ(f.DroppedFrames(), 1u);
}

TEST(FramerSimpleByteStuffing, RandomMessagesRoundTrip) {
    std::mt19937 rng(7);
    FramerSimpleByteStuffing tx(32000, 0xFF, 0xFE);
    FramerSimpleByteStuffing rx(32000, 0xFF, 0xFE);
    Bytes wire;
    std::vector<Bytes> sent;
    for (int i = 0; i < 300; ++i) {
        Bytes m(1 + rng() % 400);
        for (auto& b : m)
            b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFE + rng() % 2 : rng());
        const Bytes e = Encoded(tx, m);
        wire.insert(wire.end(), e.begin(), e.end());
        sent.push_back(m);
    }
    EXPECT_EQ(DecodeAll(rx, wire), sent);
}

}  // namespace
