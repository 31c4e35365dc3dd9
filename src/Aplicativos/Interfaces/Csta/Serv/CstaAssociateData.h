#pragma once
// Associate data (operation 17): FRM_CTI_ASSOCIATE_DATA with the connection and text layout
// (the [2] text); completes on the exchange's answer.

#include "Aplicativos/Interfaces/Csta/Serv/CstaAssociateDataParam.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestService.h"

class CstaAssociateData : public CstaRequestService {
public:
    static constexpr std::uint32_t kOperation = 17;

    CstaAssociateData(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                      std::int32_t invokeId, std::uint32_t timeoutMs)
        : CstaRequestService(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }

    int Start() override;

    CstaAssociateDataParam param{kOperation};
};
