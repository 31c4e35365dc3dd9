#pragma once
// Query device (operation 12): not served; a well-formed argument is answered with error
// (1, 15), invalid feature.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaQueryDeviceParam.h"

class CstaQueryDevice : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 12;

    CstaQueryDevice(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                    std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaQueryDeviceParam param{kOperation};
};
