#pragma once
// Reading and writing one field of a parameter block (16-bit words) as an SNMP value.
//
//   integer of 1 word    the word, unsigned
//   integer of 2 words   a u32, low word first (read back as a signed 32-bit INTEGER)
//   text of n words      2n bytes, byte 2i the low byte of word i; NUL-terminated and
//                        zero-filled when written

#include <cstdint>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/MibObject.h"
#include "Aplicativos/Interfaces/Snmp/SnmpObjectSyntax.h"

class MibField {
public:
    enum class Result { kOk, kBeyondData, kBadValue, kTooBig };

    // The value of the field at `offset`; texts give at most `maxChars` characters. kBeyondData
    // when the field does not lie within `words`; kBadValue for an object that is no field.
    static Result Read(const MibObject& object, const std::uint16_t* block, std::uint32_t words,
                       std::uint32_t offset, std::uint32_t maxChars, SnmpObjectSyntax& out);
    // Stores the value: an integer must be a decimal number the object accepts, a text at most
    // the object's size in characters (kTooBig otherwise). The field must lie within the block.
    static Result Write(const MibObject& object, std::vector<std::uint16_t>& block,
                        std::uint32_t offset, const SnmpObjectSyntax& value);
};
