/*
 * Bounded C-string copies that always terminate and report a cut, plus narrowing copies from
 * zero-terminated 16-bit text.
 */
#include "RTOS/StringX.h"

#include <cstring>

#include "Platform/Thread.h"
#include "RTOS/Erro.h"

void StringX::Copy(char* destination, const char* source, std::size_t size) {
    if (size == 0 || destination == nullptr) return;
    if (source == nullptr) {
        destination[0] = '\0';
        return;
    }
    // strnlen stops at size, so len equals size exactly when the source does not fit. With size 8,
    // a 10-character source copies 7 characters and reports the cut.
    const std::size_t len = ::strnlen(source, size);
    if (len > size - 1) {
        Erro(1, "Truncamento de string, thread %u", platform::Thread::CurrentId());
    }
    const std::size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(destination, source, n);
    destination[n] = '\0';
    destination[size - 1] = '\0';
}

void StringX::FromWideMax(char* destination, const std::uint16_t* source, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && source[i] != 0; ++i)
        destination[i] = static_cast<char>(source[i] & 0xFF);
    // The terminator is written only when a zero comes before n characters. FromWideN therefore
    // also writes destination[n], which needs n + 1 bytes.
    if (i < n) destination[i] = '\0';
}

void StringX::FromWide(char* destination, const std::uint16_t* source) {
    std::size_t i = 0;
    for (; source[i] != 0; ++i)
        destination[i] = static_cast<char>(source[i] & 0xFF);
    destination[i] = '\0';
}

void StringX::FromWideN(char* destination, const std::uint16_t* source, std::size_t n) {
    FromWideMax(destination, source, n);
    destination[n] = '\0';
}
