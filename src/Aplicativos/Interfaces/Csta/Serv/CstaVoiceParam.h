#pragma once
// The arguments of the voice-unit operations, each a SEQUENCE of its elements in this order,
// then CommonArguments OPT:
//
//   500 concatenate   MessageIDList
//   501 delete        message OCTET STRING
//   502 play          message, ConnectionID, INTEGER, VoicePlayEnumerated
//   504 reposition    ConnectionID, VoicePosition, message
//   505 resume        ConnectionID, INTEGER, message
//   506 review        ConnectionID, VoicePosition, message
//   508 stop          ConnectionID, message
//   509 suspend       ConnectionID, message
//   511 record        ConnectionID, INTEGER, ENUMERATED
//
// A missing element or one with another identifier is a badly structured argument.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Integer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_String.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MessageIDList.h"
#include "Aplicativos/Interfaces/Csta/Tipos/VoicePlayEnumerated.h"
#include "Aplicativos/Interfaces/Csta/Tipos/VoicePosition.h"

class CstaVoiceParam {
public:
    explicit CstaVoiceParam(std::uint32_t op) : opcode(op) {}

    // Throws CstaRejectProblem for an argument that does not have its operation's shape (and for
    // an operation that has none).
    void Decode(BER_Buffer& buffer);

    std::uint32_t opcode;
    MessageIDList messages;
    BER_String message;
    ConnectionID connection;
    BER_Integer integer;
    VoicePlayEnumerated playEnumerated;
    VoicePosition position;
    CstaArgumentEnumerated enumerated;
};
