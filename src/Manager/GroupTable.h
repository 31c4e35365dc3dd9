#pragma once
// The groups the manager files its sites under.

#include <cstdint>
#include <map>

#include "Util/BString.h"

// Group names by group id (0 to MultiSiteManager::kMaxGroups - 1).
using GroupTable = std::map<std::uint16_t, BString>;
