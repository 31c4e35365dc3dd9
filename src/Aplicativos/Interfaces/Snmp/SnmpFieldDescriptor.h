#pragma once
// Where a requested object lives in its parameter block, in 16-bit words, kept in each variable
// binding while a request is processed (see Mib::Resolve):
//   scalar: block + columnOffset
//   table:  block + rowIndex * rowSize + baseOffset + columnOffset

#include <cstdint>

class MibObject;

struct SnmpFieldDescriptor {
    std::uint32_t columnOffset = 0;
    std::uint32_t rowSize = 0;  // 0 for a scalar
    std::uint32_t baseOffset = 0;
    std::uint32_t rowIndex = 0;
    const MibObject* object = nullptr;

    bool IsTable() const { return rowSize != 0; }
};
