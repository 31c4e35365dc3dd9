#pragma once
// The HDLC-like link over the serial line (see HdlcFramer). Serial rules: information and RR
// frames are ignored while the link is down, the link comes up at the exchange's first poll
// whose N(R) equals V(S), a bad frame of exactly 'D' '<' is the exchange's baud hint, and while
// link resets go unanswered the line hunts between the configured speed with 2 stop bits and
// 115200 baud with 1 stop bit. A port that fails (its device gone) ends the link at once.

#include <cstdint>

#include "Drivers/Io/Hdlc/HdlcFramer.h"

class UartFramer;

class UartHdlcFramer final : public HdlcFramer {
public:
    static constexpr std::uint16_t kErrorLimit = 14;
    static constexpr std::uint32_t kHuntBaud = 115200;
    static constexpr std::uint8_t kResetsBeforeHunting = 3;
    static constexpr std::uint8_t kResetsKeepingBaud = 19;
    static constexpr int kClosedWaitMs = 10;
    // Bytes taken from the line at once.
    static constexpr std::uint32_t kReadBytes = 1024;

    explicit UartHdlcFramer(UartFramer& port);
    ~UartHdlcFramer() override;

protected:
    int ReadQuantum() override;
    bool WriteBytes(const std::uint8_t* bytes, std::uint32_t n) override;
    bool CanSendReset() override;
    void AfterReset() override;
    void OnConnectedSerial() override;

private:
    UartFramer& port_;
    std::uint8_t buffer_[kReadBytes] = {};
};
