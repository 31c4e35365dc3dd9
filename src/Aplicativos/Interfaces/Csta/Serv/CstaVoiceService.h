#pragma once
// The voice-unit operations are not carried out: each checks its argument (CstaVoiceParam) and
// rejects a well-formed invocation as an unrecognised operation, a malformed one as a badly
// structured argument. Nothing is asked of the exchange and nothing stays pending.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaVoiceParam.h"

template <std::uint32_t Operation>
class CstaVoiceService : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = Operation;

    CstaVoiceService(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                     std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override {
        if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
        SendReject(CstaRejectProblem::kUnrecognizedOperation);
        return 0;
    }

    CstaVoiceParam param{kOperation};
};

using CstaVoiceConcatenate = CstaVoiceService<500>;
using CstaVoiceDelete = CstaVoiceService<501>;
using CstaVoicePlay = CstaVoiceService<502>;
using CstaVoiceReposition = CstaVoiceService<504>;
using CstaVoiceResume = CstaVoiceService<505>;
using CstaVoiceReview = CstaVoiceService<506>;
using CstaVoiceStop = CstaVoiceService<508>;
using CstaVoiceSuspend = CstaVoiceService<509>;
using CstaVoiceRecord = CstaVoiceService<511>;
