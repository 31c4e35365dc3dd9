#include "Drivers/Io/Uart/UartHdlcFramer.h"

#include <atomic>

#include "Drivers/Io/Uart/UartFramer.h"
#include "RTOS/DebugPrint.h"

namespace {

// Speed changes since the serial link was last up, for the whole process: the link makes a new
// framer after a loss, and a hunt that goes on is said once.
std::atomic<unsigned> g_hunts{0};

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
    // What the line holds is taken at once, then analysed a byte at a time: a turn of the thread
    // for each byte would let a busy machine fall behind the line (a frame of a few kilobytes
    // taking seconds), and the exchange, resending what it sees unacknowledged, further behind.
    const long r = port_.ReadSome(buffer_, kReadBytes);
    if (r > 0 && r <= static_cast<long>(kReadBytes)) {
        for (long i = 0; i < r; ++i) {
            if (!Analyse(buffer_[i])) return kClosedWaitMs;
        }
        return Task::kYield;
    }
    if (r == Uart::kTimedOut) return 0;
    // The line is gone (a cable or an adapter pulled out): nothing can come on it any more.
    if (r == Uart::kFailed) LineFailed("porta serial falhou");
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
    if (const unsigned hunts = g_hunts.exchange(0); hunts > 0) {
        LogLine(LogLevel::Notice, "%s depois de %u trocas de velocidade", text, hunts);
    }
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
    DebugPrintf("baudrate %u StopBits %d\n", baud, stopBits);
    if (g_hunts.fetch_add(1) == 0) {
        LogLine(LogLevel::Notice,
                "Serial: a central não responde; procurando a velocidade (%u e %u bps), sem "
                "repetir esta linha",
                configured, kHuntBaud);
    }
}
