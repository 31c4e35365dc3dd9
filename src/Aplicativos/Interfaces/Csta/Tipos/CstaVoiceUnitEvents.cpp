/*
 * Encodes a voice-unit event backwards: the cause, then the alternative's set INTEGERs from the
 * highest tag down, then message and connection, closed as a SEQUENCE and wrapped in [CONTEXT
 * type].
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaVoiceUnitEvents.h"

#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEventFields.h"

namespace {
constexpr std::uint32_t kLastType = 6;
// How many of the optional INTEGERs each alternative carries.
constexpr std::uint32_t kValuesOf[kLastType + 1] = {3, 2, 2, 2, 2, 2, 4};
}  // namespace

void Encode(BER_Buffer& b, const CstaVoiceUnitEvents& v) {
    if (v.type == CstaVoiceUnitEvents::kNone)
        throw CstaInternalError("Erro: Não foi definifo o CallType");
    const std::uint32_t mark = b.Size();
    if (v.type <= kLastType) {
        csta::EncodeIfSet(b, v.cause);
        // Counting down from kValuesOf[type] writes [2], [1], [0] for type 0; entries past that
        // count are never written.
        for (std::uint32_t i = kValuesOf[v.type]; i-- > 0;)
            csta::EncodeIfSet(b, v.values[i], i);
        Encode(b, v.message);
        Encode(b, v.connection);
        csta::EndSequence(b, mark);
    }
    csta::Wrap(b, mark, v.type);
}
