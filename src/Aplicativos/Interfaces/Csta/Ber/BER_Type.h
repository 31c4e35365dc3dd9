#pragma once
// The shape of every tagged value: its own identifier (class, constructed flag, number) followed
// by the value. A composite type re-tags a member (implicit tagging) by overwriting these fields
// after construction.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Tag.h"

class BER_Type {
public:
    BER_Type(std::uint8_t cls, bool constructed, std::uint32_t number)
        : tagClass(cls), constructed(constructed), number(number) {}
    virtual ~BER_Type() = default;

    // True when all three equal this value's identifier.
    virtual bool TagMatches(std::uint8_t cls, bool cons, std::uint32_t n) const;
    bool TagMatches(const BER_Tag& tag) const {
        return TagMatches(tag.cls, tag.constructed, tag.number);
    }
    void SetTag(std::uint8_t cls, bool cons, std::uint32_t n) {
        tagClass = cls;
        constructed = cons;
        number = n;
    }
    // Writes this value's identifier in front of what the buffer holds.
    void EncodeTag(BER_Buffer& buffer) const;
    // Reads an identifier and throws BER_Error kTagMismatch when it is not this value's.
    void DecodeTag(BER_Buffer& buffer) const;

    std::uint8_t tagClass;
    bool constructed;
    std::uint32_t number;
};
