#pragma once
// One parameter request sent on behalf of one XML-RPC call, and its answer once it came.

#include <cstdint>
#include <vector>

#include "MiddleWare/Vocabulario.h"

struct SolicitedProg {
    std::uint16_t app = 0;               // the application that owns the block
    std::uint16_t key = 0;               // the block number
    std::uint16_t kind = Apl::APL_READ;  // APL_READ or APL_WRITE
    std::uint16_t result = 0;            // the answer's status; 0 until answered
    bool done = false;                   // the answer has arrived
    std::vector<std::uint16_t> data;     // a read's answered contents; nothing for a write
};
