/*
 * Answers memory reads of blocks 1 to 3 with the class-wide atomic counters, each 32-bit counter
 * sent as two words, low first; ResetCounters zeroes all six at once for every instance.
 */
#include "Aplicativos/Ferramentas/BiosMonitor.h"

#include "MiddleWare/Vocabulario.h"

namespace {

std::uint16_t Low(std::uint32_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFF);
}
std::uint16_t High(std::uint32_t v) {
    return static_cast<std::uint16_t>(v >> 16);
}

}  // namespace

BiosMonitor::BiosMonitor(std::uint16_t id, Bridge* host) : Objeto(id, host) {}

BiosMonitor::~BiosMonitor() {
    SetHost(nullptr);
}

void BiosMonitor::ResetCounters() {
    count1_ = 0;
    count2_ = 0;
    count3_ = 0;
    count4_ = 0;
    count5_ = 0;
    count6_ = 0;
}

void BiosMonitor::OnReadMemoria(std::uint16_t origin, std::uint16_t bloco) {
    const std::uint16_t code = Status::AnswerOf(Apl::APL_READ);
    const std::uint16_t ok = Status::STATUS_OK;
    const std::uint16_t id = GetId();
    // Each payload is status, own id, block number and the payload's own word count (8 or 7), then
    // the counters; e.g. count1 0x00012345 goes as 0x2345, 0x0001.
    if (bloco == 1) {
        // Each 32-bit counter is loaded once into a local, so both of its words come from the same
        // value.
        const std::uint32_t a = count1_, b = count2_;
        const std::uint16_t p[] = {ok, id, 1, 8, Low(a), High(a), Low(b), High(b)};
        SendAplicacao(origin, code, p, 8);
    } else if (bloco == 2) {
        const std::uint32_t a = count3_;
        const std::uint16_t p[] = {ok, id, 2, 7, Low(a), High(a), count4_};
        SendAplicacao(origin, code, p, 7);
    } else if (bloco == 3) {
        const std::uint32_t a = count5_;
        const std::uint16_t p[] = {ok, id, 3, 7, Low(a), High(a), count6_};
        SendAplicacao(origin, code, p, 7);
    }
}
