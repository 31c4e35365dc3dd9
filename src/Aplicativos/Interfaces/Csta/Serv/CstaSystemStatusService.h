/*
 * Declares the handler for operation 52: the constructor sets the base's opcode to it, and the
 * argument decoder is built with the same number, so both always refer to one operation.
 */
#pragma once
// System status (operation 52): every well-formed report is answered with the NULL result.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaLeadingElementParam.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SystemStatus.h"

using CstaSystemStatusParam = CstaLeadingElementParam<SystemStatus>;

class CstaSystemStatusService : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 52;

    CstaSystemStatusService(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                            std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    // Filled by Start's decode; the SystemStatus value itself is not read again before the NULL
    // result goes out.
    CstaSystemStatusParam param{kOperation};
};
