#pragma once
// The event of an EventReport: a CHOICE of the kind of event, each kind a CHOICE of its own, the
// kind's CHOICE wrapped in [CONTEXT k] constructed:
//   0 call events   1 feature events   2 agent-state events   3 maintenance events
//   4 private events   5 voice-unit events
// Kinds are made on first use.

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/Csta/Tipos/CstaAgentEvents.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaCallEvents.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaFeatureEvents.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaMaintenanceEvents.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaPrivateEvents.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaVoiceUnitEvents.h"

class EventSpecificInfo {
public:
    static constexpr std::uint32_t kNone = 255;
    static constexpr std::uint32_t kCall = 0;
    static constexpr std::uint32_t kFeature = 1;
    static constexpr std::uint32_t kAgentState = 2;
    static constexpr std::uint32_t kMaintenance = 3;
    static constexpr std::uint32_t kPrivate = 4;
    static constexpr std::uint32_t kVoiceUnit = 5;

    CstaCallEvents& Call() { return Get(call_); }
    CstaFeatureEvents& Feature() { return Get(feature_); }
    CstaAgentEvents& AgentState() { return Get(agentState_); }
    CstaMaintenanceEvents& Maintenance() { return Get(maintenance_); }
    CstaPrivateEvents& Private() { return Get(private_); }
    CstaVoiceUnitEvents& VoiceUnit() { return Get(voiceUnit_); }

    std::uint32_t kind = kNone;

private:
    template <typename T>
    static T& Get(std::unique_ptr<T>& record) {
        if (!record) record = std::make_unique<T>();
        return *record;
    }
    friend void Encode(BER_Buffer& buffer, const EventSpecificInfo& value);

    std::unique_ptr<CstaCallEvents> call_;
    std::unique_ptr<CstaFeatureEvents> feature_;
    std::unique_ptr<CstaAgentEvents> agentState_;
    std::unique_ptr<CstaMaintenanceEvents> maintenance_;
    std::unique_ptr<CstaPrivateEvents> private_;
    std::unique_ptr<CstaVoiceUnitEvents> voiceUnit_;
};

// No kind throws CstaInternalError "Erro: Não foi definido o Event Type do
// CstaEventSpecificInfo"; a kind never filled in throws its own CHOICE's text; a kind beyond
// the table writes an empty wrapper.
void Encode(BER_Buffer& buffer, const EventSpecificInfo& value);
