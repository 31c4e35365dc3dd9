// Drives one client's agent, with every service and a monitor, from arbitrary bytes: after an
// accepted association and a monitor of device 201, the input is a list of steps
//
//     [step u8][length u16, high octet first][length octets]
//
// step % 4:  0  the client's APDU (association, invokes of any operation)
//            1  an answer of the exchange's CTI application: octet 0 its code, octet 1 picks
//               the context (the last transaction numbers or an invoke id), the rest its words
//            2  an exchange event: octets 0-3 the call, octet 4 the device (201 or 202),
//               octets 5-6 the type, the rest its data
//            3  the operation timer of the oldest pending operation expires
// Nothing may crash, leak or read outside what it was given; answers go nowhere.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiPabxDevicesList.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/DebugOutput.h"

namespace {

class FuzzAgent : public CstaAgente {
public:
    FuzzAgent() : CstaAgente(10300, nullptr) {}
    bool SendApdu(const std::uint8_t* /*data*/, std::uint32_t length) override {
        sent += length;
        return true;
    }
    void OnAssociationEnd() override {}
    std::uint64_t sent = 0;
};

const CtiPabxDevicesList& Devices() {
    static CtiPabxDevicesList devices;
    static const bool loaded = [] {
        std::vector<std::uint16_t> words(32, 0);
        words[0] = 201;
        words[3] = static_cast<std::uint16_t>('2' | ('0' << 8));
        words[4] = '1';
        words[16] = 202;
        words[19] = static_cast<std::uint16_t>('2' | ('0' << 8));
        words[20] = '2';
        devices.Load(words.data(), static_cast<std::uint32_t>(words.size()));
        return true;
    }();
    (void)loaded;
    return devices;
}

// AARQ {user "a", password "6092"}.
const std::vector<std::uint8_t> kAarq = {0x60, 0x23, 0x80, 0x02, 0x07, 0x80, 0xA1, 0x09, 0x06, 0x07,
                                         0x2B, 0x0C, 0x00, 0x81, 0x5A, 0x81, 0x48, 0xAC, 0x12, 0xA2,
                                         0x10, 0xA0, 0x0E, 0x30, 0x0C, 0x02, 0x01, 0x01, 0x04, 0x01,
                                         0x61, 0x04, 0x04, 0x36, 0x30, 0x39, 0x32};
// Invoke 1, MonitorStart {device "201", type device}.
const std::vector<std::uint8_t> kMonitor = {0xA1, 0x10, 0x02, 0x01, 0x01, 0x02, 0x01, 0x47, 0x30,
                                            0x08, 0x80, 0x03, 0x32, 0x30, 0x31, 0x0A, 0x01, 0x01};

std::vector<std::uint16_t> Words(const std::uint8_t* p, std::size_t n) {
    std::vector<std::uint16_t> w((n + 1) / 2, 0);
    for (std::size_t i = 0; i < n; ++i)
        w[i / 2] = static_cast<std::uint16_t>(w[i / 2] | (p[i] << (8 * (i % 2))));
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::DebugOutput::SetListener([](std::string_view, platform::DebugOutput::Level) {},
                                           false);
        return true;
    }();
    (void)quiet;
    FuzzAgent agent;
    agent.SetDevices(&Devices());
    agent.OnApdu(kAarq.data(), static_cast<std::uint32_t>(kAarq.size()));
    agent.OnApdu(kMonitor.data(), static_cast<std::uint32_t>(kMonitor.size()));

    std::size_t at = 0;
    while (at + 3 <= size) {
        const std::uint8_t step = data[at];
        std::size_t n = (static_cast<std::size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        if (n > size - at) n = size - at;
        const std::uint8_t* p = data + at;
        at += n;
        switch (step % 4) {
            case 0:
                agent.OnApdu(p, static_cast<std::uint32_t>(n));
                break;
            case 1: {
                if (n < 2) break;
                const std::uint32_t last = CstaAgente::TransactionCounter().load();
                const std::uint32_t context = (p[1] & 0x80) != 0 ? p[1] & 0x7F : last - (p[1] & 3);
                const auto words = Words(p + 2, n - 2);
                agent.OnCtiMessage(context, ObjectId::APP_PABX_CTI, p[0],
                                   words.empty() ? nullptr : words.data(),
                                   static_cast<std::uint16_t>(words.size()));
                break;
            }
            case 2: {
                if (n < 7) break;
                const std::uint32_t call = static_cast<std::uint32_t>(p[0]) | (p[1] << 8) |
                                           (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
                const std::uint16_t device = (p[4] & 1) != 0 ? 202 : 201;
                const auto type = static_cast<std::uint16_t>(p[5] | (p[6] << 8));
                agent.OnEvent(call, device, type, n > 7 ? p + 7 : nullptr,
                              static_cast<std::uint16_t>(n - 7));
                break;
            }
            default:
                agent.OnTimer(0, CstaProcesso::kNoTimer);
                break;
        }
    }
    return 0;
}
