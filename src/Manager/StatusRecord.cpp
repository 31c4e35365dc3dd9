/*
 * Returns a fixed name for display by switching on the numeric state; any other value takes the
 * default branch.
 */
#include "Manager/StatusRecord.h"

const char* StatusRecord::GetStateName() const {
    switch (state) {
        case INSTANCE_STATE_HALF:
            return "HALF";
        case INSTANCE_STATE_ON:
            return "ON";
        default:
            return "OFF";
    }
}
