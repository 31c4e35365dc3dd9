#pragma once
// The make-call argument: SEQUENCE { callingDevice DeviceID, calledDirectoryNumber
// CalledDeviceID, MediaCallCharacteristics OPT, [0] OPT, [1] OPT, [2] correlator text OPT,
// CommonArguments OPT }.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CalledDeviceID.h"

class CstaMakeCallParam {
public:
    explicit CstaMakeCallParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem (or BER_Error) for an argument the service refuses.
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    DeviceID callingDevice;
    CalledDeviceID calledDirectoryNumber;
    CstaArgumentTail tail{CstaArgumentTail::kMedia | CstaArgumentTail::kOctets0 |
                          CstaArgumentTail::kOctets1 | CstaArgumentTail::kCorrelator};
};
