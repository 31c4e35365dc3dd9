#pragma once
// One configured console instance (one exchange site) of the manager.

#include <cstdint>
#include <map>

#include "Util/BString.h"

struct InstanceRecord {
    BString name;               // the instance name, one path component
    std::uint16_t id = 0;       // instance id, 1 and up in normal use
    std::uint16_t rpcPort = 0;  // the console's XML-RPC port
    std::uint16_t groupId = 0;  // the group the instance is filed under
};

// Configured instances by id; walks run in ascending id order.
using InstanceTable = std::map<std::uint16_t, InstanceRecord>;
