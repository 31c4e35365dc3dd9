#pragma once
// One parameter block registered by an application: its key, whether it has been loaded from the
// store, and the owner's member that holds its words. Every change of the block replaces the
// member's contents.

#include <cstdint>
#include <vector>

struct BlocoDeMemoria {
    std::uint16_t bloco = 0;
    bool loaded = false;
    std::vector<std::uint16_t>* contents = nullptr;
};
