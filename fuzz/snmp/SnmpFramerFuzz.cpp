// Feeds arbitrary bytes to the SNMP agent's datagram framer as one datagram of one peer, handed
// over in place as the UDP server does. The framer must deliver the message exactly when the
// first SEQUENCE header of the datagram gives a length that fits (1 to kMaxContents octets, all
// inside the datagram), with those octets and the datagram's port; it delivers at most one
// message, and reports a datagram at most once (always when nothing is delivered). A delivered
// message goes on to the message decoder, as in the agent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Aplicativos/Interfaces/Snmp/SnmpFramer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"
#include "Platform/DebugOutput.h"
#include "Util/LogLimiter.h"

namespace {

constexpr std::uint16_t kPeerPort = 40161;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::string_view kReport = "SNMP: datagrama de";

std::size_t g_reports = 0;

// Where the message of a datagram lies, by the framing rule read independently of the framer.
struct Expected {
    bool deliver = false;
    std::size_t at = 0;
    std::uint32_t length = 0;
};

Expected Frame(const std::uint8_t* data, std::size_t n) {
    Expected e;
    std::size_t first = 0;
    while (first < n && data[first] != kSequence)
        ++first;
    if (n - first < 2) return e;
    const std::uint8_t form = data[first + 1];
    if (form < 0x80) {
        e.at = first + 2;
        e.length = form;
    } else if (form == 0x81 && n - first >= 3) {
        e.at = first + 3;
        e.length = data[first + 2];
    } else if (form == 0x82 && n - first >= 4) {
        e.at = first + 4;
        e.length = static_cast<std::uint32_t>(data[first + 2]) << 8 | data[first + 3];
    } else {
        return e;
    }
    e.deliver = e.length != 0 && e.length <= SnmpFramer::kMaxContents && n - e.at >= e.length;
    return e;
}

class Sink : public SnmpFramer::Sink {
public:
    void OnSnmpMessage(const std::uint8_t* contents, std::uint32_t length,
                       std::uint16_t peerPort) override {
        ++messages;
        this->contents = contents;
        this->length = length;
        if (peerPort != kPeerPort) std::abort();
        // The agent decodes the octets where they are; whatever it makes of them is its own.
        (void)SnmpMessage::FromContents(contents, length);
    }

    int messages = 0;
    const std::uint8_t* contents = nullptr;
    std::uint32_t length = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::DebugOutput::SetVerbose(true);
        platform::DebugOutput::SetListener(
            [](std::string_view line, platform::DebugOutput::Level) {
                if (line.find(kReport) != std::string_view::npos) ++g_reports;
            },
            false);
        return true;
    }();
    (void)quiet;
    if (size > 0xFFFF) return 0;  // more than one datagram can hold
    Sink sink;
    SnmpFramer framer("127.0.0.1", nullptr, sink);
    g_reports = 0;
    // Each input starts with no report counted: a repeated report of the same peer would
    // otherwise only be counted, not written.
    LogLimiter::SetSharedClock(nullptr);
    framer.Deliver(data, static_cast<std::uint32_t>(size), kPeerPort);

    const Expected e = Frame(data, size);
    if (sink.messages > 1 || g_reports > 1) std::abort();
    if ((sink.messages == 1) != e.deliver) std::abort();
    if (e.deliver && (sink.contents != data + e.at || sink.length != e.length)) std::abort();
    if (!e.deliver && g_reports != 1) std::abort();
    return 0;
}
