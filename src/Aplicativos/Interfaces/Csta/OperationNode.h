#pragma once
// One entry of an agent's list of pending operations (keyed by invoke id) or of its monitors
// (keyed by cross-reference id). New entries go to the head, so a walk meets the newest first.

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"

struct OperationNode {
    std::unique_ptr<CstaProcesso> process;
    std::int64_t key;
};
