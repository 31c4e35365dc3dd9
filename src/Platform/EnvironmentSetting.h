#pragma once
// Settings a program takes from its environment once at its start, mostly for tests that
// shorten a fixed wait.

namespace platform {

class EnvironmentSetting {
public:
    // A number from 0 to `max` in the environment variable: true with it, false when the
    // variable is unset, empty, or not such a number (said on stderr, naming `program`).
    static bool Number(const char* program, const char* variable, long max, long& value);
};

}  // namespace platform
