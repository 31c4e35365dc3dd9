#pragma once
// What a monitor watches: a ConnectionID ([APPLICATION 11]) or a DeviceID in its dialling-digits
// form ([CONTEXT 0]); anything else, the device-number form included, is refused.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

class MonitorObject {
public:
    enum class Kind { kNone, kCall, kDevice };

    Kind kind = Kind::kNone;
    ConnectionID call;
    DeviceID device;
};

// Throws general problem 2 for anything but the two forms.
void Decode(MonitorObject& value, BER_Buffer& buffer);
