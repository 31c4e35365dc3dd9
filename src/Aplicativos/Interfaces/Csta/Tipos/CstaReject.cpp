/*
 * Builds a ROSE Reject at construction. The problem is written first as context-tagged INTEGER
 * contents, then Rose::EncodeReject puts the invoke id and the Reject's identifier and length in
 * front of it, since the buffer fills backwards.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReject.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"

namespace {
constexpr std::uint32_t kGeneralProblemTag = 0;
constexpr std::uint32_t kInvokeProblemTag = 1;
}  // namespace

CstaReject::CstaReject(std::int32_t id, std::uint32_t invoke)
    : generalProblem(CstaRejectProblem::kNone), invokeProblem(invoke), invokeId(id) {
    Encode();
}

CstaReject::CstaReject(std::int32_t id, std::uint32_t general, std::uint32_t invoke)
    : generalProblem(general), invokeProblem(invoke), invokeId(id) {
    Encode();
}

void CstaReject::Encode() {
    BER_Buffer& b = Buffer();
    // A general problem wins: the invoke problem is dropped whenever generalProblem is not kNone.
    if (generalProblem == CstaRejectProblem::kNone) {
        BER_EncodeInteger16(b, static_cast<std::uint16_t>(invokeProblem));
        BER_EncodeTag(b, BER_Tag::kContext, false, kInvokeProblemTag);
    } else {
        BER_EncodeInteger16(b, static_cast<std::uint16_t>(generalProblem));
        BER_EncodeTag(b, BER_Tag::kContext, false, kGeneralProblemTag);
    }
    Rose::EncodeReject(b, invokeId);
}
