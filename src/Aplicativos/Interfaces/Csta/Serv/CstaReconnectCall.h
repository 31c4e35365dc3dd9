/*
 * Declares the reconnect-call service. It reuses the leading-element decoder for a ConnectionPair
 * argument and takes its completion, errors and timeout from CstaRequestService, so Start is its
 * only own method.
 */
#pragma once
// Reconnect call (operation 13): FRM_CTI_RECONNECT_CALL with the connection pair layout;
// completes on the exchange's answer.

#include "Aplicativos/Interfaces/Csta/Serv/CstaLeadingElementParam.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestService.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionPair.h"

using CstaConnectionPairParam = CstaLeadingElementParam<ConnectionPair>;

class CstaReconnectCall : public CstaRequestService {
public:
    static constexpr std::uint32_t kOperation = 13;

    CstaReconnectCall(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                      std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaRequestService(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    // Built with kOperation, the same code the constructor stores in opcode.
    CstaConnectionPairParam param{kOperation};
};
