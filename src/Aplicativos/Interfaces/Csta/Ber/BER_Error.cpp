/*
 * Maps an error code to a fixed text for log lines. Any code other than the seven defined ones
 * gets the generic text. The texts are string literals, so callers never free them.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

const char* BER_Error::Describe(std::uint16_t code) {
    switch (code) {
        case kNullLength:
            return "NULL with a nonzero length";
        case kTagMismatch:
            return "unexpected identifier";
        case kTruncated:
            return "value runs past the data received";
        case kOverflow:
            return "number too large";
        case kTooDeep:
            return "values nested too deep";
        case kBadContents:
            return "malformed contents";
        case kTooLarge:
            return "encoding too large";
        default:
            return "BER error";
    }
}
