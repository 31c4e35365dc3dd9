/*
 * Receives link frames one byte at a time and encodes them. Feed unstuffs each byte after an open
 * flag, runs it through a running CRC and keeps it in a buffer bounded by kMaxFrameBytes, and the
 * close flag decides the result. Frame, FrameSize and the too-long accessors are valid only after
 * the matching result and until the next frame starts. Encode builds a whole frame from a control
 * byte and information, with stuffing, CRC and flags.
 */
#include "Drivers/Io/Hdlc/UartHdlcFrameAnaliser.h"

namespace {

constexpr std::uint8_t kBaudHint0 = 0x44;  // 'D'
constexpr std::uint8_t kBaudHint1 = 0x3C;  // '<'
constexpr std::uint32_t kCrcBytes = 2;

// Every byte between the flags goes through this, CRC bytes included, so a flag value never
// appears inside a frame: a control byte equal to the close flag goes out as the escape followed
// by that byte XOR kEscapeXor.
void AddStuffed(CByte& out, std::uint8_t b) {
    if (b == UartHdlcFrameAnaliser::kEscape || b == UartHdlcFrameAnaliser::kOpenFlag ||
        b == UartHdlcFrameAnaliser::kCloseFlag) {
        out.Add(UartHdlcFrameAnaliser::kEscape);
        out.Add(static_cast<std::uint8_t>(b ^ UartHdlcFrameAnaliser::kEscapeXor));
    } else {
        out.Add(b);
    }
}

}  // namespace

UartHdlcFrameAnaliser::UartHdlcFrameAnaliser(bool serial)
    : buffer_(kInitialBuffer), crc_(CrcAnalyser::kPresetLink), serial_(serial) {}

void UartHdlcFrameAnaliser::Reset() {
    buffer_.Clear();
    crc_.Reset();
    escape_ = false;
    inFrame_ = false;
    tooLongBytes_ = 0;
}

UartHdlcFrameAnaliser::Result UartHdlcFrameAnaliser::Feed(std::uint8_t byte) {
    // An open flag restarts reception even in the middle of a frame, so a partial frame, or a
    // too-long count, is dropped without a result.
    if (byte == kOpenFlag) {
        Reset();
        inFrame_ = true;
        return Result::kNone;
    }
    if (!inFrame_) return Result::kNone;
    // The escape itself never reaches the CRC or the buffer; only the byte after it does, once
    // unstuffed.
    if (byte == kEscape) {
        escape_ = true;
        return Result::kNone;
    }
    if (byte == kCloseFlag) {
        inFrame_ = false;
        escape_ = false;
        if (tooLongBytes_ != 0) {
            // Keeps its count for TooLongInformation until the next frame starts.
            return crc_.Value() == 0 ? Result::kTooLong : Result::kCrcError;
        }
        // The CRC run over the data and its own two CRC bytes ends at 0 when they match; more than
        // kCrcBytes bytes means at least a control byte besides the CRC.
        if (crc_.Value() == 0 && buffer_.Size() > kCrcBytes) return Result::kGoodFrame;
        if (serial_) {
            const std::uint8_t* d = buffer_.Data();
            if (buffer_.Size() == 2 && d[0] == kBaudHint0 && d[1] == kBaudHint1) {
                return Result::kBaudHint;
            }
            return Result::kCrcError;
        }
        // On TCP a frame with nothing between its flags is ignored; anything else that fails is a
        // CRC error.
        return buffer_.Size() == 0 ? Result::kNone : Result::kCrcError;
    }
    if (escape_) {
        byte = static_cast<std::uint8_t>(byte ^ kEscapeXor);
        escape_ = false;
    }
    // The CRC is updated before the too-long check, so an overlong frame still gets a CRC verdict
    // at its close flag.
    crc_.Update(byte);
    if (tooLongBytes_ != 0) {
        // The count stops at kMaxCountedBytes, so it can never wrap back to 0, which would read as
        // not too long.
        if (tooLongBytes_ < kMaxCountedBytes) ++tooLongBytes_;
        return Result::kNone;
    }
    // With the buffer full, this byte is the first past the limit: the count becomes Size() + 1
    // (259 + 1 = 260) and takes in this byte, and the control byte is saved before the buffer is
    // cleared.
    if (buffer_.Size() >= kMaxFrameBytes) {
        tooLongBytes_ = buffer_.Size() + 1;
        tooLongControl_ = buffer_.Data()[0];
        buffer_.Clear();
        return Result::kNone;
    }
    buffer_.Add(byte);
    return Result::kNone;
}

void UartHdlcFrameAnaliser::Encode(std::uint8_t control, const std::uint8_t* information,
                                   std::uint32_t n, CByte& out) {
    CrcAnalyser crc(CrcAnalyser::kPresetLink);
    out.Add(kOpenFlag);
    AddStuffed(out, control);
    crc.Update(control);
    for (std::uint32_t i = 0; i < n; ++i) {
        AddStuffed(out, information[i]);
        crc.Update(information[i]);
    }
    const std::uint32_t value = crc.Value();
    AddStuffed(out, static_cast<std::uint8_t>(value >> 8));
    AddStuffed(out, static_cast<std::uint8_t>(value & 0xFF));
    out.Add(kCloseFlag);
}
