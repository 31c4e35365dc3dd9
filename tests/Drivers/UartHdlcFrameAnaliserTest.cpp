/*
 * Tests a frame encoder and a byte-at-a-time frame analyser. Encode turns a control byte and
 * information bytes into wire bytes. Feed takes one wire byte per call and returns a Result, which
 * is kNone for most bytes. At kGoodFrame, Frame and FrameSize give the decoded frame, and at
 * kTooLong, TooLongInformation and TooLongControl describe the frame that was too long. The
 * constructor's flag separates a serial line from TCP, and some bad frames are reported
 * differently on each.
 */
#include "Drivers/Io/Hdlc/UartHdlcFrameAnaliser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = UartHdlcFrameAnaliser::Result;

// Copies the encoder's CByte output into a vector so it can be compared with expected bytes.
Bytes Encode(std::uint8_t control, const Bytes& info = {}) {
    CByte out;
    UartHdlcFrameAnaliser::Encode(control, info.data(), static_cast<std::uint32_t>(info.size()),
                                  out);
    return Bytes(out.Data(), out.Data() + out.Size());
}

// Feeds the bytes; answers every result other than kNone, and the last good frame.
std::vector<Result> Feed(UartHdlcFrameAnaliser& a, const Bytes& wire, Bytes* frame = nullptr) {
    std::vector<Result> results;
    for (auto b : wire) {
        // The Frame bytes are copied at the very result that produced them. When there are several
        // good frames, only the last copy stays.
        const Result r = a.Feed(b);
        if (r == Result::kNone) continue;
        results.push_back(r);
        if (r == Result::kGoodFrame && frame != nullptr) {
            frame->assign(a.Frame(), a.Frame() + a.FrameSize());
        }
    }
    return results;
}

