#pragma once
// Set feature (operation 15): not served; a well-formed argument is answered with error (1, 15),
// invalid feature.

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSetFeatureParam.h"

class CstaSetFeature : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 15;

    CstaSetFeature(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                   std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaSetFeatureParam param{kOperation};
};
