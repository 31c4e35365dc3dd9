#pragma once
// Sets the process's limits on connections without a login for one test, and puts the defaults
// back at its end.

#include <cstddef>

#include "Util/PendingConnections.h"

class PendingLimits {
public:
    PendingLimits(std::size_t perAddress, std::size_t total) {
        PendingConnections::Process().SetLimits(perAddress, total);
    }
    ~PendingLimits() {
        PendingConnections::Process().SetLimits(PendingConnections::kDefaultPerAddress,
                                                PendingConnections::kDefaultTotal);
    }
    PendingLimits(const PendingLimits&) = delete;
    PendingLimits& operator=(const PendingLimits&) = delete;
};
