/*
 * Keeps this machine's clock in view of the exchange's: each time broadcast is compared with the
 * local seconds and, beyond the tolerance, this machine's own time is sent out.
 */
#include "Drivers/Relogio.h"

#include "MiddleWare/Bridge.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/Clock.h"

Relogio::Relogio(std::uint16_t id) : Objeto(id, nullptr) {}

Relogio::~Relogio() = default;

void Relogio::AttachTo(Bridge& host) {
    SetHost(&host);
    host.SetBroadcastListener(this, true);
}

void Relogio::OnBroadcast(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    // Read before any check, so the comparison uses the moment of arrival.
    const auto pc = static_cast<std::int64_t>(Clock::Now());
    if (code != OtherCode::BROADCAST_PABX_CLOCK) return;
    if (!HasWords(words, 2, MSG_BROADCAST, code, 0)) return;
    const std::int64_t pabx = std::int64_t{data[0]} | (std::int64_t{data[1]} << 16);
    const std::int64_t diff = pabx - pc;
    // Within ±2 s nothing is sent: an exchange time of 1000 against 1002 gives -2 and is ignored,
    // against 1003 gives -3 and the time goes out.
    if (diff <= kToleranceSeconds && diff >= -kToleranceSeconds) return;
    // Cut to 32 bits and sent low word first.
    const auto now = static_cast<std::uint32_t>(pc);
    const std::uint16_t time[] = {static_cast<std::uint16_t>(now & 0xFFFF),
                                  static_cast<std::uint16_t>(now >> 16)};
    SendIoCtrl(ObjectId::APP_RELOGIO_PC, kCodeTime, time, 2);
}
