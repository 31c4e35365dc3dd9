#pragma once
// A fixed number of flags carried as the contents of a BIT STRING, flag i in bit i (the most
// significant bit of the first octet is bit 0). The owner writes and checks the identifier.
// 14 flags with flags 0 and 13 set: length 03, contents 02 80 04.

#include <array>
#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_BitStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

template <std::uint32_t N>
struct BER_FlagString {
    static constexpr std::uint32_t kCount = N;
    std::array<bool, N> flags{};
};

using BER_FlagString14 = BER_FlagString<14>;
using BER_FlagString8 = BER_FlagString<8>;
using BER_FlagString6 = BER_FlagString<6>;
using BER_FlagString2 = BER_FlagString<2>;
using BER_FlagString7 = BER_FlagString<7>;

// Contents and length.
template <std::uint32_t N>
void Encode(BER_Buffer& buffer, const BER_FlagString<N>& value) {
    BER_BitStringValue bits;
    bits.Set(value.flags.data(), N);
    Encode(buffer, bits);
}

// Contents and length; flags beyond the octets received read as false.
template <std::uint32_t N>
void Decode(BER_FlagString<N>& value, BER_Buffer& buffer) {
    BER_BitStringValue bits;
    Decode(bits, buffer);
    for (std::uint32_t i = 0; i < N; ++i)
        value.flags[i] = bits.Bit(i);
}
