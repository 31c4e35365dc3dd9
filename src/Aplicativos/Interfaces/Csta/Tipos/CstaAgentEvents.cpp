/*
 * Writes one agent-state event as a SEQUENCE inside its [CONTEXT type] wrapper. The fields go in
 * reverse order because the buffer fills backwards.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaAgentEvents.h"

#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEventFields.h"

namespace {
constexpr std::uint32_t kAgentIdTag = 10;
constexpr std::uint32_t kLastType = 5;
}  // namespace

void Encode(BER_Buffer& b, const CstaAgentEvents& v) {
    if (v.type == CstaAgentEvents::kNone)
        throw CstaInternalError("Erro: Não foi definifo o CallType");
    const std::uint32_t mark = b.Size();
    // Types above 5 skip the SEQUENCE and get only the wrapper around nothing.
    if (v.type <= kLastType) {
        const AgentEvent& e = v.event;
        // Type 3 writes agentDevice, the octet string and cause only. Type 0 writes agentDevice,
        // agentID, agentGroup and cause, with no octet string.
        const bool withAgent = v.type != 3 && v.type != 4;
        const bool withOctets = v.type >= 1 && v.type <= 4;
        csta::EncodeIfSet(b, e.cause);
        if (withOctets && e.octets.IsSet()) {
            Encode(b, e.octets);
            BER_EncodeTag(b, BER_Tag::kUniversal, false, kBerOctetString);
        }
        if (withAgent) {
            csta::EncodeIfSet(b, e.agentGroup);
            if (e.agentID.IsSet()) {
                Encode(b, e.agentID);
                BER_EncodeTag(b, BER_Tag::kContext, false, kAgentIdTag);
            }
        }
        Encode(b, e.agentDevice);
        csta::EndSequence(b, mark);
    }
    csta::Wrap(b, mark, v.type);
}
