#pragma once
// Escape (operation 51): the console's private request, read from the argument's private data.
//   kind 0 (query)        FRM_CTI_DEVICES_EXISTENTES, no data: the exchange's device list
//   kind 1 (escape value) FRM_CTI_ESCAPE, 2 words: {0, 0, 0, 0} for value 0, else
//                         {1, low byte of the value, 0, 0}
//   other kinds           nothing is sent; the operation ends by its time-out
// Both requests carry the invoke id as their context. The result is CommonArguments whose
// private data holds the answer: for code 3 the device list (answer kind 0), one item per
// 32-byte record {u16 number, u16 kind, u8 flag, u8, char name[26]}; for code 8 the value
// (answer kind 1) = byte 1 of the answer. No answer within the operation time: error (3, 1).

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEscapeParam.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"

class CstaEscape : public CstaProcesso {
public:
    static constexpr std::uint32_t kOperation = 51;
    static constexpr std::uint32_t kRecordWords = 16;
    static constexpr std::uint32_t kNameOffset = 6;
    static constexpr std::uint32_t kNameBytes = 26;
    static constexpr std::uint16_t kEscapeWords = 2;

    CstaEscape(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument, std::int32_t invokeId,
               std::uint32_t timeoutMs)
        : CstaProcesso(agent, std::move(argument), invokeId, timeoutMs) {
        opcode = kOperation;
    }
    ~CstaEscape() override;

    int Start() override;
    int OnMessagePabx(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
    int OnMessagePabx(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                      const std::uint8_t* data, std::uint16_t length) override;
    int OnTimeOut() override;

    // The result's private answer with the device list of an answer.
    static void BuildDeviceList(const std::uint16_t* data, std::uint16_t words,
                                CommonArguments& result);

    CstaEscapeParam param{kOperation};

private:
    void SendCommonArgumentsResult(const CommonArguments& result);
};
