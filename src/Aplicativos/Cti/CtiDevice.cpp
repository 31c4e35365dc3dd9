/*
 * Copies device names into a fixed buffer that is cleared first, so every copy stays
 * NUL-terminated.
 */
#include "Aplicativos/Cti/CtiDevice.h"

#include <cstring>

void CtiDevice::SetName(const char* text) {
    SetName(text, kMaxNameChars);
}

void CtiDevice::SetName(const char* text, std::size_t n) {
    std::memset(name, 0, sizeof name);
    if (text == nullptr) return;
    const std::size_t len = ::strnlen(text, n < kMaxNameChars ? n : kMaxNameChars);
    std::memcpy(name, text, len);
}
