// Expands arbitrary bytes with the bridge codec: the result stays within its bound, and whatever
// came out (rounded up to whole words) compresses and expands back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Drivers/Io/ConverteTipos.h"

namespace {
constexpr std::size_t kMaxInput = 32768;  // the link's largest message
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    ConverteTipos codec;
    codec.Expand(data, static_cast<std::uint32_t>(size));
    if (codec.Unpacked().Size() > ConverteTipos::kMaxExpandedBytes) std::abort();
    std::vector<std::uint8_t> words(codec.Unpacked().Data(),
                                    codec.Unpacked().Data() + codec.Unpacked().Size());
    if (words.size() % 2 != 0) words.push_back(0);
    codec.Compress(words.data(), static_cast<std::uint32_t>(words.size() / 2));
    if (codec.Packed().Size() % 2 != 0) std::abort();
    if (!codec.Expand(codec.Packed().Data(), codec.Packed().Size())) std::abort();
    if (codec.Unpacked().Size() != words.size() ||
        (!words.empty() && std::memcmp(codec.Unpacked().Data(), words.data(), words.size()) != 0)) {
        std::abort();
    }
    return 0;
}