TEST(UartHdlcFrameAnaliser, GoldenFramesAreBuiltByteForByte) {
    struct Case {
        std::uint8_t control;
        Bytes wire;
        const char* name;
    };
    const Case cases[] = {
        {0x83, {0xC0, 0x83, 0x40, 0x1B, 0xC1}, "SABME"},
        {0x11, {0xC0, 0x11, 0xE3, 0xE0, 0xC1}, "RR N(R)=0 P/F=1"},
        {0xC1, {0xC0, 0x7D, 0xE1, 0x28, 0x9D, 0xC1}, "RR N(R)=6, control stuffed"},
        {0x29, {0xC0, 0x29, 0x54, 0xBB, 0xC1}, "REJ N(R)=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.control), c.wire) << c.name;
        UartHdlcFrameAnaliser a(true);
        Bytes frame;
        EXPECT_EQ(Feed(a, c.wire, &frame), std::vector<Result>{Result::kGoodFrame}) << c.name;
        // Three bytes for a frame with no information: the control byte and two more, the same two
        // that the payload test below cuts from the end.
        ASSERT_EQ(frame.size(), 3u) << c.name;
        EXPECT_EQ(frame[0], c.control) << c.name;
    }
}

TEST(UartHdlcFrameAnaliser, PayloadFlagsAndEscapeAreStuffed) {
    const Bytes wire = Encode(0x10, {0xC0, 0x7D, 0xC1, 0x01});
    // Only the first eight wire bytes are checked: the opening byte, the control byte, and the
    // three special payload bytes, each written as 0x7D plus another byte. The 0x01 and the CRC
    // come after them.
    const Bytes head(wire.begin(), wire.begin() + 8);
    EXPECT_EQ(head, (Bytes{0xC0, 0x10, 0x7D, 0xE0, 0x7D, 0x5D, 0x7D, 0xE1}));
    UartHdlcFrameAnaliser a(false);
    Bytes frame;
    EXPECT_EQ(Feed(a, wire, &frame), std::vector<Result>{Result::kGoodFrame});
    // With the last two bytes dropped, what remains is the control byte and the payload, unstuffed
    // again.
    EXPECT_EQ(Bytes(frame.begin(), frame.end() - 2), (Bytes{0x10, 0xC0, 0x7D, 0xC1, 0x01}));
}

TEST(UartHdlcFrameAnaliser, BadFramesByLink) {
    struct Case {
        Bytes wire;
        bool serial;
        std::vector<Result> results;
        const char* why;
    };
    // The same bytes can give different results depending on the serial flag, so each case names
    // its link.
    const Case cases[] = {
        {{0xC0, 0x83, 0x40, 0x1C, 0xC1}, true, {Result::kCrcError}, "bad CRC"},
        {{0xC0, 0x44, 0x3C, 0xC1}, true, {Result::kBaudHint}, "D< on the serial line"},
        {{0xC0, 0x44, 0x3C, 0xC1}, false, {Result::kCrcError}, "D< on TCP is a CRC error"},
        {{0xC0, 0xC1}, true, {Result::kCrcError}, "empty frame on the serial line"},
        {{0xC0, 0xC1}, false, {}, "empty frame on TCP"},
        {{0x83, 0x40, 0x1B, 0xC1, 0xC1}, true, {}, "bytes outside a frame"},
        {{0xC0, 0x99, 0xC0, 0x83, 0x40, 0x1B, 0xC1},
         true,
         {Result::kGoodFrame},
         "a C0 starts the frame again"},
    };
    for (const auto& c : cases) {
        UartHdlcFrameAnaliser a(c.serial);
        EXPECT_EQ(Feed(a, c.wire), c.results) << c.why;
    }
}

TEST(UartHdlcFrameAnaliser, FrameTooLongIsReportedWithItsControlAtItsCloseOnlyWithARightCrc) {
    struct Case {
        std::uint32_t information;
        bool corrupt;  // the CRC's last byte altered
        bool closed;   // false: a C0 starts the next frame before any C1
        std::vector<Result> results;
        const char* why;
    };
    // Each case appends a good frame after the long one, so the analyser has to recover and decode
    // it.
    const std::vector<Result> tooLong = {Result::kTooLong, Result::kGoodFrame};
    const Case cases[] = {
        {257, false, true, tooLong, "one byte past the limit"},
        {4096, false, true, tooLong, "4096 bytes"},
        {40000, false, true, tooLong, "a whole message in one frame"},
        {257, true, true, {Result::kCrcError, Result::kGoodFrame}, "too long with a wrong CRC"},
        {100000, false, false, {Result::kGoodFrame}, "never closed: dropped unreported"},
    };
    for (const auto& c : cases) {
        for (const bool serial : {true, false}) {
            // An information frame whose control byte goes stuffed (N(S) 0, N(R) 6).
            const std::uint8_t control = 0xC0;
            // The information is c.information bytes, all 0x5A. Control 0xC0 makes the control
            // byte itself need stuffing.
            Bytes wire = Encode(control, Bytes(c.information, 0x5A));
            if (c.corrupt) wire[wire.size() - 2] ^= 0x01;
            // Without its closing byte, the long frame is cut off by the next frame's opening
            // byte.
            if (!c.closed) wire.pop_back();
            const Bytes next = Encode(0x83);
            wire.insert(wire.end(), next.begin(), next.end());
            UartHdlcFrameAnaliser a(serial);
            std::vector<Result> results;
            std::uint32_t reported = 0;
            std::uint8_t reportedControl = 0;
            for (auto b : wire) {
                const Result r = a.Feed(b);
                if (r == Result::kNone) continue;
                results.push_back(r);
                if (r == Result::kTooLong) {
                    // Read at the kTooLong result itself, before later bytes move the analyser on.
                    reported = a.TooLongInformation();
                    reportedControl = a.TooLongControl();
                }
            }
            EXPECT_EQ(results, c.results) << c.why;
            // Only cases that report kTooLong have a length and control byte to check.
            if (c.results.front() == Result::kTooLong) {
                EXPECT_EQ(reported, c.information) << c.why;
                EXPECT_EQ(reportedControl, control) << c.why;
            }
        }
    }
}

TEST(UartHdlcFrameAnaliser, LargestLegalFrameDecodes) {
    // Each information byte is 0xC0, a byte that gets stuffed, so the information part doubles on
    // the wire. Even then it must fit in kMaxWireBytes.
    const Bytes info(UartHdlcFrameAnaliser::kMaxInformation, 0xC0);
    const Bytes wire = Encode(0x00, info);
    EXPECT_LE(wire.size(), UartHdlcFrameAnaliser::kMaxWireBytes);
    UartHdlcFrameAnaliser a(true);
    Bytes frame;
    EXPECT_EQ(Feed(a, wire, &frame), std::vector<Result>{Result::kGoodFrame});
    EXPECT_EQ(frame.size(), UartHdlcFrameAnaliser::kMaxFrameBytes);
}

}  // namespace
