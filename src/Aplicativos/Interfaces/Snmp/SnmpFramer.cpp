#include "Aplicativos/Interfaces/Snmp/SnmpFramer.h"

#include <string>

#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"

namespace {
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kLongForm = 0x80;
constexpr std::uint32_t kMaxLengthOctets = 2;
}  // namespace

SnmpFramer::SnmpFramer(const char* peerAddress, UdpServer* server, Sink& sink)
    : UdpClient(peerAddress, server, kNoIdleTimeout), sink_(sink) {}

SnmpFramer::~SnmpFramer() = default;

void SnmpFramer::Report(const char* why) const {
    RepeatableLogLine(LogLevel::Notice, "SNMP: datagrama de %s descartado (%s)",
                      PeerAddress().c_str(), why);
}

void SnmpFramer::OnDatagram(const std::uint8_t* data, std::uint32_t n, std::uint16_t port) {
    std::uint32_t at = 0;
    while (at < n && data[at] != kSequence)
        ++at;
    const std::uint32_t strayBefore = at;
    if (at == n) {
        Report((std::to_string(strayBefore) + " octetos fora de mensagem").c_str());
        return;
    }
    ++at;  // the 0x30
    if (at == n) {
        Report("mensagem incompleta");
        return;
    }
    const std::uint8_t first = data[at++];
    std::uint32_t length = first;
    if (first >= kLongForm) {
        const std::uint32_t octets = first - kLongForm;
        if (octets == 0) {
            Report("comprimento indefinido 0x80");
            return;
        }
        if (octets > kMaxLengthOctets) {
            Report("comprimento com mais de dois octetos");
            return;
        }
        if (n - at < octets) {
            Report("mensagem incompleta");
            return;
        }
        length = 0;
        for (std::uint32_t i = 0; i < octets; ++i)
            length = (length << 8) | data[at++];
    }
    if (length == 0 || length > kMaxContents) {
        Report(("comprimento " + std::to_string(length) + " fora do limite").c_str());
        return;
    }
    if (n - at < length) {
        Report(("mensagem incompleta, " + std::to_string(n - at) + " de " + std::to_string(length) +
                " octetos")
                   .c_str());
        return;
    }
    sink_.OnSnmpMessage(data + at, length, port);
    const std::uint32_t stray = strayBefore + (n - at - length);
    if (stray != 0) Report((std::to_string(stray) + " octetos fora de mensagem").c_str());
}
