// Feeds arbitrary bytes to the plain TCP link's byte-stuffed decoder and checks that no frame
// passes the limit and that every frame encodes and decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Firmware/FramerSimpleByteStuffing.h"

namespace {
constexpr std::uint16_t kLimit = 512;  // small, so that the fuzzer reaches the limit often
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FramerSimpleByteStuffing rx(kLimit, 0xFF, 0xFE);
    for (std::size_t i = 0; i < size; ++i) {
        if (!rx.Decode(data[i])) continue;
        const std::uint32_t n = rx.Input().Size();
        if (n == 0 || n > kLimit) std::abort();
        FramerSimpleByteStuffing tx(kLimit + 1, 0xFF, 0xFE);
        if (!tx.Encode(rx.Input().Data(), n)) std::abort();
        FramerSimpleByteStuffing back(kLimit, 0xFF, 0xFE);
        bool done = false;
        for (std::uint32_t k = 0; k < tx.Output().Size(); ++k)
            done = back.Decode(tx.Output().Data()[k]);
        if (!done || back.Input().Size() != n ||
            std::memcmp(back.Input().Data(), rx.Input().Data(), n) != 0) {
            std::abort();
        }
    }
    return 0;
}
