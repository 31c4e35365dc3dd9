/*
 * Finds the single BER SEQUENCE in a received datagram and passes only its contents to the sink.
 * OnDatagram calls the static Locate, which reports a fault or stray octets through Report and
 * yields a pointer into the datagram itself, so nothing is copied.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpFramer.h"

#include <string>

#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"

namespace {
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kLongForm = 0x80;
// Two length octets cap the length at 0xFFFF, so the shift loop cannot overflow before the
// kMaxContents check.
constexpr std::uint32_t kMaxLengthOctets = 2;
}  // namespace

SnmpFramer::SnmpFramer(const char* peerAddress, UdpServer* server, Sink& sink)
    : UdpClient(peerAddress, server, kNoIdleTimeout), sink_(sink) {}

SnmpFramer::~SnmpFramer() = default;

void SnmpFramer::Report(const char* peerAddress, const std::string& why) {
    RepeatableLogLine("SNMP datagrama descartado", LogLevel::Notice,
                      "SNMP: datagrama de %s descartado (%s)", peerAddress, why.c_str());
}

bool SnmpFramer::Locate(const char* peerAddress, const std::uint8_t* data, std::uint32_t n,
                        const std::uint8_t*& contents, std::uint32_t& length) {
    std::uint32_t at = 0;
    while (at < n && data[at] != kSequence)
        ++at;
    // Octets skipped before the 0x30 are added to the trailing ones. For 00 30 03 02 01 00 FF, one
    // octet before and one after give a single report of 2 stray octets.
    const std::uint32_t strayBefore = at;
    if (at == n) {
        Report(peerAddress, std::to_string(strayBefore) + " octetos fora de mensagem");
        return false;
    }
    ++at;  // the 0x30
    if (at == n) {
        Report(peerAddress, "mensagem incompleta");
        return false;
    }
    const std::uint8_t first = data[at++];
    length = first;
    // Long form: 30 82 01 F4 gives octets 2 and a length of 0x01F4 = 500.
    if (first >= kLongForm) {
        const std::uint32_t octets = first - kLongForm;
        if (octets == 0) {
            Report(peerAddress, "comprimento indefinido 0x80");
            return false;
        }
        if (octets > kMaxLengthOctets) {
            Report(peerAddress, "comprimento com mais de dois octetos");
            return false;
        }
        if (n - at < octets) {
            Report(peerAddress, "mensagem incompleta");
            return false;
        }
        length = 0;
        for (std::uint32_t i = 0; i < octets; ++i)
            length = (length << 8) | data[at++];
    }
    if (length == 0 || length > kMaxContents) {
        Report(peerAddress, "comprimento " + std::to_string(length) + " fora do limite");
        return false;
    }
    // The check is written as n - at, which cannot wrap because at never passes n on any path to
    // here.
    if (n - at < length) {
        Report(peerAddress, "mensagem incompleta, " + std::to_string(n - at) + " de " +
                                std::to_string(length) + " octetos");
        return false;
    }
    contents = data + at;
    const std::uint32_t stray = strayBefore + (n - at - length);
    if (stray != 0) Report(peerAddress, std::to_string(stray) + " octetos fora de mensagem");
    return true;
}

void SnmpFramer::OnDatagram(const std::uint8_t* data, std::uint32_t n, std::uint16_t port) {
    const std::uint8_t* contents = nullptr;
    std::uint32_t length = 0;
    if (Locate(PeerAddress().c_str(), data, n, contents, length))
        sink_.OnSnmpMessage(contents, length, port);
}
