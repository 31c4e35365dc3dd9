/*
 * Decodes a set-feature argument to check it, then refuses a well-formed one with error (1, 15),
 * invalid feature.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSetFeature.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

int CstaSetFeature::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendError(CstaReturnError::kOperational, 15);
    return 0;
}
