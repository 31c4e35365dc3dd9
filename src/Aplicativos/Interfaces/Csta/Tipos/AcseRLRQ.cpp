/*
 * Reads a release request's reason and notes whether user-information was present, stopping at the
 * first other tag number.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/AcseRLRQ.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseUserInformation.h"

namespace {
constexpr std::uint32_t kReasonTag = 0;
}

void Decode(AcseRLRQ& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    BER_SequenceReader rlrq;
    rlrq.Begin(buffer);
    // An empty request leaves reason at kNoReason, and a repeated [0] overwrites the earlier
    // reason.
    while (!rlrq.AtEnd()) {
        BER_DecodeTag(tag, buffer);
        if (tag.number == kReasonTag) {
            BER_DecodeInteger16(value.reason, buffer);
        } else if (tag.number == AcseUserInformation::kTag) {
            AcseUserInformation information;
            DecodeContents(information, buffer);
            value.userInformation = true;
        } else {
            return;
        }
    }
}
