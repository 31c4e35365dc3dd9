#pragma once
// Sets the console's limits on connections without a login (the login fronts' places) for one
// test, and puts the defaults back at its end.

#include <cstddef>

#include "Drivers/Io/Eth/LoginFront.h"
#include "Util/PendingConnections.h"

class PendingLimits {
public:
    PendingLimits(std::size_t perAddress, std::size_t total) {
        LoginFront::SetConsolePlaces(perAddress, total);
    }
    ~PendingLimits() {
        LoginFront::SetConsolePlaces(PendingConnections::kDefaultPerAddress,
                                     PendingConnections::kDefaultTotal);
    }
    PendingLimits(const PendingLimits&) = delete;
    PendingLimits& operator=(const PendingLimits&) = delete;
};
