#include "RTOS/Erro.h"

#include <cstdarg>
#include <cstdio>

#include "Platform/DebugOutput.h"

namespace {
constexpr int kMaxErroText = 498;
}

void Erro(int level, const char* format, ...) {
    char text[kMaxErroText + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    char line[kMaxErroText + 32];
    std::snprintf(line, sizeof(line), "[%d] %s\n", level, text);
    platform::DebugOutput::Write(line);
}
