/*
 * Decodes the agent settings CHOICE. The alternative's tag selects the path: [0] or [1] decodes an
 * agent request, and [2] to [5] must have empty contents. A tag number above 5, or one whose class
 * is not context, is rejected as badly structured.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/AgentParameter.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

namespace {
constexpr std::uint32_t kAgentIdTag = 10;
constexpr std::uint32_t kAgentPasswordTag = 11;
constexpr std::uint32_t kLastEmptyAlternative = 5;
}  // namespace

AgentParameter::AgentParameter() : BER_Type(BER_Tag::kContext, true, 0) {}

void DecodeContents(AgentRequest& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    while (!reader.AtEnd()) {
        BER_Tag tag;
        BER_PeekTag(tag, buffer);
        // Each element of an agent request must be a context-class primitive; anything else is
        // rejected.
        if (tag.cls != BER_Tag::kContext || tag.constructed) csta::RejectBadlyStructured();
        if (tag.number == kAgentIdTag) {
            BER_DecodeTag(tag, buffer);
            Decode(value.agentID, buffer);
        } else if (tag.number == kAgentPasswordTag) {
            BER_DecodeTag(tag, buffer);
            Decode(value.agentPassword, buffer);
        } else {
            // Any other tag number is taken as the agent's DeviceID. Its decoder reads its own
            // identifier, which is why the tag above was only peeked.
            Decode(value.agentDevice, buffer);
        }
    }
}

void DecodeContents(AgentParameter& value, BER_Buffer& buffer) {
    BER_SequenceReader outer;
    outer.Begin(buffer);
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    if (tag.cls != BER_Tag::kContext) csta::RejectBadlyStructured();
    if (tag.number <= 1) {
        DecodeContents(value.request, buffer);
    } else if (tag.number <= kLastEmptyAlternative) {
        std::uint32_t length;
        BER_DecodeLength(length, buffer);
        // For example, [3] with length 2 is rejected even though [3] is an allowed alternative.
        if (length != 0) csta::RejectBadlyStructured();
    } else {
        csta::RejectBadlyStructured();
    }
    // choice is set only once the alternative has passed its checks, so a rejected parameter keeps
    // kNone.
    value.choice = tag.number;
}
