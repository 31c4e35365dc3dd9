#pragma once
// One call at a device: SEQUENCE { ConnectionID, CallState, MediaCallCharacteristics }, all
// three always written.

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CallState.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MediaCallCharacteristics.h"

class SnapshotDeviceResponseInfo : public BER_Type {
public:
    SnapshotDeviceResponseInfo();

    ConnectionID connectionIdentifier;
    CallState localCallState;
    MediaCallCharacteristics mediaCallCharacteristics;
};

void Encode(BER_Buffer& buffer, const SnapshotDeviceResponseInfo& value);
