/*
 * Writes the universal-failure ReturnError at construction: the [category] tag around NULL or the
 * value's low byte, then the ROSE header carrying the invoke id and error value 1.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"

CstaReturnError::CstaReturnError(std::int32_t invokeId, std::uint32_t category,
                                 std::uint32_t value) {
    BER_Buffer& b = Buffer();
    if (category == kUnspecified)
        BER_EncodeNull(b);
    else
        BER_EncodeInteger(b, static_cast<std::int32_t>(value & 0xFF));
    BER_EncodeTag(b, BER_Tag::kContext, false, category);
    Rose::EncodeReturnError(b, RoseHeader{invokeId, kUniversalFailure});
}
