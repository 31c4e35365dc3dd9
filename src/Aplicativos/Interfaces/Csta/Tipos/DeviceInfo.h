#pragma once
// The device information a query answers: SEQUENCE contents { DeviceID, DeviceType, MediaClass }
// (the owner writes the identifier).

#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/DeviceType.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MediaClass.h"

class DeviceInfo {
public:
    DeviceID deviceID;
    DeviceType deviceType;
    MediaClass deviceClass;
};

void EncodeContents(BER_Buffer& buffer, const DeviceInfo& value);
