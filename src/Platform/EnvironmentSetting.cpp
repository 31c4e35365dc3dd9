/*
 * Reads a whole decimal number from 0 to max out of one environment variable, and reports any
 * rejected text on stderr.
 */
#include "Platform/EnvironmentSetting.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

bool EnvironmentSetting::Number(const char* program, const char* variable, long max, long& value) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    // Trailing characters, as in "5s" or "12 ", stop strtol early, so *end is not the terminator
    // and the text is rejected.
    if (*end != '\0' || value < 0 || value > max) {
        std::fprintf(stderr, "%s: %s=%s ignorado (0 a %ld)\n", program, variable, text, max);
        return false;
    }
    return true;
}

}  // namespace platform
