/*
 * Turns a CSTA operation code into the service object that runs it. The table kServices is built
 * at compile time: each entry pairs a service class's kOperation with a maker function for that
 * class. Find scans the table in order. Serves tells whether an opcode has a service. Create
 * builds the matching service, handing it the agent's operation timeout, and returns null for an
 * opcode with no entry.
 */
#include "Aplicativos/Interfaces/Csta/CstaServiceFactory.h"

#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaAlternateCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaAnswerCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaAssociateData.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaCallCompletion.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaChangeMonitorFilter.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaClearCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaClearConnection.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaConferenceCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaConsultationCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaDivertCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEscape.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaHoldCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaMakeCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaMakePredictiveCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaMonitorStart.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaMonitorStop.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaParkCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaQueryDevice.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaReconnectCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRetrieveCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSendDtmfTones.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSetFeature.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSingleStepConference.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSingleStepTransfer.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSnapshotCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSnapshotDevice.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSystemStatusService.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaTransferCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaVoiceService.h"

namespace {

using Maker = std::unique_ptr<CstaProcesso> (*)(CstaAgente&, std::unique_ptr<CstaApduBuffer>,
                                                std::int32_t, std::uint32_t);

// One instance per service class, so every entry holds a plain function pointer of the single
// Maker type and the table can stay constexpr.
template <typename Service>
std::unique_ptr<CstaProcesso> Make(CstaAgente& agent, std::unique_ptr<CstaApduBuffer> argument,
                                   std::int32_t invokeId, std::uint32_t timeoutMs) {
    return std::make_unique<Service>(agent, std::move(argument), invokeId, timeoutMs);
}

struct Entry {
    std::int32_t opcode;
    Maker make;
};

template <typename Service>
constexpr Entry Of() {
    // kOperation is cast to the signed 32-bit type that Find and Create compare against, whatever
    // its own type is.
    return {static_cast<std::int32_t>(Service::kOperation), &Make<Service>};
}

// Order matters only if two classes share an operation code: Find returns the first one listed.
constexpr Entry kServices[] = {
    Of<CstaAlternateCall>(),
    Of<CstaAnswerCall>(),
    Of<CstaCallCompletion>(),
    Of<CstaClearCall>(),
    Of<CstaClearConnection>(),
    Of<CstaConferenceCall>(),
    Of<CstaConsultationCall>(),
    Of<CstaDivertCall>(),
    Of<CstaHoldCall>(),
    Of<CstaMakeCall>(),
    Of<CstaMakePredictiveCall>(),
    Of<CstaQueryDevice>(),
    Of<CstaReconnectCall>(),
    Of<CstaRetrieveCall>(),
    Of<CstaSetFeature>(),
    Of<CstaTransferCall>(),
    Of<CstaAssociateData>(),
    Of<CstaParkCall>(),
    Of<CstaSendDtmfTones>(),
    Of<CstaSingleStepConference>(),
    Of<CstaSingleStepTransfer>(),
    Of<CstaEscape>(),
    Of<CstaSystemStatusService>(),
    Of<CstaMonitorStart>(),
    Of<CstaChangeMonitorFilter>(),
    Of<CstaMonitorStop>(),
    Of<CstaSnapshotDevice>(),
    Of<CstaSnapshotCall>(),
    Of<CstaVoiceConcatenate>(),
    Of<CstaVoiceDelete>(),
    Of<CstaVoicePlay>(),
    Of<CstaVoiceReposition>(),
    Of<CstaVoiceResume>(),
    Of<CstaVoiceReview>(),
    Of<CstaVoiceStop>(),
    Of<CstaVoiceSuspend>(),
    Of<CstaVoiceRecord>(),
};

// A linear walk over a few dozen entries; returns null when nothing matches, including for a
// negative or unassigned code.
const Entry* Find(std::int32_t opcode) {
    for (const Entry& e : kServices) {
        if (e.opcode == opcode) return &e;
    }
    return nullptr;
}

}  // namespace

bool CstaServiceFactory::Serves(std::int32_t opcode) {
    return Find(opcode) != nullptr;
}

std::unique_ptr<CstaProcesso> CstaServiceFactory::Create(CstaAgente& agent,
                                                         std::unique_ptr<CstaApduBuffer> argument,
                                                         std::int32_t invokeId,
                                                         std::int32_t opcode) {
    const Entry* e = Find(opcode);
    // The argument buffer was moved into this call by value, so on an unknown opcode it is freed
    // here when Create returns.
    if (e == nullptr) return nullptr;
    // The timeout comes from the agent at creation, so a service keeps the value it started with
    // even if the agent's timeout changes later.
    return e->make(agent, std::move(argument), invokeId, agent.OperationTimeoutMs());
}
