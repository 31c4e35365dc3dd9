/*
 * Writes the text to stderr as a single line and flushes it at once.
 */
#include "Platform/MessageBox.h"

#include <cstdio>

namespace platform {

void MessageBox::Show(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

}  // namespace platform
