/*
 * Declares the answer-call service, a request service whose param decodes just a leading
 * ConnectionID.
 */
#pragma once
// Answer call (operation 2): FRM_CTI_ANSWER_CALL with the connection layout; completes on the
// exchange's answer.

#include "Aplicativos/Interfaces/Csta/Serv/CstaLeadingElementParam.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestService.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"

using CstaConnectionParam = CstaLeadingElementParam<ConnectionID>;

class CstaAnswerCall : public CstaRequestService {
public:
    static constexpr std::uint32_t kOperation = 2;

    CstaAnswerCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                   std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaRequestService(agent, std::move(argument), invokeId, timeoutMs) {
        // The base constructor takes no opcode, so it is set here to the same kOperation that
        // param is built with.
        opcode = kOperation;
    }

    int Start() override;

    CstaConnectionParam param{kOperation};
};
