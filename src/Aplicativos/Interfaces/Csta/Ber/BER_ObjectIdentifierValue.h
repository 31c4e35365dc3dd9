#pragma once
// An OBJECT IDENTIFIER held as dotted text. The decoder names the first arc, so the octets
// 2B 06 01 read as "iso.3.6.1"; the encoder takes that form and the numeric one ("1.3.6.1") alike.
//
// Contents: the first two arcs as one subidentifier (40 x first + second), then every further
// arc; each subidentifier in base 128, most significant group first, bit 7 set on every group
// but the last ("1.3.12.0.218.200" -> 2B 0C 00 81 5A 81 48).

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class BER_ObjectIdentifierValue {
public:
    // Arcs of one object identifier the codec takes (the SNMP limit).
    static constexpr std::uint32_t kMaxArcs = 128;

    void Set(const char* text) { text_ = text == nullptr ? "" : text; }
    void Clear() { text_.clear(); }
    bool IsSet() const { return !text_.empty(); }
    const char* Text() const { return text_.c_str(); }

private:
    std::string text_;
};

// Contents and length alone. The encoder throws BER_Error kBadContents for a text that is not an
// object identifier of at least two arcs; the decoder for empty contents or a cut subidentifier,
// and kOverflow for an arc beyond 64 bits.
void Encode(BER_Buffer& buffer, const BER_ObjectIdentifierValue& value);
void Decode(BER_ObjectIdentifierValue& value, BER_Buffer& buffer);
