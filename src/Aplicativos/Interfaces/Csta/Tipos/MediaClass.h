#pragma once
// The media class of a call or device: a BIT STRING of 5 flags ([UNIVERSAL 3] primitive).

#include <array>
#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class MediaClass : public BER_Type {
public:
    static constexpr std::uint32_t kFlags = 5;

    MediaClass();

    std::array<bool, kFlags> flags{};
};

void EncodeContents(BER_Buffer& buffer, const MediaClass& value);
void Encode(BER_Buffer& buffer, const MediaClass& value);
void DecodeContents(MediaClass& value, BER_Buffer& buffer);
// Another identifier throws general problem 2.
void Decode(MediaClass& value, BER_Buffer& buffer);
