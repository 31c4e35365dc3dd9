/*
 * Runs the HDLC-like framer over a TCP connection. ReadQuantum feeds each received byte to the
 * framer's Analyse and turns a closed or failed connection into a line failure, and WriteBytes
 * pushes frames out in pieces with bounded retries.
 */
#include "Drivers/Io/EthHdlc/HdlcFramerForTcp.h"

#include "RTOS/DebugPrint.h"

namespace {

constexpr std::uint32_t kWriteRetryMs = 2;

const HdlcFramer::Variant kTcp = {false,
                                  "HdlcFramerForTcp",
                                  "Com:EthHdlc Reader",
                                  "Com:EthHdlc Writer",
                                  HdlcFramerForTcp::kErrorLimit,
                                  "PABXETHHDLC",
                                  "ETH"};

}  // namespace

HdlcFramerForTcp::HdlcFramerForTcp(HdlcLinkOwner& owner, Tcp& socket)
    : HdlcFramer(owner, kTcp), socket_(socket) {}

HdlcFramerForTcp::~HdlcFramerForTcp() {
    Close();
}

int HdlcFramerForTcp::ReadQuantum() {
    const long r = socket_.RecvTimeout(buffer_, kReceiveBytes, kReceiveTimeoutMs);
    // Each byte goes to Analyse in order; a false stops the rest of this read and answers 0
    // instead of kYield.
    if (r > 0 && r <= static_cast<long>(kReceiveBytes)) {
        for (long i = 0; i < r; ++i) {
            if (!Analyse(buffer_[i])) return 0;
        }
        return Task::kYield;
    }
    if (r == 0) {
        // The exchange closed the connection: nothing can come on it any more.
        LineFailed("conexão TCP encerrada pela central");
        return kClosedWaitMs;
    }
    // kWouldBlock is only traced, not reported as a line failure; both it and any other error wait
    // kErrorWaitMs.
    if (r == platform::Socket::kWouldBlock) {
        DebugPrintf("ConnectionLost\n");
    } else {
        LineFailed("conexão TCP com a central falhou");
    }
    return kErrorWaitMs;
}

bool HdlcFramerForTcp::WriteBytes(const std::uint8_t* bytes, std::uint32_t n) {
    std::uint32_t done = 0;
    int failures = 0;
    while (done < n) {
        const std::uint32_t piece = n - done > kWritePiece ? kWritePiece : n - done;
        const long sent = socket_.Send(bytes + done, static_cast<std::uint16_t>(piece));
        // A partial send still advances done and counts as a failure. With n 1300, a first send of
        // 300 of 512 leaves 1000, and the next piece is 512 again after a 2 ms pause; the sixth
        // failure aborts.
        if (sent > 0) done += static_cast<std::uint32_t>(sent);
        if (sent == static_cast<long>(piece)) continue;
        if (++failures > kWriteTries) {
            TraceLine("EthHdlcWriter:: envio abortado");
            return false;
        }
        Task::Sleep(kWriteRetryMs);
    }
    return true;
}
