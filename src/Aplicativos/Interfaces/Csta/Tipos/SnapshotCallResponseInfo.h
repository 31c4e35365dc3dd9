#pragma once
// One device on a call: SEQUENCE { SubjectDeviceID, ConnectionID,
// MediaCallCharacteristics OPTIONAL (when present), LocalConnectionState OPTIONAL (when set) }.

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/LocalConnectionState.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MediaCallCharacteristics.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SubjectDeviceID.h"

class SnapshotCallResponseInfo : public BER_Type {
public:
    SnapshotCallResponseInfo();

    SubjectDeviceID deviceOnCall;
    ConnectionID callIdentifier;
    MediaCallCharacteristics mediaCallCharacteristics;
    LocalConnectionState localConnectionState;
};

void Encode(BER_Buffer& buffer, const SnapshotCallResponseInfo& value);
