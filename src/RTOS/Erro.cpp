#include "RTOS/Erro.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/DebugOutput.h"

namespace {
constexpr int kMaxErroText = 498;
std::atomic<ErroSink> g_sink{nullptr};
}  // namespace

void SetErroSink(ErroSink sink) {
    g_sink.store(sink);
}

void Erro(int level, const char* format, ...) {
    char text[kMaxErroText + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    char line[kMaxErroText + 32];
    std::snprintf(line, sizeof(line), "[%d] %s", level, text);
    if (const ErroSink sink = g_sink.load()) {
        // A report passed whole ("%s" and a text of the code's) is of the kind its text names.
        sink(std::strcmp(format, "%s") == 0 ? text : format, line);
        return;
    }
    platform::DebugOutput::Write(std::string(line) + "\n");
}
