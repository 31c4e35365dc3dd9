/*
 * These tests cover PonteFrame: the login words and how the login answer is read, and the reading
 * and building of data frames at the three levels. Level 0 is the plain header followed by data.
 * At level 1, four leading words are ignored when a frame is read. Level 2 is a level-1 frame
 * compressed with ConverteTipos. The last two tests cover the rules for which messages are
 * forwarded to the exchange and which are posted. Text and Packed build the inputs the same way
 * the link does.
 */
#include "Drivers/Io/PonteFrame.h"

#include <gtest/gtest.h>

#include <vector>

#include "Drivers/Io/ConverteTipos.h"

namespace {

using Words = std::vector<std::uint16_t>;

// The words of a text, two characters a word, low byte first, zero-padded.
Words Text(const char* s, std::size_t words) {
    // Characters stop at the first zero or when the words are full, and the remaining words stay
    // zero. For example, "6092" gives 0x3036 and 0x3239.
    Words w(words, 0);
    for (std::size_t i = 0; s[i] != 0 && i < 2 * words; ++i)
        w[i / 2] = static_cast<std::uint16_t>(w[i / 2] | (std::uint8_t(s[i]) << (8 * (i % 2))));
    return w;
}

// The words become bytes, are compressed with the word count, and the packed bytes are turned back
// into words. This builds the level-2 frames that ReadData must expand.
Words Packed(const Words& plain) {
    std::vector<std::uint8_t> bytes;
    PonteFrame::WordsToBytes(plain.data(), plain.size(), bytes);
    ConverteTipos codec;
    codec.Compress(bytes.data(), static_cast<std::uint32_t>(plain.size()));
    Words out;
    PonteFrame::BytesToWords(codec.Packed().Data(), codec.Packed().Size(), out);
    return out;
}

TEST(PonteFrame, LoginCarriesSixteenPasswordBytesThenTheWordTwo) {
    struct Case {
        Words senha;
        Words expected;
        const char* why;
    };
    const Case cases[] = {
        {Text("6092", 3), {0x3036, 0x3239, 0, 0, 0, 0, 0, 0, 2}, "default password, 3 words"},
        {Text("0123456789abcdefXYZ", 10), Text("0123456789abcdef", 8), "only 16 bytes go"},
        {{}, {0, 0, 0, 0, 0, 0, 0, 0, 2}, "empty setting"},
    };
    for (const auto& c : cases) {
        std::uint16_t out[PonteFrame::kLoginWords];
        PonteFrame::LoginWords(c.senha.data(), c.senha.size(), out);
        // Cutting or padding to the password part and then appending 2 lets each case list the
        // expected words either with or without the trailing 2.
        Words expected = c.expected;
        expected.resize(PonteFrame::kLoginWords - 1, 0);
        expected.push_back(2);
        EXPECT_EQ(Words(out, out + PonteFrame::kLoginWords), expected) << c.why;
    }
}

TEST(PonteFrame, LoginAnswerWithoutWordsIsARefusalAndOneWordMeansLevelZero) {
    struct Case {
        Words answer;
        bool accepted;
        std::uint16_t level;
    };
    // The first word decides acceptance: any nonzero value accepts. The second word is the level,
    // taken as 0 when it is missing. Words after the second are ignored.
    const Case cases[] = {
        {{}, false, 0}, {{0}, false, 0},   {{0, 2}, false, 2},
        {{1}, true, 0}, {{1, 1}, true, 1}, {{7, 2, 99}, true, 2},
    };
    for (const auto& c : cases) {
        const auto a = PonteFrame::ReadLoginAnswer(c.answer.data(), c.answer.size());
        EXPECT_EQ(a.accepted, c.accepted) << c.answer.size();
        EXPECT_EQ(a.level, c.level) << c.answer.size();
    }
}

TEST(PonteFrame, ReadsEachLevelIgnoringHeaderWordsZeroToThree) {
    const Words plain0 = {20, 135, 10102, 0x800C, 1, 2, 3};
    // At level 1 the first four words, whatever they hold, are skipped before the header.
    const Words plain1 = {0xDEAD, 0xBEEF, 0xFFFF, 0x8000, 20, 135, 10102, 0x800C, 1, 2, 3};
    struct Case {
        std::uint16_t level;
        Words frame;
    };
    const Case cases[] = {{0, plain0}, {1, plain1}, {2, Packed(plain1)}};
    for (const auto& c : cases) {
        ConverteTipos codec;
        Words scratch;
        PonteFrame::Data d;
        ASSERT_EQ(PonteFrame::ReadData(c.level, codec, c.frame.data(), c.frame.size(), scratch, d),
                  PonteFrame::ReadResult::kOk)
            << c.level;
        EXPECT_EQ(d.kind, 20);
        EXPECT_EQ(d.origin, 135);
        EXPECT_EQ(d.destination, 10102);
        EXPECT_EQ(d.code, 0x800C);
        EXPECT_EQ(Words(d.data, d.data + d.words), (Words{1, 2, 3})) << c.level;
        // The frame handed back is the plain frame: at level 2 it is the expanded frame, including
        // the four ignored words.
        EXPECT_EQ(Words(d.frame, d.frame + d.frameWords), c.level == 0 ? plain0 : plain1);
    }
}

TEST(PonteFrame, DropsDataShorterThanItsHeaderAndRefusesAnOversizeExpansion) {
    ConverteTipos codec;
    Words scratch;
    PonteFrame::Data d;
    const Words three = {1, 2, 3};
    const Words seven = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(PonteFrame::ReadData(0, codec, three.data(), three.size(), scratch, d),
              PonteFrame::ReadResult::kShort);
    // At level 1, seven words leave only three once the four ignored words are skipped. That is
    // one word short of the header.
    EXPECT_EQ(PonteFrame::ReadData(1, codec, seven.data(), seven.size(), scratch, d),
              PonteFrame::ReadResult::kShort);
    EXPECT_EQ(PonteFrame::ReadData(0, codec, nullptr, 0, scratch, d),
              PonteFrame::ReadResult::kShort);
    const Words packedSeven = Packed(seven);
    EXPECT_EQ(PonteFrame::ReadData(2, codec, packedSeven.data(), packedSeven.size(), scratch, d),
              PonteFrame::ReadResult::kShort);
    // 70000 zero words pack small and expand past any middleware message.
    const Words huge = Packed(Words(70000, 0));
    ASSERT_LT(huge.size(), 10000u);
    EXPECT_EQ(PonteFrame::ReadData(2, codec, huge.data(), huge.size(), scratch, d),
              PonteFrame::ReadResult::kTooLarge);
    // Exactly the header is a message without data.
    const Words header = {9, 499, 10102, 1};
    ASSERT_EQ(PonteFrame::ReadData(0, codec, header.data(), header.size(), scratch, d),
              PonteFrame::ReadResult::kOk);
    EXPECT_EQ(d.words, 0);
}

TEST(PonteFrame, BuildsTheHeaderAndCompressesAtLevelTwoOnly) {
    ConverteTipos codec;
    // The six zeros inside the data give the compressor something to shrink, so the level-2 output
    // must come out shorter.
    const Words data = {0x1234, 0, 0, 0, 0, 0, 0, 0xFFFF};
    const Words plainExpected = {6, 10102, 135, 3, 0x1234, 0, 0, 0, 0, 0, 0, 0xFFFF};
    for (std::uint16_t level : {0, 1, 2}) {
        Words plain;
        Words out;
        ASSERT_TRUE(PonteFrame::BuildData(level, codec, 6, 10102, 135, 3, data.data(),
                                          static_cast<std::uint16_t>(data.size()), plain, out));
        EXPECT_EQ(plain, plainExpected);
        // At level 1, building adds no leading words, unlike reading; the output equals the plain
        // frame.
        if (level != 2) {
            EXPECT_EQ(out, plainExpected) << level;
            continue;
        }
        EXPECT_EQ(out, Packed(plainExpected));
        EXPECT_LT(out.size(), plainExpected.size());
    }
    Words plain;
    Words out;
    // Four header words plus kMaxWords - 4 data words fill kMaxWords exactly. One more data word
    // fails, and the output is left empty.
    const Words big(PonteFrame::kMaxWords - 4, 7);
    EXPECT_TRUE(PonteFrame::BuildData(0, codec, 6, 10102, 135, 3, big.data(),
                                      static_cast<std::uint16_t>(big.size()), plain, out));
    const Words bigger(PonteFrame::kMaxWords - 3, 7);
    EXPECT_FALSE(PonteFrame::BuildData(0, codec, 6, 10102, 135, 3, bigger.data(),
                                       static_cast<std::uint16_t>(bigger.size()), plain, out));
    EXPECT_TRUE(out.empty());
}

TEST(PonteFrame, ForwardsOnlyConsoleMessagesToTheExchangeThatAreNotTimersTrapsOrPings) {
    struct Case {
        std::uint16_t kind, origin, destination;
        bool forward;
        const char* why;
    };
    // Kinds 7, 2 and 8 are never forwarded. Messages from 135 are not forwarded, and neither are
    // messages to another console such as 10204. Broadcasts to 0 are forwarded, and so are polls
    // to 499.
    const Case cases[] = {
        {20, 10102, 135, true, "CTI request to the exchange"},
        {7, 10102, 135, false, "trap"},
        {2, 10102, 135, false, "timer"},
        {8, 10102, 135, false, "ping"},
        {20, 135, 10102, false, "from the exchange back to it"},
        {6, 10102, 0, true, "broadcast"},
        {6, 10102, 10204, false, "console to console"},
        {9, 10300, 499, true, "exchange poll"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PonteFrame::ShouldForward(c.kind, c.origin, c.destination), c.forward) << c.why;
}

TEST(PonteFrame, PostsBroadcastKindsForAnyDestinationOnlyAtLevelZero) {
    struct Case {
        std::uint16_t level, kind, destination;
        bool post;
    };
    // At level 0, kinds 1, 3, 5, 7, 8, 9 and 10 are posted whatever the destination, while 6 and
    // 20 are not. At levels 1 and 2, kinds 7 and 1 are not posted, while 6 and 20 addressed to
    // 10102 are.
    const Case cases[] = {
        {0, 7, 0, true},     {1, 7, 0, false},    {2, 7, 0, false},    {0, 1, 0, true},
        {0, 5, 17, true},    {0, 8, 17, true},    {0, 9, 17, true},    {0, 10, 17, true},
        {0, 6, 17, false},   {0, 20, 0, false},   {1, 6, 10102, true}, {2, 20, 10102, true},
        {0, 3, 10000, true}, {1, 1, 9999, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PonteFrame::ShouldPost(c.level, c.kind, c.destination), c.post)
            << c.level << " " << c.kind << " " << c.destination;
    }
}

}  // namespace
