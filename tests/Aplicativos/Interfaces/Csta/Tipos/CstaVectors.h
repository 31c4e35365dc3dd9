#pragma once
// The golden encodings of the CSTA types, ROSE and ACSE: one table, checked octet for octet (and
// by decoding and encoding again) by the unit tests, and dumped by csta_vectors for the
// independent decoders (openssl asn1parse and the pyasn1 schemas of tests/peers/csta_asn1.py).

#include <functional>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

struct CstaVector {
    std::string name;
    // Builds the value and encodes it; empty for a vector that only the decoders read.
    std::function<void(BER_Buffer&)> encode;
    // Decodes `in` into a fresh value and encodes that into `out`; empty for a type with one
    // direction only.
    std::function<void(BER_Buffer& in, BER_Buffer& out)> reencode;
    const char* hex;
    // The pyasn1 type of tests/peers/csta_asn1.py and the value it must decode to (JSON).
    const char* schema = "";
    std::string json;
    // Why the octets are not proper BER (openssl and pyasn1 are then not asked); empty otherwise.
    const char* nonBer = "";
};

const std::vector<CstaVector>& CstaGoldenVectors();

template <typename T>
std::function<void(BER_Buffer&, BER_Buffer&)> RoundTrip() {
    return [](BER_Buffer& in, BER_Buffer& out) {
        T value;
        Decode(value, in);
        Encode(out, value);
    };
}
