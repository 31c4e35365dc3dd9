/*
 * The base of every CSTA operation: the constructors give it a result buffer, its own transaction
 * numbering over the agent's shared counter and, for a service, the operation timer. The default
 * handlers say what a subclass inherits: exchange answers, events and Start answer 0 (finished,
 * the agent deletes it), while OnTimeOut and OnWake answer nonzero (kept). Every answer is encoded
 * here and handed to the agent, and a result too large for one frame is turned into an error.
 */
#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"

#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReject.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"
#include "RTOS/DebugPrint.h"

CstaProcesso::CstaProcesso(CstaAgente& owner, std::unique_ptr<CstaApduBuffer> argument,
                           std::int32_t id, std::uint32_t timeoutMs)
    : agent(owner),
      buffer(std::move(argument)),
      requests(std::make_unique<MessagesClientToPabx>(&CstaAgente::TransactionCounter())),
      invokeId(id) {
    // A null argument is replaced at once, so `buffer` always points at a buffer for
    // DecodeArgument and SendResult to dereference.
    if (!buffer) buffer = std::make_unique<CstaApduBuffer>();
    // A timeout of 0 starts no timer: timerId stays kNoTimer until RestartTimer starts one.
    if (timeoutMs != 0) timerId = agent.StartTimer(timeoutMs);
}

CstaProcesso::CstaProcesso(CstaAgente& owner, std::int32_t id)
    : agent(owner),
      buffer(std::make_unique<CstaApduBuffer>()),
      requests(std::make_unique<MessagesClientToPabx>(&CstaAgente::TransactionCounter())),
      invokeId(id) {}

CstaProcesso::~CstaProcesso() {
    // Hands any running timer back to the agent, so the timer does not outlive the operation.
    StopTimer();
}

int CstaProcesso::OnMessagePabx(std::uint16_t /*code*/, const std::uint16_t* /*data*/,
                                std::uint16_t /*words*/) {
    // Answers 0: an operation that does not override this handler is finished by the first
    // exchange answer it is offered.
    return 0;
}

int CstaProcesso::OnMessagePabx(std::uint32_t /*callId*/, std::uint16_t /*device*/,
                                std::uint16_t /*eventType*/, const std::uint8_t* /*data*/,
                                std::uint16_t /*length*/) {
    return 0;
}

int CstaProcesso::OnTimeOut() {
    StopTimer();
    // Answers 1 (keep): the timer is stopped, but the operation stays listed until something else
    // finishes it.
    return 1;
}

int CstaProcesso::Start() {
    // Answers 0: the bare operation is finished as soon as it starts.
    return 0;
}

int CstaProcesso::OnWake(std::uint64_t /*token*/) {
    // Answers 1: a wake that is not handled leaves the operation in place.
    return 1;
}

void CstaProcesso::StopTimer() {
    if (timerId == kNoTimer) return;
    agent.StopTimer(timerId);
    timerId = kNoTimer;
}

// With no timer running this starts one, so it also serves an operation built with a timeout of 0.
void CstaProcesso::RestartTimer(std::uint32_t ms) {
    if (timerId == kNoTimer) {
        timerId = agent.StartTimer(ms);
    } else {
        agent.RestartTimer(timerId, ms);
    }
}

CstaApduBuffer& CstaProcesso::NewResultBuffer() {
    buffer = std::make_unique<CstaApduBuffer>();
    return *buffer;
}

void CstaProcesso::SendResult() {
    Rose::EncodeReturnResult(*buffer, RoseHeader{invokeId, static_cast<std::int32_t>(opcode)});
    if (buffer->Size() > CstaAgente::kMaxApduBytes) {
        // The CSTA framing cannot carry it: the client hears that the service could not serve.
        DebugPrintf("Resultado de %u octetos para a operação %u não cabe num quadro\n",
                    buffer->Size(), opcode);
        // The whole result is dropped and the client gets (kSystemResource, 1) for the same invoke
        // id instead.
        SendError(CstaReturnError::kSystemResource, 1);
        return;
    }
    agent.SendApdu(buffer->Data(), buffer->Size());
}

void CstaProcesso::SendError(std::uint32_t category, std::uint32_t value) {
    CstaReturnError error(invokeId, category, value);
    agent.SendApdu(error.Data(), error.Size());
}

void CstaProcesso::SendReject(std::uint32_t invokeProblem) {
    CstaReject reject(invokeId, invokeProblem);
    agent.SendApdu(reject.Data(), reject.Size());
}

void CstaProcesso::SendRejectProblem(const CstaRejectProblem& problem) {
    CstaReject reject(invokeId, problem);
    agent.SendApdu(reject.Data(), reject.Size());
}

std::uint32_t CstaProcesso::SendPabxRequest(std::uint16_t code, const CtiRequest& request) {
    // Each call takes a fresh number and overwrites transactionId, so TransactionId() reports only
    // the request sent last.
    transactionId = requests->Next();
    const auto words = request.ToWords();
    agent.SendPabxRequest(transactionId, code, words.data(), request.Words());
    return transactionId;
}

void CstaProcesso::SendPabxRequestByInvokeId(std::uint16_t code, const std::uint16_t* data,
                                             std::uint16_t words) {
    // The invoke id goes out as the request's context; transactionId is left as it was.
    agent.SendPabxRequest(static_cast<std::uint32_t>(invokeId), code, data, words);
}
