/*
 * Tests whether a text holds only decimal digits, up to its terminator.
 */
#include "Manager/IsNumber.h"

int IsNumber(const char* text) {
    if (text == nullptr) return 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
    }
    return 1;
}
