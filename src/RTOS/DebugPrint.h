#pragma once
// Debug lines of the runtime, the manager and the web console.
//   TracerPrintf: the text and a line end; always printed. With debug output on (-Debug) the
//                 text is followed by " Thread <id>", the writing thread.
//   DebugPrintf:  the text as it is; printed only when debug output is on (-Debug).
//   LogLine:      one whole line at a level (a line end is added); Debug lines are printed
//                 only when debug output is on (platform::DebugOutput).

#include "Platform/DebugOutput.h"

using LogLevel = platform::DebugOutput::Level;

void TracerPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLine(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
