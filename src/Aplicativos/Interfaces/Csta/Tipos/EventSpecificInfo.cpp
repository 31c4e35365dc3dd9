/*
 * Encodes the event of an EventReport. kind selects one of six lazily built records, that record
 * encodes its own CHOICE, and the result is wrapped in [CONTEXT kind] constructed, measured from
 * mark.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/EventSpecificInfo.h"

#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEventFields.h"

namespace {
// A kind never filled in is encoded as a fresh one, whose own CHOICE has nothing chosen.
template <typename T>
void EncodeKind(BER_Buffer& b, const std::unique_ptr<T>& kind) {
    if (kind)
        Encode(b, *kind);
    else
        Encode(b, T());
}
}  // namespace

void Encode(BER_Buffer& b, const EventSpecificInfo& v) {
    if (v.kind == EventSpecificInfo::kNone)
        throw CstaInternalError("Erro: Não foi definido o Event Type do CstaEventSpecificInfo");
    // mark is taken before the kind's own encoding, so Wrap's length covers the whole inner
    // CHOICE, including that CHOICE's own wrapper.
    const std::uint32_t mark = b.Size();
    switch (v.kind) {
        case EventSpecificInfo::kCall:
            EncodeKind(b, v.call_);
            break;
        case EventSpecificInfo::kFeature:
            EncodeKind(b, v.feature_);
            break;
        case EventSpecificInfo::kAgentState:
            EncodeKind(b, v.agentState_);
            break;
        case EventSpecificInfo::kMaintenance:
            EncodeKind(b, v.maintenance_);
            break;
        case EventSpecificInfo::kPrivate:
            EncodeKind(b, v.private_);
            break;
        case EventSpecificInfo::kVoiceUnit:
            EncodeKind(b, v.voiceUnit_);
            break;
        default:
            break;
    }
    csta::Wrap(b, mark, v.kind);
}
