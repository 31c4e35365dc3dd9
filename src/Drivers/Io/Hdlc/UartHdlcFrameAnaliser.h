#pragma once
// Frames of the exchange's HDLC-like link, received one byte at a time, and their encoding.
//
//   C0 | control | information (0..256) | CRC hi | CRC lo | C1
//   inside a frame 7D, C0 and C1 go as 7D followed by the byte XOR 0x20
//   CRC: CrcAnalyser preset 2 (CCITT-FALSE, check value 0x29B1) over control and information;
//   the receiver runs it over every unstuffed byte up to the flag and wants 0.
//
//   link reset (SABME)  C0 83 40 1B C1
//   RR N(R)=0, P/F=1    C0 11 E3 E0 C1
//   RR N(R)=6           C0 7D E1 28 9D C1   (control C1 stuffed)
//   REJ N(R)=1          C0 29 54 BB C1
//
// A C0 always starts a frame again. The buffer never holds more than the largest legal frame:
// past it the bytes are only run through the CRC and counted, so a peer that never closes a
// frame cannot grow the buffer. Such a frame that closes with a right CRC is a frame too long
// (kTooLong: its control byte and the count of its information bytes are kept, its information
// is not); with a wrong CRC it is a CRC error; cut short by a C0 it is dropped unreported.

#include <cstdint>

#include "Firmware/CrcAnalyser.h"
#include "Util/CByte.h"

class UartHdlcFrameAnaliser {
public:
    static constexpr std::uint8_t kOpenFlag = 0xC0;
    static constexpr std::uint8_t kCloseFlag = 0xC1;
    static constexpr std::uint8_t kEscape = 0x7D;
    static constexpr std::uint8_t kEscapeXor = 0x20;
    static constexpr std::uint32_t kMaxInformation = 256;
    // Control, information and CRC, unstuffed.
    static constexpr std::uint32_t kMaxFrameBytes = 1 + kMaxInformation + 2;
    // Flags and everything stuffed.
    static constexpr std::uint32_t kMaxWireBytes = 2 + 2 * kMaxFrameBytes;
    static constexpr std::uint32_t kInitialBuffer = 256;
    // A frame too long is counted up to this many bytes, where its count then stays.
    static constexpr std::uint32_t kMaxCountedBytes = 1u << 30;

    enum class Result { kNone, kGoodFrame, kCrcError, kBaudHint, kTooLong };

    // `serial`: a bad frame of exactly 'D' '<' is the exchange's baud hint, and an empty bad
    // frame is a CRC error; on TCP an empty frame is ignored.
    explicit UartHdlcFrameAnaliser(bool serial);

    Result Feed(std::uint8_t byte);
    void Reset();

    // The good frame (control, information, CRC) after kGoodFrame, until the next Feed.
    const std::uint8_t* Frame() const { return buffer_.Data(); }
    std::uint32_t FrameSize() const { return buffer_.Size(); }
    // The information bytes of the frame after kTooLong, until the next frame starts.
    std::uint32_t TooLongInformation() const { return tooLongBytes_ - 1 - 2; }
    // The control byte of that frame.
    std::uint8_t TooLongControl() const { return tooLongControl_; }

    // Appends a whole frame (flags, stuffing, CRC) for the control byte and information.
    static void Encode(std::uint8_t control, const std::uint8_t* information, std::uint32_t n,
                       CByte& out);

private:
    CByte buffer_;
    CrcAnalyser crc_;
    bool serial_;
    bool escape_ = false;
    bool inFrame_ = false;
    // Unstuffed bytes of a frame past kMaxFrameBytes, counted from its first (0: not too long).
    std::uint32_t tooLongBytes_ = 0;
    std::uint8_t tooLongControl_ = 0;
};
