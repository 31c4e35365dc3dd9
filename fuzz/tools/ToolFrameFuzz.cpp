// Feeds arbitrary bytes to a tool connection's receiver and hands every frame to the programmer's
// conversion and to the readers of lengths, words and notices, as the tool servers do; checks
// that no frame passes the family's maximum and that bounded counts stay within the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Aplicativos/Interfaces/ManagerClientNotice.h"
#include "Aplicativos/Interfaces/Prog/ProgConverter.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFrame.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFrameReceiver.h"
#include "MiddleWare/Objeto.h"
#include "Platform/DebugOutput.h"

namespace {

constexpr std::uint16_t kLimit = 600;  // small, so that the fuzzer reaches the limit often
constexpr std::uint32_t kTickStep = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::DebugOutput::SetListener([](std::string_view, platform::DebugOutput::Level) {},
                                           false);
        return true;
    }();
    (void)quiet;
    // Without a host, the requests are built and dropped.
    Objeto sender(10300, nullptr);
    ProgConverter converter(sender);
    ToolFrameReceiver rx(kLimit);
    std::uint32_t tick = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // A byte 0xFE makes the next byte late, so that restarts are reached too.
        if (data[i] == 0xFE) tick += 3 * kTickStep;
        if (rx.Feed(data[i], tick += 1) != ToolFrameReceiver::Result::kFrame) continue;
        const auto& payload = rx.Payload();
        if (payload.empty() || payload.size() > kLimit) std::abort();
        const ToolFrame frame(payload.data(), payload.size());
        for (std::size_t header = 0; header < 10; ++header) {
            const std::uint16_t n = frame.Bounded(header > 0 ? header - 1 : 0, header, "fuzz");
            if (n > frame.WordsAfter(header)) std::abort();
            if (frame.WordsFrom(header, n).size() != n) std::abort();
        }
        converter.Convert(frame);
        const auto words = frame.WordsFrom(0, frame.Words());
        ManagerClientNotice notice;
        if (ManagerClientNotice::FromWords(words.data(), words.size(), notice) &&
            notice.address.size() > ManagerClientNotice::kMaxAddressChars) {
            std::abort();
        }
    }
    return 0;
}
