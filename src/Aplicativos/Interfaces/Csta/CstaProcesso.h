#pragma once
// The base of every CSTA service object: one per invoke of the client, living on its agent's
// list of pending operations from a Start that answers nonzero until one of its handlers answers
// 0 (it has sent its one answer), until the association ends, or until the agent goes.
//
// Handlers (0 = finished, the agent deletes the operation; nonzero = keep it):
//   OnMessagePabx (code, data, words)                 an answer of the exchange's CTI application
//   OnMessagePabx (callId, device, type, data, length) an exchange CTI event
//   OnTimeOut ()                                      the operation timer expired
//   Start ()                                          decode the argument, ask the exchange
//   OnWake (token)                                    a wake the operation asked for (its agent
//                                                     posts it to itself); every operation is
//                                                     offered it and ignores another's token
// Start runs on the client's receiving thread, the other handlers on the CSTA router's thread;
// the agent calls every one of them under its operations lock, so an operation never runs on two
// threads at once.

#include <cstdint>
#include <memory>

#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Cti/MessagesClientToPabx.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaApduBuffer.h"

class CstaAgente;

class CstaProcesso {
public:
    static constexpr std::uint32_t kOperationTimeoutMs = 8000;
    static constexpr std::uint16_t kNoTimer = 0xFFFF;
    static constexpr std::uint32_t kNoTransaction = MessagesClientToPabx::kNoTransaction;

    // A service: starts the operation timer (none for 0 ms) and owns the argument's buffer.
    CstaProcesso(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument, std::int32_t invokeId,
                 std::uint32_t timeoutMs);
    // The bare operation that answers an invoke that is not served: no timer.
    CstaProcesso(CstaAgente& agent, std::int32_t invokeId);
    virtual ~CstaProcesso();
    CstaProcesso(const CstaProcesso&) = delete;
    CstaProcesso& operator=(const CstaProcesso&) = delete;

    virtual int OnMessagePabx(std::uint16_t code, const std::uint16_t* data, std::uint16_t words);
    virtual int OnMessagePabx(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                              const std::uint8_t* data, std::uint16_t length);
    virtual int OnTimeOut();
    virtual int Start();
    virtual int OnWake(std::uint64_t token);

    void StopTimer();
    void RestartTimer(std::uint32_t ms);

    // The answers: the result is what `buffer` holds, wrapped in a ReturnResult.
    void SendResult();
    void SendError(std::uint32_t category, std::uint32_t value);
    void SendReject(std::uint32_t invokeProblem);
    void SendRejectProblem(const CstaRejectProblem& problem);
    // The result's buffer: a fresh one replaces the argument's.
    CstaApduBuffer& NewResultBuffer();

    // Takes the next transaction number, keeps it as this operation's and sends the request with
    // it as the context.
    std::uint32_t SendPabxRequest(std::uint16_t code, const CtiRequest& request);
    // A request whose context is this operation's invoke id (snapshots and escape).
    void SendPabxRequestByInvokeId(std::uint16_t code, const std::uint16_t* data,
                                   std::uint16_t words);

    // Runs the argument's decoder over `buffer`; a refused argument (CstaRejectProblem, or a
    // BER_Error of the octets, general problem 2) is answered with a Reject and gives false.
    template <typename Decoder>
    bool DecodeArgument(Decoder&& decode) {
        try {
            decode(*buffer);
            return true;
        } catch (const CstaRejectProblem& problem) {
            SendRejectProblem(problem);
        } catch (const BER_Error&) {
            SendRejectProblem(CstaRejectProblem::General(CstaRejectProblem::kBadlyStructuredApdu));
        }
        return false;
    }

    std::uint32_t Opcode() const { return opcode; }
    std::int32_t InvokeId() const { return invokeId; }
    std::uint16_t TimerId() const { return timerId; }
    std::uint32_t TransactionId() const { return transactionId; }
    std::uint16_t EventDevice() const { return eventDevice; }
    CstaAgente& Agent() const { return agent; }

protected:
    std::uint32_t opcode = 0;
    std::uint16_t timerId = kNoTimer;
    CstaAgente& agent;
    std::unique_ptr<CstaApduBuffer> buffer;
    std::unique_ptr<MessagesClientToPabx> requests;
    std::int32_t invokeId;
    std::uint16_t eventDevice = 0;
    std::uint32_t flag = 0;
    std::uint32_t transactionId = kNoTransaction;
};
