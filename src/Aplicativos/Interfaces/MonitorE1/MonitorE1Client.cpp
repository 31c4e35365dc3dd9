/*
 * Connects the E1 monitor tool to the exchange. The tool's monitor frames are sent on to exchange
 * objects, and the exchange's monitor messages come back to the tool as frames. Application
 * numbers are mapped against the server's id base and direct mode, read anew on every call, so a
 * mode message changes the mapping at once.
 */
#include "Aplicativos/Interfaces/MonitorE1/MonitorE1Client.h"

#include "Aplicativos/Interfaces/MonitorE1/MonitorE1Server.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"

MonitorE1Client::MonitorE1Client(const ToolFamily& family, std::uint16_t id,
                                 MonitorE1Server& server, Handle socket)
    : ToolClient(family, id, server, socket), e1_(server) {}

MonitorE1Client::~MonitorE1Client() {
    CloseClient();
}

std::uint16_t MonitorE1Client::MapIdIn(std::uint16_t app) const {
    if (app == 0) return 0;
    // Application n becomes id base + n - 1: with base 5000, application 3 is object 5002. The sum
    // wraps in 16 bits.
    return static_cast<std::uint16_t>(app + e1_.IdBase() - 1);
}

std::uint16_t MonitorE1Client::MapIdOut(std::uint16_t id) const {
    // This is the inverse of MapIdIn: object 5002 with base 5000 gives 3. Unlike MapIdIn, it gives
    // 0 no special case.
    return static_cast<std::uint16_t>(id - e1_.IdBase() + 1);
}

void MonitorE1Client::SizeVerifyAndCorrect(const ToolFrame& frame) {
    if (frame.Kind() != MSG_MONITOR) return;
    const std::uint16_t code = frame.Code();
    const std::uint16_t app = frame.Word(2);
    const std::uint16_t count = frame.Bounded(3, kMonitorHeaderWords, Family().sizeReport);
    auto data = frame.WordsFrom(kMonitorHeaderWords, count);
    if (e1_.IsDirect()) {
        // In direct mode the exchange's E1 monitor object gets the mapped application as the first
        // data word, so it receives count + 1 words.
        data.insert(data.begin(), MapIdIn(app));
        SendMonitor(ObjectId::APP_PABX_E1_MONITOR, code, data.data(),
                    static_cast<std::uint16_t>(data.size()));
        return;
    }
    // Application 0 addresses the id base itself, not MapIdIn's 0. A destination outside the
    // exchange's objects is logged and dropped.
    const std::uint16_t destination = app != 0 ? MapIdIn(app) : e1_.IdBase();
    if (!ObjectId::IsPabx(destination)) {
        DebugPrintf("%s %d: aplicação %d (objeto %d) fora da central, recusada\n",
                    Family().clientName, GetId(), app, destination);
        return;
    }
    SendMonitor(destination, code, data.data(), count);
}

void MonitorE1Client::OnMonitor(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                                std::uint16_t words) {
    // Origins are mapped back only outside direct mode, mirroring how SizeVerifyAndCorrect
    // addressed them.
    const std::uint16_t app = e1_.IsDirect() ? origin : MapIdOut(origin);
    Relay({MSG_MONITOR, code, app, words}, data, words);
}
