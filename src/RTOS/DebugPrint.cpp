/*
 * Formats printf-style text into a std::string and hands it to the platform debug output in three
 * forms: trace lines that are always printed and get a line end, raw debug-only text, and whole
 * lines filtered by level. DebugPrintf and LogLine ask whether the level is wanted before
 * formatting, so a suppressed message costs no formatting.
 */
#include "RTOS/DebugPrint.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Platform/DebugOutput.h"
#include "Platform/Thread.h"

namespace {

std::string FormatV(const char* format, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    // The first pass writes into a 512-byte stack buffer and works on a copy of the list, since
    // vsnprintf consumes it. n is the full length the text needs, without the terminator.
    const int n = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof(small))
        return std::string(small, static_cast<std::size_t>(n));
    // A longer text, e.g. n = 600, gets a 601-byte string formatted from the untouched original
    // list. Resizing to 600 then drops the terminator.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

}  // namespace

void TracerPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    // Which thread wrote a line matters only to whoever debugs the program.
    if (platform::DebugOutput::Verbose()) {
        text += " Thread ";
        text += std::to_string(platform::Thread::CurrentId());
    }
    text += '\n';
    platform::DebugOutput::Write(text);
}

void DebugPrintf(const char* format, ...) {
    // Debug chatter: printed with -Debug only, and not even formatted when nobody takes it.
    if (!platform::DebugOutput::Wanted(LogLevel::Debug)) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    platform::DebugOutput::Write(text, LogLevel::Debug);
}

void LogLine(LogLevel level, const char* format, ...) {
    if (!platform::DebugOutput::Wanted(level)) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    platform::DebugOutput::WriteLine(level, text);
}
