// The tool frame receiver, the bounded frame view, and the records the tool servers share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Aplicativos/Interfaces/ManagerClientNotice.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFrame.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFrameReceiver.h"
#include "Aplicativos/Interfaces/ToolServer/ToolText.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = ToolFrameReceiver::Result;

struct Fed {
    std::vector<Bytes> frames;
    int oversize = 0;
    int empty = 0;
};

// Feeds (byte, tick) pairs; ticks default to 0.
Fed Feed(ToolFrameReceiver& r, const Bytes& bytes, std::uint32_t tick = 0) {
    Fed out;
    for (std::uint8_t b : bytes) {
        switch (r.Feed(b, tick)) {
            case Result::kFrame:
                out.frames.push_back(r.Payload());
                break;
            case Result::kOversize:
                ++out.oversize;
                break;
            case Result::kEmpty:
                ++out.empty;
                break;
            case Result::kNone:
                break;
        }
    }
    return out;
}

Bytes Frame(std::size_t n, std::uint8_t fill = 0x11) {
    Bytes b = {0x55, static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)};
    b.insert(b.end(), n, fill);
    return b;
}

TEST(ToolFrameReceiver, DeliversFramesAndSkipsBytesBetweenThem) {
    ToolFrameReceiver r(100);
    Bytes in = {0x00, 0x12, 0x55, 3, 0, 'a', 'b', 'c', 0x99, 0x55, 1, 0, 0x55};
    const Fed fed = Feed(r, in);
    // Traced byte by byte: 0x00 and 0x12 come before any start byte and are skipped; 0x55 3 0
    // announces 3 bytes, taken as 'a' 'b' 'c'; 0x99 is skipped; 0x55 1 0 announces 1 byte, and the
    // final 0x55 fills it.
    ASSERT_EQ(fed.frames.size(), 2u);
    EXPECT_EQ(fed.frames[0], (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(fed.frames[1], (Bytes{0x55}));  // a 0x55 inside a payload is data
}

// A length equal to the receiver's maximum is delivered, and one past it is reported once as
// oversize; 65535 is the largest length two bytes can announce.
TEST(ToolFrameReceiver, LengthLimitsOfTheFamily) {
    struct Case {
        std::uint16_t max;
        std::size_t length;
        bool delivered;
    } cases[] = {
        {32768, 1, true},      {32768, 50, true},     {32768, 51, true},   {32768, 32768, true},
        {32768, 32769, false}, {8500, 8500, true},    {8500, 8501, false}, {16000, 16000, true},
        {16000, 16001, false}, {16000, 65535, false},
    };
    for (const Case& c : cases) {
        ToolFrameReceiver r(c.max);
        Fed fed = Feed(r, Frame(c.length));
        EXPECT_EQ(fed.frames.size(), c.delivered ? 1u : 0u) << c.max << " " << c.length;
        EXPECT_EQ(fed.oversize, c.delivered ? 0 : 1) << c.max << " " << c.length;
        // The receiver waits for the next start byte: a good frame follows.
        fed = Feed(r, Frame(2));
        EXPECT_EQ(fed.frames.size(), 1u);
    }
}

TEST(ToolFrameReceiver, ZeroLengthEndsTheFrameWithNothing) {
    ToolFrameReceiver r(100);
    // 0x55 0 0 announces nothing and gives one kEmpty; 0x55 1 0 7 then delivers the single byte 7.
    const Fed fed = Feed(r, {0x55, 0, 0, 0x55, 1, 0, 7});
    EXPECT_EQ(fed.empty, 1);
    ASSERT_EQ(fed.frames.size(), 1u);
    EXPECT_EQ(fed.frames[0], Bytes{7});
}

TEST(ToolFrameReceiver, OnlyALateStartByteRestartsTheReceiver) {
    // Two bytes of a 4-byte payload, then a pause longer than 500 ms.
    {
        ToolFrameReceiver r(100);
        Feed(r, {0x55, 4, 0, 1, 2}, 1000);
        // A late byte other than 0x55 continues the frame.
        Fed fed = Feed(r, {3, 4}, 1600);
        ASSERT_EQ(fed.frames.size(), 1u);
        EXPECT_EQ(fed.frames[0], (Bytes{1, 2, 3, 4}));
    }
    {
        ToolFrameReceiver r(100);
        Feed(r, {0x55, 4, 0, 1, 2}, 1000);
        // A late 0x55 starts a new frame.
        Fed fed = Feed(r, {0x55, 2, 0, 9, 9}, 1501);
        ASSERT_EQ(fed.frames.size(), 1u);
        EXPECT_EQ(fed.frames[0], (Bytes{9, 9}));
    }
    {
        ToolFrameReceiver r(100);
        Feed(r, {0x55, 4, 0, 1, 2}, 1000);
        // Exactly 500 ms is not late: 0x55 is data.
        Fed fed = Feed(r, {0x55, 3}, 1500);
        ASSERT_EQ(fed.frames.size(), 1u);
        EXPECT_EQ(fed.frames[0], (Bytes{1, 2, 0x55, 3}));
    }
    {
        // Ticks wrap.
        ToolFrameReceiver r(100);
        Feed(r, {0x55, 4, 0, 1, 2}, 0xFFFFFF00u);
        // Unsigned subtraction wraps: 0x200 - 0xFFFFFF00 gives 0x300, or 768 ms, so the 0x55
        // counts as late.
        Fed fed = Feed(r, {0x55, 1, 0, 5}, 0x200);
        ASSERT_EQ(fed.frames.size(), 1u);
        EXPECT_EQ(fed.frames[0], Bytes{5});
    }
}

TEST(ToolFrame, WordsBeyondTheBytesReceivedReadAsZeroAndLengthsAreCut) {
    // Words are read low byte first: bytes 3,0 give Kind 3, bytes 5,0 give Code 5, 1,2 give
    // 0x0201, 9,0 give the count 9, and 0xAA,0xBB give 0xBBAA.
    const Bytes p = {3, 0, 5, 0, 1, 2, 9, 0, 0xAA, 0xBB, 0xCC};  // 11 bytes: 6 words
    ToolFrame f(p.data(), p.size());
    EXPECT_EQ(f.Words(), 6u);
    EXPECT_EQ(f.Kind(), 3);
    EXPECT_EQ(f.Code(), 5);
    EXPECT_EQ(f.Word(2), 0x0201);
    EXPECT_EQ(f.Word(5), 0x00CC);  // the odd last byte is a low byte
    EXPECT_EQ(f.Word(6), 0);
    EXPECT_EQ(f.Word(1000), 0);
    // Word 3 says 9 words follow a 4-word header; only 2 do.
    EXPECT_EQ(f.Bounded(3, 4, "test"), 2);
    EXPECT_EQ(f.Bounded(3, 10, "test"), 0);
    // Words 4 and 5 come from the data; word 6 lies past the end and reads as 0.
    EXPECT_EQ(f.WordsFrom(4, 3), (std::vector<std::uint16_t>{0xBBAA, 0x00CC, 0}));
    const Bytes empty;
    ToolFrame none(empty.data(), 0);
    EXPECT_EQ(none.Kind(), 0);
    EXPECT_EQ(none.Bounded(3, 4, "test"), 0);
}

TEST(ToolFrame, EncodesStartByteLittleEndianLengthAndWords) {
    std::vector<std::uint8_t> out;
    const std::uint16_t words[] = {6, 0x8003, 1, 0x1234, 0};
    ASSERT_TRUE(ToolFrame::Encode(words, 5, out));
    // The length byte is 10 because five words take two bytes each, and 0x8003 is sent as 3 then
    // 0x80.
    EXPECT_EQ(out, (Bytes{0x55, 10, 0, 6, 0, 3, 0x80, 1, 0, 0x34, 0x12, 0, 0}));
    std::vector<std::uint16_t> big(ToolFrame::kMaxPayloadWords + 1);
    // One word over kMaxPayloadWords is refused; exactly kMaxPayloadWords is encoded as 3 header
    // bytes plus 2 bytes per word.
    EXPECT_FALSE(ToolFrame::Encode(big.data(), big.size(), out));
    big.pop_back();
    EXPECT_TRUE(ToolFrame::Encode(big.data(), big.size(), out));
    EXPECT_EQ(out.size(), 3 + 2 * big.size());
}

TEST(ToolText, PacksTwoCharactersAWordWithItsNul) {
    // The text has 29 characters; with its NUL that is 30 bytes, or 15 words.
    EXPECT_EQ(ToolText::Pack(" erro ao conectar programador").size(), 15u);
    EXPECT_EQ(ToolText::Pack("ab"), (std::vector<std::uint16_t>{'a' | ('b' << 8), 0}));
    // With "abc", the NUL is the high byte of the word that holds 'c', so no extra word is added.
    EXPECT_EQ(ToolText::Pack("abc"), (std::vector<std::uint16_t>{'a' | ('b' << 8), 'c'}));
    // With 20, the 8 characters and their NUL are padded to 20 bytes, which is 10 words.
    const auto v = ToolText::Pack("V3.00.14", 20);
    EXPECT_EQ(v.size(), 10u);
    EXPECT_EQ(ToolText::Unpack(v.data(), v.size()), "V3.00.14");
    EXPECT_EQ(ToolText::Pack("abcdef", 4).size(), 2u);  // cut to 3 characters and the NUL
    const std::uint16_t noNul[] = {'x' | ('y' << 8)};
    EXPECT_EQ(ToolText::Unpack(noNul, 1), "xy");
    // A null pointer gives an empty string, whatever count is passed.
    EXPECT_EQ(ToolText::Unpack(nullptr, 3), "");
}

TEST(ManagerClientNotice, TwentyThreeWordsAndBack) {
    ManagerClientNotice n{10301, 10100, 1, "192.168.10.200"};
    const auto w = n.ToWords();
    ASSERT_EQ(w.size(), 23u);
    EXPECT_EQ(w[0], 10301);
    EXPECT_EQ(w[1], 10100);
    // Word 2 holds connected in its low byte and the address's first character, '1', in its high
    // byte.
    EXPECT_EQ(w[2], 1 | ('1' << 8));
    EXPECT_EQ(w[22], 0);
    ManagerClientNotice back;
    ASSERT_TRUE(ManagerClientNotice::FromWords(w.data(), w.size(), back));
    EXPECT_EQ(back.clientId, 10301);
    EXPECT_EQ(back.serverId, 10100);
    EXPECT_EQ(back.connected, 1);
    EXPECT_EQ(back.address, "192.168.10.200");
    // A notice shorter than 23 words is refused.
    EXPECT_FALSE(ManagerClientNotice::FromWords(w.data(), 22, back));
    // An address without its NUL is read up to 39 characters.
    std::vector<std::uint16_t> full(23, 0x4141);
    ASSERT_TRUE(ManagerClientNotice::FromWords(full.data(), full.size(), back));
    EXPECT_EQ(back.address.size(), 39u);
}

}  // namespace
