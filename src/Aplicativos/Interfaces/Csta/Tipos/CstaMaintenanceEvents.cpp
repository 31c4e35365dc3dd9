/*
 * Encodes a maintenance event. For types 0 and 1, the cause (if set) and then the device are
 * closed as a SEQUENCE measured from mark, and Wrap adds [CONTEXT type] constructed.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaMaintenanceEvents.h"

#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEventFields.h"

void Encode(BER_Buffer& b, const CstaMaintenanceEvents& v) {
    if (v.type == CstaMaintenanceEvents::kNone)
        throw CstaInternalError("Erro: Não foi definifo o CallType");
    const std::uint32_t mark = b.Size();
    if (v.type <= CstaMaintenanceEvents::kOutOfService) {
        csta::EncodeIfSet(b, v.cause);
        Encode(b, v.device);
        csta::EndSequence(b, mark);
    }
    csta::Wrap(b, mark, v.type);
}
