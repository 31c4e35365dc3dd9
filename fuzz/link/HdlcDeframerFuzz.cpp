// Feeds arbitrary bytes to the link's HDLC frame analyser (serial and TCP rules) and checks that
// every good frame is within the largest legal frame and encodes back to a frame that decodes
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Drivers/Io/Hdlc/UartHdlcFrameAnaliser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const bool serial : {true, false}) {
        UartHdlcFrameAnaliser a(serial);
        for (std::size_t i = 0; i < size; ++i) {
            if (a.Feed(data[i]) != UartHdlcFrameAnaliser::Result::kGoodFrame) continue;
            const std::uint32_t n = a.FrameSize();
            if (n < 3 || n > UartHdlcFrameAnaliser::kMaxFrameBytes) std::abort();
            CByte again;
            UartHdlcFrameAnaliser::Encode(a.Frame()[0], a.Frame() + 1, n - 3, again);
            if (again.Size() > UartHdlcFrameAnaliser::kMaxWireBytes) std::abort();
            UartHdlcFrameAnaliser b(serial);
            bool good = false;
            for (std::uint32_t k = 0; k < again.Size(); ++k) {
                good = b.Feed(again.Data()[k]) == UartHdlcFrameAnaliser::Result::kGoodFrame;
            }
            if (!good || b.FrameSize() != n || std::memcmp(b.Frame(), a.Frame(), n) != 0) {
                std::abort();
            }
        }
    }
    return 0;
}
