#pragma once
// Debug lines of the runtime, the manager and the web console.
//   TracerPrintf: the text, " Thread <id>", and a line end.
//   DebugPrintf:  the text as it is.

void TracerPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
