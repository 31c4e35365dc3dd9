/*
 * Encodes the console's private-event CHOICE from one flat record. The type picks which fields go
 * out; they are written last field first and then wrapped in [CONTEXT type].
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaPrivateEvents.h"

#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEventFields.h"

void Encode(BER_Buffer& b, const CstaPrivateEvents& v) {
    if (v.type == CstaPrivateEvents::kNone)
        throw CstaInternalError("Erro: Não foi definido o PrivateEventType");
    const std::uint32_t mark = b.Size();
    switch (v.type) {
        case 0:
            csta::EncodeIfSet(b, v.cause);
            Encode(b, v.data);
            Encode(b, v.connection);
            csta::EndSequence(b, mark);
            break;
        case 1:
            Encode(b, v.device);
            Encode(b, v.connection);
            csta::EndSequence(b, mark);
            break;
        case 2:
            Encode(b, v.device);
            Encode(b, v.deviceB);
            csta::EndSequence(b, mark);
            break;
        case 3:
            // Alternative 3 has no SEQUENCE, so Wrap encloses the bare INTEGER. Only the low 16
            // bits of value are written, so 65537 goes out as 1.
            BER_EncodeInteger16(b, static_cast<std::uint16_t>(v.value));
            BER_EncodeTag(b, BER_Tag::kUniversal, false, kBerInteger);
            break;
        default:
            break;
    }
    csta::Wrap(b, mark, v.type);
}
