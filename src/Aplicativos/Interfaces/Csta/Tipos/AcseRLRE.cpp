/*
 * Writes the release answer: the 16-bit reason goes in as primitive [0] contents, then
 * [APPLICATION 3], whose length is measured from the mark and so covers only the [0] element.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/AcseRLRE.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

namespace {
constexpr std::uint32_t kApplicationNumber = 3;
constexpr std::uint32_t kReasonTag = 0;
}  // namespace

void Encode(BER_Buffer& buffer, const AcseRLRE& value) {
    const std::uint32_t mark = buffer.Size();
    BER_EncodeInteger16(buffer, value.reason);
    BER_EncodeTag(buffer, BER_Tag::kContext, false, kReasonTag);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    BER_EncodeTag(buffer, BER_Tag::kApplication, true, kApplicationNumber);
}
