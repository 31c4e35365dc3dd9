#include "Drivers/Io/Uart/UartHdlcFramer.h"

#include "Drivers/Io/Uart/UartFramer.h"
#include "RTOS/DebugPrint.h"

namespace {

constexpr std::uint32_t kWriteRetryMs = 2;

const HdlcFramer::Variant kSerial = {
    true,       "UartHdlcFramer", "Com:Uart Reader", "Com:Uart Writer", UartHdlcFramer::kErrorLimit,
    "PABXHDLC", "Serial"};

}  // namespace

UartHdlcFramer::UartHdlcFramer(UartFramer& port) : HdlcFramer(port, kSerial), port_(port) {}

UartHdlcFramer::~UartHdlcFramer() {
    Close();
}

int UartHdlcFramer::ReadQuantum() {
    const int b = port_.ReadByte();
    if (b >= 0) {
        return Analyse(static_cast<std::uint8_t>(b)) ? Task::kYield : kClosedWaitMs;
    }
    if (b == -2) return 0;
    return kClosedWaitMs;
}

bool UartHdlcFramer::WriteBytes(const std::uint8_t* bytes, std::uint32_t n) {
    if (port_.Write(bytes, n)) return true;
    Task::Sleep(kWriteRetryMs);
    if (port_.Write(bytes, n)) return true;
    TraceLine("UartWriter:: envio abortado");
    return false;
}

bool UartHdlcFramer::CanSendReset() {
    return port_.IsOpen();
}

void UartHdlcFramer::OnConnectedSerial() {
    connectedBaud_ = true;
    char text[64];
    std::snprintf(text, sizeof text, "Conectado a %u bps, StopBits %d", port_.GetBaud(),
                  port_.GetStopBits());
    FailLine(text);
}

void UartHdlcFramer::AfterReset() {
    if (connectedBaud_) {
        if (resetCount_ <= kResetsKeepingBaud) return;
        connectedBaud_ = false;
    }
    if (resetCount_ < kResetsBeforeHunting) return;
    resetCount_ = 0;
    const std::uint32_t configured = port_.ConfiguredSpeed();
    std::uint32_t baud;
    int stopBits;
    if (port_.GetBaud() == configured && port_.GetStopBits() == 2) {
        baud = baudHint_.exchange(false) ? configured : kHuntBaud;
        stopBits = 1;
    } else if (port_.GetBaud() == kHuntBaud) {
        baud = configured;
        stopBits = 2;
    } else {
        baud = kHuntBaud;
        stopBits = 1;
    }
    port_.SetStopBits(stopBits);
    port_.SetBaud(baud);
    DebugPrintf("\nbaudrate %u StopBits %d\n", baud, stopBits);
}
