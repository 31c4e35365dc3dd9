#pragma once
// The last known state of one console instance.

#include <cstdint>
#include <ctime>
#include <map>

#include "Util/BString.h"

enum InstanceState : std::uint16_t {
    INSTANCE_STATE_OFF = 0,   // no console answers
    INSTANCE_STATE_HALF = 1,  // the console runs, its link to the exchange is down
    INSTANCE_STATE_ON = 2,    // the console runs and its exchange link is up
};

struct StatusRecord {
    BString name;
    std::uint16_t id = 0;
    std::uint16_t state = INSTANCE_STATE_OFF;
    std::int32_t processId = 0;  // as the console reported it; 0 when not reported
    std::time_t lastUpdate = 0;  // seconds, when the record last changed
    std::uint16_t rpcPort = 0;
    std::uint16_t groupId = 0;
    // Why the console last stopped on its own, as it reported it (a port it could not bind);
    // cleared when the console runs again.
    BString reason;

    // "OFF", "HALF" or "ON"; any unknown state reads "OFF".
    const char* GetStateName() const;
};

// Last known states by instance id.
using StatusTable = std::map<std::uint16_t, StatusRecord>;
